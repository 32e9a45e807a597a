// Test helpers: archives from the engine's packer and writer, written to a
// file and read back through the record-level read interface the way the
// decompression run does.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/write/archive_pack.h"
#include "archive/read/read_interface.h"
#include "archive/write/writer.h"
#include "test_util.h"

namespace readif {

using Bytes = std::vector<std::uint8_t>;

// An archive file in a temporary directory.
class ArchiveFile {
public:
    explicit ArchiveFile(const Bytes& image, const std::string& name = "a.zlt");
    const std::string& path() const { return path_; }

private:
    testutil::TempDir dir_;
    std::string path_;
};

// An open handle (begin, open file, open); closed when the object goes.
class OpenArchive {
public:
    // threads: for archive_set_threads, before the archive is opened (-1:
    // the handle's own choice).
    explicit OpenArchive(const std::string& path, std::int32_t show = 0, std::int32_t threads = -1);
    ~OpenArchive();
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    ArchiveHandle* handle() const { return h_; }
    std::int32_t rc() const { return rc_; }        // of the open steps
    const ArchiveOpenInfo& info() const { return info_; }
    ArchiveCloseCounts close();                    // closes now; the counts
    std::int32_t closeRc() const { return closeRc_; }

private:
    ArchiveHandle* h_ = nullptr;
    std::int32_t rc_ = 0;
    std::int32_t closeRc_ = 0;
    ArchiveOpenInfo info_{};
};

struct Member {
    std::string name;
    std::vector<Bytes> records;
    int placeholders = 0;
};

struct ReadResult {
    std::int32_t rc = 0;           // 2 when the archive was read to its end
    std::vector<Member> members;
    std::vector<std::int32_t> codes;  // every code of archive_get_record other than 0
};

// Reads every member and record: headers at the start and at each 6,
// placeholders (3) counted, until 2 or an error.
ReadResult read_all(ArchiveHandle* h, std::size_t maxCalls = 1000000);

// Opens path, sets the password (when not empty), reads everything.
ReadResult read_file(const std::string& path, const std::string& password = "", std::int32_t show = 0);

Bytes bytes_of(const std::string& text);
// Records of varied length and content (text, runs, binary), in EBCDIC or ASCII.
std::vector<Bytes> make_records(std::size_t count, bool ebcdic, std::uint32_t seed);
// Records that do not compress (NDC blocks).
std::vector<Bytes> random_records(std::size_t count, std::size_t length, std::uint32_t seed);

// Block contents for the writer, made by the engine's encoders.
struct EncodedBlock {
    Bytes content;
    bool restoreOrder = false;
    std::uint32_t recordCount = 0;
    std::uint32_t origLength = 0;        // ADC
    std::uint16_t lengthSectionSize = 0; // ADC
    bool stored = false;                 // ADC: an NDC block
};
EncodedBlock encode_block(int method, int charset, const std::vector<Bytes>& records);
// DC8 block of an explicit decoded layout.
EncodedBlock encode_dc8_layout(int charset, const Bytes& layout);

// Adds an encoded block with its original counts.
void add_block(archive::ArchiveWriter& w, int method, int charset, const std::vector<Bytes>& records,
               int blockSizeIndex = 8, const Bytes& bitmap = {}, int encryption = archive::kEncryptNone);

// An archive written into memory; with failAfter set, a write that would
// pass that many bytes fails as a full disk does.
class VectorSink final : public archive::ByteSink {
public:
    int write(std::span<const std::uint8_t> bytes) override;
    Bytes out;
    long failAfter = -1;
};

}  // namespace readif
