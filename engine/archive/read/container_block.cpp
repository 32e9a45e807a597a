// Reading the block that follows a data segment, in both forms.
#include <algorithm>
#include <cstring>

#include "archive/read/archive_control.h"
#include "archive/read/archive_stream.h"

namespace archive {
namespace {

using detail::peek_byte;
using detail::take_byte;
using detail::take_bytes;

// Appends a piece (2-byte length and its bytes) to the block buffer.
// In discard mode (no block buffer) the bytes are passed over.
struct BlockSink {
    std::span<std::uint8_t> block;
    bool discard = false;
    std::size_t used = 0;

    // False when the block buffer has no room; p is null in discard mode.
    bool reserve(std::size_t n, std::uint8_t*& p)
    {
        p = nullptr;
        if (discard) {
            used += n;
            return true;
        }
        if (n > block.size() - used)
            return false;
        p = block.data() + used;
        used += n;
        return true;
    }
};

void put_length(std::uint8_t* p, std::size_t length)
{
    if (p != nullptr)
        put_be16(p, static_cast<std::uint32_t>(length));
}
std::uint8_t* after_length(std::uint8_t* p) { return p != nullptr ? p + 2 : nullptr; }

// End of the file inside a binary block is a format error.
int in_block(int rc) { return rc == Flow::EndOfData ? code(Msg::FormatError) : rc; }

int copy_bitmap(const ArchiveControl& c, const std::uint8_t* source, std::int32_t& bitmapRoom, std::uint8_t* bitmap)
{
    std::size_t length = c.seg.bitmapLength;
    if (length == 0)
        return 0;
    if (bitmap == nullptr || bitmapRoom < 0 || length > static_cast<std::size_t>(bitmapRoom))
        return zc::kBadHandle;  // the caller's bitmap room is too small
    std::memcpy(bitmap, source, length);
    bitmapRoom = static_cast<std::int32_t>(length);
    return 0;
}

// CX8 and VR8: pieces with one- or two-byte lengths up to the next lead byte.
int read_record_pieces(ArchiveControl& c, BlockSink& sink)
{
    for (;;) {
        std::uint8_t b0 = 0, b1 = 0;
        int rc = peek_byte(c, b0);
        if (rc == Flow::EndOfData || (rc == 0 && b0 == 0x00))
            return 0;
        if (rc != 0)
            return rc;
        ++c.pos;
        if (b0 & 0x80) {
            if ((rc = take_byte(c, b1)) != 0)
                return in_block(rc);
        }
        std::size_t length = (b0 & 0x80) ? ((std::size_t{b0} & 0x7F) << 8) | b1 : b0;
        std::uint8_t* p = nullptr;
        if (!sink.reserve(length + 2, p))
            return code(Msg::FormatError);
        put_length(p, length);
        if ((rc = take_bytes(c, after_length(p), length)) != 0)
            return in_block(rc);
    }
}

// DC8 and its variant: a 2-byte length and that many bytes, kept with the length.
int read_counted_block(ArchiveControl& c, BlockSink& sink, std::int32_t& compressedLength)
{
    std::uint8_t len[2];
    int rc = take_bytes(c, len, 2);
    if (rc != 0)
        return in_block(rc);
    std::size_t length = be16(len);
    std::uint8_t* p = nullptr;
    if (!sink.reserve(length + 2, p))
        return code(Msg::FormatError);
    put_length(p, length);
    if ((rc = take_bytes(c, after_length(p), length)) != 0)
        return in_block(rc);
    compressedLength = static_cast<std::int32_t>(length);
    return 0;
}

// Passes over an ADC block without checking it.
int skip_adc_block(ArchiveControl& c)
{
    std::uint8_t len[4];
    int rc = take_bytes(c, len, 4);
    if (rc == 0)
        rc = take_bytes(c, nullptr, be32(len));
    return in_block(rc);
}

int read_adc_block(ArchiveControl& c, std::span<std::uint8_t> block, std::size_t lead, std::int32_t& compressedLength)
{
    if (lead < kAdcFrameLead)
        return zc::kBadHandle;  // no room for the frame in front of the block
    std::uint8_t* frame = block.data() - kAdcFrameLead;
    std::size_t room = block.size() + kAdcFrameLead;
    int rc = take_bytes(c, frame, 4);
    if (rc != 0)
        return in_block(rc);
    std::size_t n = be32(frame);
    if (n < kAdcFrameOverhead || n > room - 4)
        return code(Msg::FormatError);
    if ((rc = take_bytes(c, frame + 4, n)) != 0)
        return in_block(rc);
    if (c.callerChecksFrames) {
        c.frameLength = n + 4;
        return 0;
    }
    if (c.protection == nullptr)
        return code(Msg::WrongPassword);
    std::size_t payload = 0;
    rc = c.protection->open_adc_frame(c, frame, n + 4, c.seg.encrypted, payload);
    if (rc != 0)
        return rc;
    if (payload > block.size())
        return code(Msg::FormatError);
    compressedLength = static_cast<std::int32_t>(payload);
    return 0;
}

// After a counted block the stream goes on with a lead byte or ends.
int expect_block_end(ArchiveControl& c)
{
    std::uint8_t b = 0;
    int rc = peek_byte(c, b);
    if (rc == Flow::EndOfData)
        return 0;
    if (rc != 0)
        return rc;
    return b == 0x00 ? 0 : code(Msg::FormatError);
}

int read_binary_block(ArchiveControl& c, std::int32_t& compressedLength, std::span<std::uint8_t> block,
                      std::size_t lead, bool discard)
{
    const SegmentView& s = c.seg;
    std::uint8_t next = 0;
    int rc = peek_byte(c, next);
    if (rc == Flow::EndOfData)
        return s.recordCount == 0 ? 0 : code(Msg::FormatError);
    if (rc != 0)
        return rc;
    BlockSink sink{block, discard};
    switch (s.method) {
    case kMethodCX8:
    case kMethodVR8:
        rc = read_record_pieces(c, sink);
        compressedLength = static_cast<std::int32_t>(sink.used);
        return rc;
    case kMethodDC8Variant:
        if (next == 0x00 && s.recordCount == 0)
            return 0;
        rc = read_counted_block(c, sink, compressedLength);
        break;
    case kMethodDC8:
        if (next == 0x00 && s.recordCount == 0)
            return 0;
        if (next != kDC8Marker)
            return code(Msg::FormatError);
        ++c.pos;
        rc = read_counted_block(c, sink, compressedLength);
        break;
    default:
        rc = discard ? skip_adc_block(c) : read_adc_block(c, block, lead, compressedLength);
        if (rc == 0 && c.frameLength > 0)
            return 0;  // the caller checks the frame, then the block's end (block_read_end)
        break;
    }
    return rc != 0 ? rc : expect_block_end(c);
}

// Character form: pieces of three letter digits, characters and a check
// character, up to the next type character, a blank or the end of the file.
int read_char_block(ArchiveControl& c, std::int32_t& compressedLength, std::span<std::uint8_t> block, bool discard)
{
    BlockSink sink{block, discard};
    for (bool first = true;; first = false) {
        CharCell next{};
        int rc = detail::peek_char(c, next);
        if (rc == Flow::EndOfData)
            break;
        if (rc != 0)
            return rc;
        const CharTables& t = char_tables(next.charset);
        if (next.raw == t.blank || next.raw == t.typeHeader || next.raw == t.typeSegment || next.raw == t.typeSkip)
            break;
        std::size_t length = 0;
        int third = 0;
        rc = detail::take_char_length(c, length, third);
        if (rc == Flow::EndOfData)
            return code(Msg::EndInElement);
        if (rc != 0)
            return rc;
        if (length > kMaxCx7Piece)
            return code(Msg::Cx7PieceTooLong);
        if (length == 0 && first)
            return code(Msg::FormatError);
        std::uint8_t* p = nullptr;
        if (!sink.reserve(length + 2, p))
            return code(Msg::FormatError);
        put_length(p, length);
        rc = take_bytes(c, after_length(p), length);
        CharCell check{};
        if (rc == 0)
            rc = detail::take_char(c, check);
        if (rc == Flow::EndOfData)
            return code(Msg::EndInElement);
        if (rc != 0)
            return rc;
        if (check.digit != third)
            return code(Msg::CharCheck);
    }
    compressedLength = static_cast<std::int32_t>(sink.used);
    return 0;
}

}  // namespace

namespace detail {

int skip_block(ArchiveControl& c)
{
    c.blockPending = false;
    std::int32_t length = 0;
    return c.characterForm ? read_char_block(c, length, {}, true) : read_binary_block(c, length, {}, 0, true);
}

}  // namespace detail

int block_read(ArchiveControl* lpcmp, std::int32_t& compressedLength, std::span<std::uint8_t> block, std::size_t lead,
               std::int32_t& restoreOrder, std::int32_t& recordCount, std::int32_t& bitmapRoom, std::uint8_t* bitmap)
{
    if (!archive_control_valid(lpcmp) || !lpcmp->blockPending)
        return zc::kOutOfOrder;  // no data segment waits for its block
    ArchiveControl& c = *lpcmp;
    if (c.relaxed != 0)
        c.relaxed = 2;
    compressedLength = 0;
    restoreOrder = c.seg.restoreOrder ? 1 : 0;
    recordCount = static_cast<std::int32_t>(c.seg.recordCount);
    int rc = copy_bitmap(c, c.segment.get() + c.seg.bitmapOffset, bitmapRoom, bitmap);
    if (rc != 0)
        return rc;
    c.blockPending = false;
    c.frameLength = 0;
    return c.characterForm ? read_char_block(c, compressedLength, block, false)
                           : read_binary_block(c, compressedLength, block, lead, false);
}

int block_read_end(ArchiveControl* lpcmp)
{
    if (!archive_control_valid(lpcmp) || lpcmp->characterForm)
        return zc::kOutOfOrder;
    return expect_block_end(*lpcmp);
}

}  // namespace archive
