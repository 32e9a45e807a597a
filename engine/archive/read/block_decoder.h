// One block decoder of the read side: the context of a method with a work
// buffer and a record index of its own, and the block in it. It takes a
// block from the archive control block into its buffer, decodes it through
// the decoder table and hands out the records in their order. It touches
// nothing of the archive handle, so that a handle could keep several of them
// decoding blocks side by side.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/crypto/adc_frame.h"
#include "archive/format.h"
#include "archive/read/archive_control.h"
#include "methods/method_decoders.h"
#include "support/codes.h"
#include "support/heap.h"

// The context of one method and character set, made anew when either
// changes.
class MethodContext {
public:
    MethodContext() = default;
    MethodContext(const MethodContext&) = delete;
    MethodContext& operator=(const MethodContext&) = delete;
    ~MethodContext() { release(); }

    // Keeps the context when it is of this decoder and character set, else
    // builds a new one: 0, or the builder's code (no context then).
    int fit(const MethodDecoder* decoder, int charset);
    void release();
    void* get() const { return context_; }
    const MethodDecoder* decoder() const { return decoder_; }
    bool holds(const MethodDecoder* decoder, int charset) const
    {
        return context_ != nullptr && decoder_ == decoder && charset_ == charset;
    }
    bool same_kind(const MethodContext& other) const { return other.holds(decoder_, charset_); }

private:
    const MethodDecoder* decoder_ = nullptr;
    void* context_ = nullptr;
    int charset_ = -1;
};

class BlockDecoder {
public:
    BlockDecoder() = default;
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;
    ~BlockDecoder() { release(); }

    // Makes the context and the buffers fit blocks of a method (low four
    // bits), character set and block size: a new context when the method or
    // the character set differ, larger buffers when the block size needs
    // them. 0, 22 (a method the read side does not decode), the builder's
    // code or -1. The block in the buffer is forgotten. shrink: a buffer more
    // than twice the size the block size needs is made anew.
    int prepare(int method, int charset, std::size_t blockSize, bool shrink = false);
    // Releases the context and the buffers.
    void release();
    bool ready() const { return context_.get() != nullptr && work_ != nullptr && spans_ != nullptr; }
    // Its contexts decode each block apart (CarriedState), from the next
    // prepare on: for decoders that decode blocks side by side.
    void decode_blocks_apart() { apart_ = true; }

    // Takes the block of the current data segment into the input region
    // (block_read's code), then decodes it: 0 with its records listed (there
    // may be none), or the block's code. The input region is the layout's,
    // whatever block sizes the buffer served before, so that every decoder
    // reads a block alike. With the control block's callerChecksFrames set,
    // an ADC frame stays unchecked in the buffer until open_frame.
    int read(archive::ArchiveControl* control);
    bool frame_pending() const { return frameLength_ > 0; }
    // The unchecked frame (the length word and the N bytes after it).
    std::span<const std::uint8_t> frame() const;
    // Checks and decrypts the unchecked frame in place: 0 with its payload as
    // the block to decode, or the frame's code (adc_frame_check).
    int open_frame(BlockProtection protection, const BlockKeys& keys);
    int decode();
    // The method's state carried from block to block, for the methods that
    // carry some: decodes the block again in `inOrder`, the context that
    // decoded the blocks before it (after decode() gave
    // kNeedsEarlierBlocks); or hands what decoding the block left over to
    // it. The block's code, and nothing for a block that was not decoded.
    int decode_again_in(MethodContext& inOrder);
    void hand_over_to(MethodContext& inOrder) const;
    // Forgets the block: nothing is left to hand out.
    void clear();

    // True when every record of the block was handed out and nothing is left
    // to report.
    bool exhausted() const { return delivered_ == index_.count && index_.end == 0; }
    // The next record: 0, or Flow::SkipRecord for a placeholder (both count
    // as handed out); or the code that ends the block's records (25 negative
    // length, 60 a record outside the decoded data), after which the block
    // is exhausted. The record points into the work buffer.
    int next(std::int32_t& length, unsigned char*& record)
    {
        if (delivered_ == index_.count)
            return end_of_records(length, record);
        const RecordSpan span = index_.spans[delivered_++];
        record = output_ + span.offset;
        length = static_cast<std::int32_t>(span.length);
        if (length == 0 && placeholder(delivered_))
            return code(Flow::SkipRecord);
        return 0;
    }

    // Reads the decoded records' bytes once, a word per cache line, so that
    // a block decoded on another core comes into this core's cache in one
    // sweep the processor can overlap, not record by record as it is
    // handed out.
    void warm_records() const;

private:
    int decode_in(void* context);
    bool placeholder(std::uint32_t recordNumber) const;
    int end_of_records(std::int32_t& length, unsigned char*& record);

    MethodContext context_;
    bool apart_ = false;
    HeapPtr<std::uint8_t> work_;
    std::size_t workCapacity_ = 0;
    WorkLayout layout_;
    std::uint8_t* output_ = nullptr;  // the output region of the work buffer
    HeapPtr<RecordSpan> spans_;
    std::uint32_t spanRoom_ = 0;

    // The block in the buffer: what the block reader reported, its
    // placeholder bitmap, its records and how many were handed out.
    std::int32_t compressedLength_ = 0;
    std::size_t frameLength_ = 0;  // an unchecked ADC frame in front of the input region
    std::int32_t restoreOrder_ = 0;
    std::int32_t recordCount_ = 0;
    std::uint8_t bitmap_[archive::kBitmapRoom] = {};
    std::size_t bitmapLength_ = 0;
    RecordIndex index_;
    std::uint32_t delivered_ = 0;
    bool decoded_ = false;  // the decoder ran over the block
};
