// ASN.1 input: one record per top-level BER element (tag, definite
// length, contents), delivered whole.
//   asn1 (208)         elements back to back;
//   asn1_blk (216)     elements in blocks of the block size; an element
//                      never crosses a block boundary, and the rest of a
//                      block after its last element is pad characters (a
//                      tag position holding the pad character starts them);
//   asn1_stream (224)  every element followed by the delimiter.
// Indefinite lengths, lengths that run past the input or the block, and
// broken padding or delimiters give Msg::TransferLayout.
#include <algorithm>

#include "files/plain_internal.h"
#include "files/record_formats.h"
#include "files/transfer/transfer_formats.h"

namespace plain {

namespace {

constexpr const char* kWhat = "ASN.1 input";
constexpr int kMaxTagBytes = 5;     // continuation bytes of a high tag number
constexpr int kMaxLengthBytes = 8;  // bytes of a long-form length
constexpr std::uint8_t kHighTag = 0x1F;
constexpr std::uint8_t kMore = 0x80;
constexpr std::uint8_t kIndefinite = 0x80;
constexpr std::size_t kPadPiece = 512;

std::int32_t fault(PlainFile& f, const char* text) { return transfer_fault(f, kWhat, text); }

struct Header {
    std::uint8_t bytes[1 + kMaxTagBytes + 1 + kMaxLengthBytes];
    std::size_t size;
    std::uint64_t contents;
};

// One more header byte; false at the end of the input (rc 0) or on a
// system error (rc set).
bool next_byte(PlainFile& f, Header& h, std::int32_t& rc)
{
    std::size_t got = 0;
    rc = read_bytes(f, h.bytes + h.size, 1, got);
    if (rc != 0 || got == 0)
        return false;
    h.size += 1;
    return true;
}

// The header after its first byte: further tag bytes, then the length.
std::int32_t read_header(PlainFile& f, Header& h)
{
    std::int32_t rc = 0;
    if ((h.bytes[0] & kHighTag) == kHighTag) {
        for (int i = 0;; ++i) {
            if (i == kMaxTagBytes)
                return fault(f, "tag number longer than five bytes");
            if (!next_byte(f, h, rc))
                return rc != 0 ? rc : fault(f, "the input ends inside an element header");
            const std::uint8_t b = h.bytes[h.size - 1];
            if (i == 0 && b == kMore)
                return fault(f, "tag number begins with a zero group");
            if (!(b & kMore))
                break;
        }
    }
    if (!next_byte(f, h, rc))
        return rc != 0 ? rc : fault(f, "the input ends inside an element header");
    const std::uint8_t first = h.bytes[h.size - 1];
    if (first < kIndefinite) {
        h.contents = first;
        return 0;
    }
    if (first == kIndefinite)
        return fault(f, "indefinite length");
    const int n = first & 0x7F;
    if (n > kMaxLengthBytes)
        return fault(f, "length field longer than eight bytes");
    h.contents = 0;
    for (int i = 0; i < n; ++i) {
        if (!next_byte(f, h, rc))
            return rc != 0 ? rc : fault(f, "the input ends inside an element header");
        h.contents = h.contents << 8 | h.bytes[h.size - 1];
    }
    return 0;
}

// asn1_blk: the rest of the current block after a pad character must be
// pad characters to its end.
std::int32_t skip_padding(PlainFile& f)
{
    std::uint8_t piece[kPadPiece];
    std::size_t rest = static_cast<std::size_t>(f.blocksize - f.blockpos);
    while (rest > 0) {
        const std::size_t want = std::min(rest, kPadPiece);
        std::size_t got = 0;
        if (std::int32_t rc = read_bytes(f, piece, want, got); rc != 0)
            return rc;
        if (got < want)
            return fault(f, "the input ends inside a block");
        if (!std::all_of(piece, piece + got, [&](std::uint8_t b) { return b == f.pad; }))
            return fault(f, "other bytes than the pad character after the last element of a block");
        rest -= got;
    }
    f.blockpos = 0;
    return 0;
}

// The first byte of the next element; rc Flow::EndOfData at the end of the
// input.
std::int32_t element_start(PlainFile& f, std::uint8_t& first)
{
    const bool blocked = f.format == recfmt::kAsn1Blk;
    for (;;) {
        if (blocked && f.blockpos == f.blocksize)
            f.blockpos = 0;
        std::size_t got = 0;
        if (std::int32_t rc = read_bytes(f, &first, 1, got); rc != 0)
            return rc;
        if (got == 0)
            return blocked && f.blockpos != 0 ? fault(f, "the input ends inside a block") : code(Flow::EndOfData);
        if (!blocked || first != f.pad)
            return 0;
        f.blockpos += 1;
        if (std::int32_t rc = skip_padding(f); rc != 0)
            return rc;
    }
}

std::int32_t check_delimiter(PlainFile& f)
{
    std::uint8_t seen[2] = {};
    const std::size_t n = static_cast<std::size_t>(f.delimClass);
    std::size_t got = 0;
    if (std::int32_t rc = read_bytes(f, seen, n, got); rc != 0)
        return rc;
    if (got < n || seen[0] != f.delimiter[0] || (n == 2 && seen[1] != f.delimiter[1]))
        return fault(f, "element not followed by the delimiter");
    return 0;
}

}  // namespace

std::int32_t asn1_read(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> buffer)
{
    length = 0;
    if (f.dtaus.broken)
        return code(Msg::TransferLayout);
    Header h{};
    if (std::int32_t rc = element_start(f, h.bytes[0]); rc != 0)
        return rc;
    h.size = 1;
    f.dtaus.records += 1;
    if (std::int32_t rc = read_header(f, h); rc != 0)
        return rc;
    if (f.format == recfmt::kAsn1Blk) {
        const std::uint64_t left = static_cast<std::uint64_t>(f.blocksize - f.blockpos);
        if (h.size > left || h.contents > left - h.size)
            return fault(f, "element runs past the end of its block");
        f.blockpos += static_cast<std::int32_t>(h.size + h.contents);
    }
    std::int32_t result = deliver(std::span<const std::uint8_t>(h.bytes, h.size), buffer, length);
    const std::size_t room = buffer.size() - static_cast<std::size_t>(length);
    const std::size_t kept = result == 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(h.contents, room)) : 0;
    std::size_t got = 0;
    if (std::int32_t rc = read_bytes(f, buffer.data() + length, kept, got); rc != 0)
        return rc;
    length += static_cast<std::int32_t>(got);
    std::uint64_t dropped = 0;
    if (got == kept)
        if (std::int32_t rc = skip_bytes(f, h.contents - kept, dropped); rc != 0)
            return rc;
    if (got < kept || dropped < h.contents - kept)
        return fault(f, "element length runs past the end of the input");
    if (f.format == recfmt::kAsn1Stream)
        if (std::int32_t rc = check_delimiter(f); rc != 0)
            return rc;
    return kept < h.contents ? code(Msg::RecordCutToSize) : result;
}

}  // namespace plain
