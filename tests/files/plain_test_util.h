// Opening, writing and reading plain files in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/plain_file.h"
#include "files_test_util.h"
#include "support/codes.h"

namespace files_test {

// These helpers build attributes, open a plain file and read back one record, pairing the result
// code with the file or the bytes. open_file takes attrs by reference, so values the open writes
// back reach the caller, who also has to close the returned file.
inline PlainAttributes attributes(std::int32_t format, std::int32_t recSize = 0, std::int32_t delimiter = 0,
                                  std::int32_t blockSize = 0)
{
    return PlainAttributes{0, format, recSize, delimiter, blockSize};
}

struct Opened {
    PlainFile* file;
    std::int32_t result;
};

inline Opened open_file(int mode, const std::string& name, PlainAttributes& attrs, std::uint8_t pad = 0,
                        std::uint8_t padGiven = 0, std::int32_t attrKind = 0,
                        std::vector<std::uint8_t> attrRecord = {})
{
    Opened o{nullptr, 0};
    o.file = open_plain_file(nullptr, o.result, mode, pad, padGiven, "=ZOLTOUT", name.c_str(), attrs, 0,
                             attrKind, attrRecord);
    return o;
}

struct ReadResult {
    std::int32_t result;
    Bytes record;
};

inline ReadResult next_record(PlainFile* file, std::size_t room = 4096)
{
    Bytes buffer(room);
    // Starts at -1, which the max below turns into an empty record if the reader sets no length.
    std::int32_t length = -1;
    std::int32_t rc = read_record(file, length, buffer);
    buffer.resize(static_cast<std::size_t>(std::max(length, 0)));
    return {rc, buffer};
}

}  // namespace files_test
