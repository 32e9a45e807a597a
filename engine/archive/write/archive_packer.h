// The streaming packer: takes members record by record, cuts the records
// into blocks of the method, encodes them, seals and encrypts ADC blocks and
// writes member headers, data segments and trailers through the archive
// writer. With one thread only the block being filled is held; with more,
// the blocks are encoded on worker threads (at most two blocks in flight
// per thread) and written strictly in their order, so that the archive does
// not depend on the number of threads. With a ByteSink the archive's bytes
// leave as each physical record is complete. pack_archive and the
// compression run both pack through it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/write/writer.h"

namespace archive {

// What a member header says about the member's original file.
struct PackMemberInfo {
    std::string name;                               // ASCII; stored in the archive's character set
    int recordFormat = 0;                           // a record format code (0 variable, 1 fix, 2 undefined, 3 text, ...)
    std::uint32_t recordSize = 0;
    std::uint32_t blockSize = 0;
    int organisation = 0;
    std::vector<std::uint8_t> attributes;           // stored file information (1 to 4 bytes used)
    std::vector<std::uint8_t> userData;
    std::uint8_t originHardware = 0x00;
    std::uint8_t originSystem = 0xE0;
};

struct PackOptions {
    int method = kMethodADC;          // 0 CX8, 1 CX7, 2 VR8, 3 ADC, 4 NDC, 8 DC8, 9 DC8 variant
    int charset = kCharsetAscii;      // of the archive and its blocks
    StorageForm storage = StorageForm::LengthPrefixed;  // CX7 always uses the character form
    std::size_t recordLength = 2048;  // physical record length (see WriterOptions)
    bool checkWords = false;
    int encryption = kEncryptNone;    // ADC and NDC: kEncryptOwn or kEncryptAes
    std::string password;             // 1 to 64 bytes when encrypting
    bool security = false;            // security extensions and trailers (always with AES)
    std::size_t blockBytes = 0;       // original bytes per block (0: the method's most)
    std::size_t blockRecords = 0;     // records per block (0: the method's most)
    // Blocks are encoded on this many threads (0: one per core; 1: on the
    // caller's thread, no thread is started). The archive is the same for
    // every number.
    int threads = 1;
    // Creation time of the security extensions and trailers.
    std::array<std::uint8_t, 7> timestamp = pack_timestamp(2026, 1, 12, 0, 0);
};

// The longest record every method takes into a block.
constexpr std::size_t kMaxPackedRecord = 32760;
// The longest record the method takes: DC8 blocks hold up to 64 KiB, the
// other methods' blocks kMaxPackedRecord.
std::size_t max_packed_record(int method);

// Threads a packer encodes with at most, and what a request's 0 (one per
// core) comes to for a method: each thread has an encoder of its own (ADC's
// takes about 3 MB), and the encoders together stay within
// kEncoderMemoryBudget.
constexpr int kMaxEncodeThreads = 64;
constexpr std::size_t kEncoderMemoryBudget = 40u << 20;
int encode_threads_for(int requested, int method);

// Test seam: the n-th block handed to an encoder from now on (1: the next
// one; 0: none) is not encoded but fails with rc, as a block its encoder
// refused would.
void pack_refuse_block_at(long n, int rc);

// The member header's record format byte for a record format code.
std::uint8_t record_format_byte(int recordFormat);

class ArchivePacker {
public:
    // sink: receives the archive file's bytes; null keeps them for image().
    ArchivePacker(const PackOptions& options, ByteSink* sink = nullptr);
    ~ArchivePacker();
    ArchivePacker(const ArchivePacker&) = delete;
    ArchivePacker& operator=(const ArchivePacker&) = delete;

    // Sets up the encoder and the sealer: 0, or 22 for a method or an
    // encryption the packer cannot write, the sealer's code, or -1.
    int start();
    // Every call returns 0 or the code of the step that failed (an
    // encoder's 60, a writer, sealer or sink error, -1); after a failure
    // the packer takes no more calls.
    int begin_member(const PackMemberInfo& member);
    // A record of at most max_packed_record(method) bytes.
    int add_record(std::span<const std::uint8_t> record);
    int end_member();
    // Waits until every block handed to an encoder so far is written: 0, or
    // the code of the first block or write that failed. A caller that
    // stops on a failure of its own (an input that cannot be read) asks
    // this first, so that a failure of an earlier block wins as it would
    // with one thread.
    int settle();
    // The file trailer (secure archives) and the last record.
    int finish();

    // Without a sink, after finish(): the archive file's bytes.
    std::vector<std::uint8_t> image() const;
    // Original records and bytes packed, physical records and bytes written.
    std::uint64_t records_packed() const;
    std::uint64_t bytes_packed() const;
    std::uint64_t archive_records() const;
    std::uint64_t archive_bytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace archive
