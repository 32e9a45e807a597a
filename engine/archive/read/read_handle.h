// The archive handle behind the record-level read interface, and the block
// side of it: the block decoder and the delivery of its records. Not part
// of the public interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive/read/archive_control.h"
#include "archive/read/block_decoder.h"
#include "archive/read/plain_record_source.h"
#include "archive/read/read_interface.h"
#include "support/heap.h"

// Call-state bits, set by the calls in their order.
namespace call_state {
constexpr std::uint16_t kBegin = 0x0001;
constexpr std::uint16_t kOpenFile = 0x0004;
constexpr std::uint16_t kOpen = 0x0010;
constexpr std::uint16_t kHeader = 0x0040;
constexpr std::uint16_t kAttributes = 0x0100;
constexpr std::uint16_t kUserData = 0x0400;
constexpr std::uint16_t kRecord = 0x8000;
constexpr std::uint16_t kMemberBits = 0x003F;  // kept by a header and by the end of a member
}  // namespace call_state

// Pending state: below 2 normal (1 = a header was reported, its first block
// not yet read); kPendingElement + element type = an element read but not
// yet delivered (after code 6 or 7).
constexpr int kPendingNone = 0;
constexpr int kPendingHeader = 1;
constexpr int kPendingElement = 0x80;

// Information value reported once a header or segment has been read.
constexpr int kInfoElementRead = 200;

// Attributes of the current member or block run, as reported to the caller.
struct BlockAttributes {
    int elementType = -1;
    int method = archive::kMethodUnknown;  // low four bits
    int encryption = archive::kEncryptNone;
    int charset = archive::kCharsetEbcdic;
    std::size_t blockSize = 0;
    bool encrypted = false;
    int info = 0;

    int method_word() const { return method | encryption; }
};

struct ArchiveHandle {
    ArchiveHandle* self = nullptr;
    std::uint16_t callState = 0;
    int openMode = 0;
    int direction = 0;
    int show = 0;
    HeapPtr<char> name;
    std::size_t nameLength = 0;

    PlainFile* file = nullptr;
    std::optional<archive::PlainFileRecordSource> source;
    archive::ArchiveControl* control = nullptr;

    // The method context, its work buffer and the block decoded last.
    BlockDecoder decoder;

    BlockAttributes attrs;  // as last reported / in use
    BlockAttributes saved;  // of the pending element
    int pending = kPendingNone;
    bool lastEncrypted = false;
    bool secure = false;
    bool passwordNeeded = false;
    bool passwordSet = false;
    std::int32_t passwordLength = 0;
    bool secretHeld = false;  // keys derived from a password live in the handle

    std::uint32_t blocksInMember = 0;
    // Integrity checks met since the last member header (archive_get_value).
    std::uint32_t memberChecks = 0;
    std::uint64_t checkedRecordsAtHeader = 0;

    std::uint32_t recordsDelivered = 0;
    std::uint64_t bytesDelivered = 0;

    std::uint8_t ebcdicToAscii[256] = {};
};

namespace read_detail {

// Makes the block decoder fit the attributes (see BlockDecoder::prepare).
int prepare_decoder(ArchiveHandle& h, const BlockAttributes& a);

// Reads the block of the current data segment and decodes it. 0 with the
// block's records listed (there may be none), or a code.
int read_and_decode_block(ArchiveHandle& h);

// Hands out the next record of the decoded block and counts it: 0, 3
// (placeholder), or the code that ends the block's records (25 negative
// length, 60 a length outside the decoded data).
int deliver_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record);

}  // namespace read_detail
