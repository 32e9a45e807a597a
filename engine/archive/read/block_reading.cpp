// How the handle gets its blocks: read and decoded in place by its own
// block decoder (one thread), or read ahead into the slots of the parallel
// decoding and decoded there by worker threads while the records of the
// blocks before are handed out.
//
// The read-ahead reads only what the caller's next calls would read anyway
// and in the same order: data segments that go on with the block run of
// the block handed out, and their blocks. Anything else it meets (a header,
// a trailer, an unknown element, a segment that changes the block run or
// asks for a password, the end of the archive, an error) ends it, and the
// next read in archive order takes it up (held elements, held outcome), so
// that member numbers, trailer counts and their checks, user data and
// password questions are met when the records before them were handed out.
//
// Where a block depends on the blocks before it:
//   - the AES member chain, which every block advances: each block is
//     checked with the chain the blocks before it are expected to leave
//     (computed from their headers and tails when they are read), and the
//     chain follows the blocks in archive order as they are handed out; a
//     block checked with a chain that turns out wrong fails as it would
//     have, and the chain takes the step it would have taken;
//   - the own cipher's state, which a block changes while it is decrypted
//     and restores after: each slot decrypts with a copy;
//   - the counters of the control block and the record counts a trailer is
//     compared with: trailers are read in archive order, the counters the
//     caller sees are those after the block handed out;
//   - the input room of a work buffer, which a larger earlier block size
//     could leave longer: every buffer gives a block the room of its layout;
//   - the ADC phrase ring, which stays in the context from block to block
//     and which a block may name entries of: the slots decode each block
//     apart, the handle keeps the context that decoding in order would
//     have, and each block handed out hands the entries it wrote over to
//     it; a block that may name an entry of an earlier block (its decoder
//     says kNeedsEarlierBlocks) is decoded once more in that context when
//     it is handed out.
#include <cstring>

#include "archive/read/archive_keys.h"
#include "archive/read/parallel_blocks.h"
#include "archive/read/read_handle.h"
#include "support/codes.h"
#include "support/progress.h"
#include "support/secrets.h"

namespace read_detail {

BlockAttributes attributes_of(const archive::ArchiveControl& c)
{
    BlockAttributes a;
    a.elementType = c.elementType;
    a.method = c.method;
    a.encryption = c.encryption;
    a.charset = c.charset;
    a.blockSize = c.blockSize;
    a.encrypted = c.encrypted;
    a.info = kInfoElementRead;
    return a;
}

bool block_run_changes(const BlockAttributes& told, const BlockAttributes& now)
{
    return told.charset != now.charset || told.blockSize != now.blockSize || told.info != now.info ||
           told.encrypted != now.encrypted || told.method_word() != now.method_word();
}

void note_block_checks(ArchiveHandle& h, const BlockAttributes& a)
{
    if (a.method == archive::kMethodADC)
        h.memberChecks |= member_check::kBlockCrc;
    if (a.method == archive::kMethodCX7)
        h.memberChecks |= member_check::kCharacters;
    if (a.encryption == archive::kEncryptAes)
        h.memberChecks |= member_check::kAesTags;
}

namespace {

BlockProtection protection_of(const BlockAttributes& a)
{
    if (!a.encrypted)
        return BlockProtection::none;
    return a.encryption == archive::kEncryptAes ? BlockProtection::aes : BlockProtection::own_cipher;
}

// The own cipher's state for the slot: a copy of the archive's.
int copy_cipher_state(std::span<const std::uint8_t> state, BlockSlot& s)
{
    if (state.empty()) {
        if (s.cipherState)
            secure_wipe(s.cipherState.get(), kCipherStateSize);
        s.cipherState.reset();
        return 0;
    }
    if (!s.cipherState)
        s.cipherState.reset(heap_alloc_array<std::uint8_t>(kCipherStateSize));
    if (!s.cipherState)
        return zc::kNoMemory;
    std::memcpy(s.cipherState.get(), state.data(), kCipherStateSize);
    return 0;
}

// The AES keys for the slot: a copy of the archive's with the member chain
// that the blocks in flight before it are expected to leave.
int copy_aes_keys(ArchiveHandle& h, AesKeys* archiveKeys, BlockSlot& s)
{
    if (archiveKeys == nullptr) {
        s.aes.reset();
        return 0;
    }
    if (!s.aes)
        s.aes = heap_new<AesKeys>();
    if (!s.aes)
        return zc::kNoMemory;
    *s.aes = *archiveKeys;
    if (!archiveKeys->hasMemberKeys)
        return 0;
    if (h.parallel->in_flight() == 0)
        h.aheadChain = archiveKeys->member.mc;
    s.aes->member.mc = h.aheadChain;
    s.chainIn = h.aheadChain;
    s.chained = true;
    // A frame too short for its AES tail fails before its decryption and
    // leaves the chain as it is.
    if (adc_frame_chain_pieces(s.decoder.frame(), s.pieces))
        h.aheadChain = adc_frame_next_chain(s.pieces, *s.aes);
    return 0;
}

int copy_keys(ArchiveHandle& h, BlockSlot& s)
{
    s.protection = protection_of(s.attrs);
    archive::ArchiveKeys* keys = h.control->keys.get();
    if (s.protection == BlockProtection::none || keys == nullptr)
        return 0;
    if (s.protection == BlockProtection::own_cipher)
        return copy_cipher_state(keys->cipher_state(), s);
    return copy_aes_keys(h, keys->aes_keys(), s);
}

// Reads the block of the current data segment into the next slot (prepared
// for it) and hands it to the workers.
void read_into_slot(ArchiveHandle& h)
{
    ParallelBlocks& p = *h.parallel;
    BlockSlot& s = p.next_free();
    s.zkbAtSegment = h.control->zkb;
    s.blockRead = true;
    s.readRc = s.decoder.read(h.control);
    s.afterFrame = counts_of(*h.control);
    if (s.readRc == 0 && s.decoder.frame_pending()) {
        s.readRc = copy_keys(h, s);
        if (s.readRc == 0)
            s.endRc = archive::block_read_end(h.control);
    }
    s.afterBlock = counts_of(*h.control);
    if (s.readRc != 0 || s.endRc != 0)
        h.aheadStopped = true;  // the archive is not read past a block that failed
    if (s.readRc != 0)
        p.finish();
    else
        p.submit();
}

// A slot whose decoder could not be made ready for its segment: its block
// stays in the archive, as with one thread.
void fail_preparation(ArchiveHandle& h, int rc)
{
    BlockSlot& s = h.parallel->next_free();
    s.blockRead = false;
    s.readRc = rc;
    h.aheadStopped = true;
    h.parallel->finish();
}

// Reads blocks ahead while slots are free and the block run goes on.
void read_ahead(ArchiveHandle& h)
{
    ParallelBlocks& p = *h.parallel;
    const BlockAttributes run = h.attrs;
    const MethodDecoder* decoder = method_decoder(run.method & 0x0F);
    if (decoder == nullptr)
        return;
    const std::uint32_t capacity = p.capacity(decoder->layout(run.blockSize), decoder->maxRecords);
    archive::ArchiveControl& c = *h.control;
    while (!h.aheadStopped && !h.outcomeHeld && !c.blockPending && !c.elementHeld && p.in_flight() < capacity) {
        bool held = false;
        int rc = archive::archive_read_ahead(&c, held);
        if (held)
            return;
        if (rc == 0) {
            const BlockAttributes a = attributes_of(c);
            if (!block_run_changes(run, a)) {
                h.lastEncrypted = a.encrypted;
                rc = p.prepare_next(a);
                if (rc != 0) {
                    fail_preparation(h, rc);
                    return;
                }
                read_into_slot(h);
                continue;
            }
        }
        h.outcomeHeld = true;
        h.heldRc = rc;
        return;
    }
}

// The AES member chain in archive order. A block checked with the chain
// that is the archive's when it is handed out keeps its result, and the
// chain becomes what the block left. Otherwise (a block before it failed
// its checks or was passed over) the block met a chain its tags were not
// made with: if it got as far as its decryption, it fails as it would have
// with the archive's chain, and the chain takes the step it takes there.
int follow_member_chain(ArchiveHandle& h, BlockSlot& s, int frameRc)
{
    AesKeys* keys = h.control->keys ? h.control->keys->aes_keys() : nullptr;
    if (keys == nullptr || !keys->hasMemberKeys)
        return frameRc;
    if (keys->member.mc == s.chainIn) {
        keys->member.mc = s.aes->member.mc;
        return frameRc;
    }
    if (s.aes->member.mc == s.chainIn)
        return frameRc;  // it failed before its decryption: the chain stays
    keys->member.mc = adc_frame_next_chain(s.pieces, *keys);
    return code(Msg::WrongPassword);
}

// A decoded block as decoding it in the in-order context gives it (for the
// methods whose context carries state from block to block).
int in_order_outcome(ArchiveHandle& h, BlockSlot& s)
{
    if (s.decodeRc == kNeedsEarlierBlocks)
        return s.decoder.decode_again_in(h.inOrderContext);
    s.decoder.hand_over_to(h.inOrderContext);
    return s.decodeRc;
}

// The in-order context follows the method and character set of the blocks
// as the handle's decoder does with one thread (BlockDecoder::prepare).
int follow_in_order_context(ArchiveHandle& h, const BlockAttributes& a)
{
    const MethodDecoder* decoder = a.method >= 0 ? method_decoder(a.method & 0x0F) : nullptr;
    if (decoder == nullptr)
        return 0;  // the preparation fails and leaves the context as it is
    if (decoder->carried == nullptr) {
        h.inOrderContext.release();
        return 0;
    }
    return h.inOrderContext.fit(decoder, a.charset);
}

// The code of a slot being handed out, as reading and decoding its block in
// place would have returned it.
int block_outcome(ArchiveHandle& h, BlockSlot& s)
{
    h.countsSeen = s.afterBlock;
    if (s.readRc != 0) {
        s.decoder.clear();
        return s.readRc;
    }
    const int frameRc = s.chained ? follow_member_chain(h, s, s.frameRc) : s.frameRc;
    if (frameRc != 0) {
        // The end of the block is checked only after a frame that passed:
        // what that check found comes with the next read.
        h.countsSeen = s.afterFrame;
        if (s.endRc != 0) {
            h.outcomeHeld = true;
            h.heldRc = s.endRc;
        }
        s.decoder.clear();
        return frameRc;
    }
    if (s.endRc != 0) {
        s.decoder.clear();
        return s.endRc;
    }
    return in_order_outcome(h, s);
}

}  // namespace

int start_parallel(ArchiveHandle& h)
{
    const int threads = decode_threads_for(h.threads);
    if (threads <= 1)
        return 0;
    h.parallel = heap_new<ParallelBlocks>(threads);
    if (!h.parallel)
        return zc::kNoMemory;
    if (int rc = h.parallel->init(); rc != 0) {
        h.parallel.reset();
        return rc;
    }
    h.control->callerChecksFrames = true;
    return 0;
}

int prepare_decoder(ArchiveHandle& h, const BlockAttributes& a)
{
    if (h.parallel) {
        if (h.parallel->to_hand_out() == 0)
            h.parallel->settle();  // the block handed out last is done with
        if (int rc = follow_in_order_context(h, a); rc != 0)
            return rc;
        return h.parallel->prepare_next(a);
    }
    return h.decoder.prepare(a.method, a.charset, a.blockSize);
}

int read_and_decode_block(ArchiveHandle& h)
{
    if (h.parallel) {
        read_into_slot(h);
        read_ahead(h);
        return next_block_read_ahead(h);
    }
    h.blocksInMember += 1;
    progress_bytes(h.control->zkb);
    int rc = h.decoder.read(h.control);
    return rc != 0 ? rc : h.decoder.decode();
}

int next_block_read_ahead(ArchiveHandle& h)
{
    BlockSlot& s = h.parallel->advance();
    h.countsAhead = true;
    h.blocksInMember += 1;
    progress_bytes(s.zkbAtSegment);
    note_block_checks(h, s.attrs);
    h.attrs = s.attrs;
    if (s.readRc != 0 || s.endRc != 0)
        h.aheadStopped = false;  // handed out: the reading goes on from there
    const int rc = block_outcome(h, s);
    if (rc == 0)
        s.decoder.warm_records();
    read_ahead(h);
    return rc;
}

bool blocks_ahead(ArchiveHandle& h) { return h.parallel && h.parallel->to_hand_out() > 0; }

bool block_exhausted(ArchiveHandle& h)
{
    if (!h.parallel)
        return h.decoder.exhausted();
    const BlockSlot* s = h.parallel->current();
    return s == nullptr || s->decoder.exhausted();
}

int deliver_record(ArchiveHandle& h, std::int32_t& length, unsigned char*& record)
{
    BlockDecoder& decoder = h.parallel ? h.parallel->current()->decoder : h.decoder;
    int rc = decoder.next(length, record);
    if (rc != 0 && rc != Flow::SkipRecord)
        return rc;
    h.recordsDelivered += 1;
    h.bytesDelivered += static_cast<std::uint64_t>(length);
    return rc;
}

// A dropped slot stood for a segment read and a block passed over; the code
// its reading met is met again passing over it.
namespace {

int code_of_dropped(ArchiveHandle& h, const ParallelBlocks::Dropped& d)
{
    if (!d.blockRead || d.readRc != 0)
        h.aheadStopped = false;
    return d.blockRead ? d.readRc : 0;
}

}  // namespace

int forget_blocks(ArchiveHandle& h)
{
    if (!h.parallel) {
        h.decoder.clear();
        return 0;
    }
    ParallelBlocks& p = *h.parallel;
    int rc = 0;
    while (p.to_hand_out() > 0) {
        const int dropped = code_of_dropped(h, p.drop_next());
        if (rc == 0)
            rc = dropped;
    }
    p.drop_all();
    h.countsAhead = false;
    return rc;
}

bool next_element_read_ahead(ArchiveHandle& h, std::int32_t& elementType, std::int32_t& method)
{
    if (!h.parallel || h.parallel->to_hand_out() == 0)
        return false;
    const ParallelBlocks::Dropped d = h.parallel->drop_next();
    elementType = d.attrs.elementType;
    method = d.attrs.method_word();
    if (int rc = code_of_dropped(h, d); rc != 0) {
        h.outcomeHeld = true;
        h.heldRc = rc;
    }
    return true;
}

int read_element(ArchiveHandle& h)
{
    h.countsAhead = false;
    if (h.outcomeHeld) {
        h.outcomeHeld = false;
        return h.heldRc;
    }
    return archive::archive_read_element(h.control);
}

ControlCounts counts_seen(const ArchiveHandle& h)
{
    if (h.countsAhead)
        return h.countsSeen;
    return archive::archive_control_valid(h.control) ? counts_of(*h.control) : ControlCounts{};
}

}  // namespace read_detail
