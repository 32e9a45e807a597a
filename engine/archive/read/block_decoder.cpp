// The block decoder: the context, work buffer and record index of one
// method, and the block in them.
#include "archive/read/block_decoder.h"

#include <algorithm>

#include "support/codes.h"

int MethodContext::fit(const MethodDecoder* decoder, int charset)
{
    // A context that already fits is reused as it is, with whatever state the decoder keeps in it.
    if (holds(decoder, charset))
        return 0;
    release();
    int rc = decoder->create(decoder->method, charset, context_);
    if (rc != 0) {
        // A failed create leaves no context, so release() does not call through decoder_, which is
        // null at this point.
        context_ = nullptr;
        return rc;
    }
    decoder_ = decoder;
    charset_ = charset;
    return 0;
}

void MethodContext::release()
{
    if (context_ != nullptr)
        decoder_->release(context_);
    context_ = nullptr;
    decoder_ = nullptr;
    charset_ = -1;
}

int BlockDecoder::prepare(int method, int charset, std::size_t blockSize, bool shrink)
{
    const MethodDecoder* decoder = method >= 0 ? method_decoder(method & 0x0F) : nullptr;
    if (decoder == nullptr)
        return code(Msg::UnknownMethod);
    // This comes before the steps that can fail, so a failed prepare cannot hand out records of
    // the previous block.
    index_ = RecordIndex{};  // the block in the buffer is forgotten
    delivered_ = 0;
    if (int rc = context_.fit(decoder, charset); rc != 0)
        return rc;
    if (apart_ && decoder->carried != nullptr)
        decoder->carried->decode_apart(context_.get());
    const WorkLayout layout = decoder->layout(blockSize);
    // With shrink set, the buffer is replaced when less than half of it would be used: at a
    // capacity of 200000 a layout of 90000 reallocates, while one of 100000 keeps the buffer.
    if (layout.total > workCapacity_ || (shrink && workCapacity_ / 2 > layout.total)) {
        work_.reset();
        workCapacity_ = 0;
        work_.reset(heap_alloc_array<std::uint8_t>(layout.total));
        if (!work_)
            return zc::kNoMemory;
        workCapacity_ = layout.total;
    }
    if (decoder->maxRecords > spanRoom_) {
        spans_.reset();
        spanRoom_ = 0;
        spans_.reset(heap_alloc_array<RecordSpan>(decoder->maxRecords));
        if (!spans_)
            return zc::kNoMemory;
        spanRoom_ = decoder->maxRecords;
    }
    layout_ = layout;
    output_ = work_.get() + layout.outputOffset;
    // clear() points the index at spans_, so it has to follow any reallocation of the spans.
    clear();
    return 0;
}

void BlockDecoder::release()
{
    context_.release();
    work_.reset();
    workCapacity_ = 0;
    output_ = nullptr;
    spans_.reset();
    spanRoom_ = 0;
    // Called last, so that the index gets the null pointer and room 0 instead of the freed spans.
    clear();
}

void BlockDecoder::clear()
{
    bitmap_[0] = 0;
    bitmapLength_ = 0;
    compressedLength_ = 0;
    frameLength_ = 0;
    index_ = RecordIndex{spans_.get(), spanRoom_};
    delivered_ = 0;
    decoded_ = false;
}

int BlockDecoder::read(archive::ArchiveControl* control)
{
    if (!ready())
        return zc::kOutOfOrder;  // no decoder was prepared
    clear();
    std::int32_t bitmapRoom = static_cast<std::int32_t>(archive::kBitmapRoom);
    // The input area ends at the layout's total, not at the capacity, so a larger buffer kept from
    // an earlier block does not change how much is accepted.
    std::span<std::uint8_t> input(work_.get() + layout_.inputOffset, layout_.total - layout_.inputOffset);
    int rc = archive::block_read(control, compressedLength_, input, layout_.inputOffset, restoreOrder_, recordCount_,
                                 bitmapRoom, bitmap_);
    if (rc != 0)
        return rc;
    bitmapLength_ = control->seg.bitmapLength;
    frameLength_ = control->frameLength;
    return 0;
}

std::span<const std::uint8_t> BlockDecoder::frame() const
{
    if (frameLength_ == 0)
        return {};
    // The frame starts kAdcFrameLead bytes before the input offset, which puts its payload exactly
    // where decode_in looks for the block.
    return {work_.get() + layout_.inputOffset - archive::kAdcFrameLead, frameLength_};
}

int BlockDecoder::open_frame(BlockProtection protection, const BlockKeys& keys)
{
    if (frameLength_ == 0)
        return 0;
    std::span<std::uint8_t> frame(work_.get() + layout_.inputOffset - archive::kAdcFrameLead, frameLength_);
    // Clearing the length first makes the check a single event: a second call returns 0 without
    // decrypting the bytes again, and frame() is empty from here on.
    frameLength_ = 0;
    AdcFrameInfo info;
    int rc = adc_frame_check(frame, protection, keys, info);
    if (rc != 0)
        return rc;
    compressedLength_ = static_cast<std::int32_t>(info.payloadLength);
    return 0;
}

int BlockDecoder::decode() { return decode_in(context_.get()); }

// Repeats the decode of the block still in the buffer with another context of the same kind,
// overwriting the output and the index of the first pass.
int BlockDecoder::decode_again_in(MethodContext& inOrder)
{
    if (!decoded_ || !context_.same_kind(inOrder))
        return zc::kOutOfOrder;
    return decode_in(inOrder.get());
}

void BlockDecoder::hand_over_to(MethodContext& inOrder) const
{
    const MethodDecoder* decoder = context_.decoder();
    // Does nothing when the block was not decoded, when the method has no carried state or when
    // the contexts differ in kind.
    if (decoded_ && decoder->carried != nullptr && context_.same_kind(inOrder))
        decoder->carried->hand_over(context_.get(), inOrder.get());
}

int BlockDecoder::decode_in(void* context)
{
    if (compressedLength_ <= 0)
        return 0;  // nothing to decode: the caller goes on with the next element
    const std::uint8_t* work = work_.get();
    BlockInput input;
    input.lead = {work, layout_.inputOffset};
    input.block = {work + layout_.inputOffset, layout_.total - layout_.inputOffset};
    input.length = static_cast<std::size_t>(compressedLength_);
    input.recordCount = static_cast<std::uint32_t>(recordCount_);
    input.restoreOrder = restoreOrder_ != 0;
    std::span<std::uint8_t> output(work_.get() + layout_.outputOffset, layout_.outputRoom);
    // Set before the decoder runs, so a block that failed can still be repeated by
    // decode_again_in. An empty block returns above and leaves it unset.
    decoded_ = true;
    int rc = context_.decoder()->decode(context, input, output, index_);
    if (rc != 0)
        index_ = RecordIndex{spans_.get(), spanRoom_};  // a faulty block hands out nothing
    return rc;
}

bool BlockDecoder::placeholder(std::uint32_t recordNumber) const
{
    if (bitmapLength_ == 0 || !(bitmap_[0] & 0x01))
        return false;
    // Record 17 gives at = 1 + 16 / 8 = 3 and the mask 0x80, the first bit of the third byte after
    // the flags.
    std::size_t at = 1 + (recordNumber - 1) / 8;
    return at < bitmapLength_ && (bitmap_[at] & (0x80 >> ((recordNumber - 1) % 8))) != 0;
}

int BlockDecoder::end_of_records(std::int32_t& length, unsigned char*& record)
{
    length = 0;
    record = nullptr;
    int rc = index_.end;
    // The stored end code is handed out once, and a further call returns 0.
    index_.end = 0;
    return rc;
}

void BlockDecoder::warm_records() const
{
    if (index_.count == 0)
        return;
    std::uint32_t first = index_.spans[0].offset, end = first;
    // The spans need not be in ascending order, so the range is the lowest start to the highest
    // end, gaps included.
    for (std::uint32_t i = 0; i < index_.count; ++i) {
        const RecordSpan span = index_.spans[i];
        first = std::min(first, span.offset);
        end = std::max(end, span.offset + span.length);
    }
    constexpr std::uint32_t kLine = 64;
    std::uint64_t sum = 0;
    // One load per 64 bytes brings the range into the cache: from 100 to 300 it reads offsets 100,
    // 164, 228 and 292.
    for (std::uint32_t at = first; at < end; at += kLine)
        sum += output_[at];
    asm volatile("" : : "r"(sum));  // the loads must happen
}

