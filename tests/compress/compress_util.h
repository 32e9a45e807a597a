// Helpers of the compression tests: input files of every record form the
// reader knows, built byte by byte, and the requests that pack and unpack
// them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "test_util.h"

namespace compress_test {

using Bytes = std::vector<std::uint8_t>;

// An input file: the request items of its record form and its bytes.
struct InputForm {
    const char* name;
    std::string items;
    Bytes content;
};

// One of each form: text (LF and CR LF), fix, the length-prefixed forms,
// undefined, DTAUS disk and tape, EAF, ASN.1 back to back, in blocks and
// behind delimiters.
std::vector<InputForm> input_forms();

// Records of varied length and content (text, runs, binary bytes).
std::vector<Bytes> sample_records(std::size_t count, std::uint32_t seed);

// A valid DTAUS disk file as the reader delivers it (the extension sample
// of tests/data), and the same payments as a tape file.
Bytes dtaus_disk();
Bytes dtaus_tape();

// The members of an archive (read interface, no block decoded): their
// names and the user data of the first.
struct ArchiveListing {
    std::int32_t rc = 0;  // 2 when the archive was read to its end
    std::vector<std::string> names;
    Bytes userData;
};
ArchiveListing list_archive(const std::string& path);

// The files of a directory (names only), sorted.
std::vector<std::string> files_in(const std::string& directory);

Bytes bytes_of(const std::string& text);

}  // namespace compress_test
