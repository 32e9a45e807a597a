// The archive handle behind the record-level read interface, and the block
// side of it: the block decoder and the delivery of its records. Not part
// of the public interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive/crypto/aes_primitive.h"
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

// Counters of the control block that the caller can see (archive_close,
// archive_get_value).
struct ControlCounts {
    std::uint64_t zks = 0;
    std::uint64_t zkb = 0;
    std::uint64_t checkedRecords = 0;
};

class ParallelBlocks;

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

    // Threads to decode with (archive_set_threads; 0 one per core). With
    // more than one, the blocks are decoded on worker threads in the slots
    // of `parallel`, and the handle's decoder is not used.
    int threads = 0;
    HeapObject<ParallelBlocks> parallel;
    // With parallel decoding, for a method whose context carries state from
    // block to block (CarriedState): the context one thread decoding the
    // blocks in order has, made anew where the handle's decoder would be.
    // Each block handed out hands its state over to it; a block that needs
    // the state of the blocks before it is decoded in it once more.
    MethodContext inOrderContext;
    // The read-ahead (parallel_read.cpp): an element it read that is not a
    // block to decode ahead, whose result the next read in archive order
    // returns; whether it must wait for the slots in flight to be handed
    // out; the AES member chain after the blocks in flight; and the counters
    // as they stood after the block handed out, shown while it is ahead.
    bool outcomeHeld = false;
    int heldRc = 0;
    bool aheadStopped = false;
    Lane aheadChain{};
    bool countsAhead = false;
    ControlCounts countsSeen;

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

BlockAttributes attributes_of(const archive::ArchiveControl& c);
// The block attributes differ from those reported: a new block run.
bool block_run_changes(const BlockAttributes& told, const BlockAttributes& now);
// The checks a block of these attributes passes before it is decoded.
void note_block_checks(ArchiveHandle& h, const BlockAttributes& a);

// Makes the block decoder fit the attributes (see BlockDecoder::prepare).
int prepare_decoder(ArchiveHandle& h, const BlockAttributes& a);

// Reads the block of the current data segment and decodes it (counting it
// in the member and reporting progress). 0 with the block's records listed
// (there may be none), or a code.
int read_and_decode_block(ArchiveHandle& h);

// Hands out the next record of the decoded block and counts it: 0, 3
// (placeholder), or the code that ends the block's records (25 negative
// length, 60 a length outside the decoded data).
int deliver_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record);

// True when every record of the block handed out last is out.
bool block_exhausted(ArchiveHandle& h);
// True when blocks read ahead wait to be handed out.
bool blocks_ahead(ArchiveHandle& h);
// With blocks read ahead: hands out the next of them (0 with its records, or
// its code). Needs !needs_next_element(h) with the current block exhausted.
int next_block_read_ahead(ArchiveHandle& h);
// Forgets the block handed out and every block read ahead; 0, or the code
// that passing over the blocks read ahead meets (what skipping them in the
// archive would have met).
int forget_blocks(ArchiveHandle& h);
// The next element in archive order (archive_read_element, or the result of
// an element the read-ahead read).
int read_element(ArchiveHandle& h);
// archive_next_element with blocks read ahead: the first of them stands for
// the segment the call reads, and is not handed out. False when none waits.
bool next_element_read_ahead(ArchiveHandle& h, std::int32_t& elementType, std::int32_t& method);
// The counters the caller sees: the control block's, or those after the
// block handed out while the reader is ahead of it.
ControlCounts counts_seen(const ArchiveHandle& h);
// Starts the parallel decoding when the handle decodes with more than one
// thread (at archive_open): 0 or -1.
int start_parallel(ArchiveHandle& h);

}  // namespace read_detail
