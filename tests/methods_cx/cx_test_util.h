// Helpers of the record-method tests: contexts, hand-made blocks, decoding
// into a work area of a given size.
#pragma once
#include "encoders/cx_encoders.h"
#include "methods/cx_block.h"
#include "methods/cx_decoders.h"
#include "methods/cx_context.h"
#include "support/codes.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cxtest {

using Bytes = std::vector<std::uint8_t>;

struct CtxRelease {
    void operator()(CxCtx* c) const { cx_ctx_release(c); }
};
using CtxPtr = std::unique_ptr<CxCtx, CtxRelease>;

// A decoding context comes from the read side's builder, any other from the
// write side's, which installs the encoders.
inline CtxPtr make_ctx(int method, int charset, int mode = kModeDecompress)
{
    int rc = -99;
    CtxPtr ctx(mode == kModeDecompress ? cx_ctx_create(mode, method, charset, 0, &rc)
                                       : cx_ctx_create_with_encoders(mode, method, charset, 0, &rc));
    if (rc != 0)
        ctx.reset();
    return ctx;
}

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

// A block from pieces: each gets its two-byte big-endian length.
inline Bytes block_of(std::initializer_list<Bytes> pieces)
{
    Bytes block;
    for (const Bytes& p : pieces) {
        block.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        block.push_back(static_cast<std::uint8_t>(p.size()));
        block.insert(block.end(), p.begin(), p.end());
    }
    return block;
}

struct Decoded {
    int rc = -99;
    std::vector<RecordSpan> spans;  // the record index
    std::int32_t end = 0;           // the code the index ends with
    std::vector<Bytes> records;
};

// Decodes through the method's block decoder (CX7 codes its header as
// letters) into an output of record_room bytes and reads the records back
// from the record index. The codes are the decoder's own.
inline Decoded decode(CxCtx* ctx, const Bytes& block, bool sorted, unsigned count, std::size_t record_room = 1 << 20)
{
    Decoded d;
    std::vector<std::uint8_t> out(record_room, 0xEE);
    std::vector<RecordSpan> spans(kCxMaxRecords);
    RecordIndex index{spans.data(), kCxMaxRecords};
    const HeaderForm form = ctx->method == kMethodCX7 ? HeaderForm::Letters : HeaderForm::Bytes;
    d.rc = decode_record_block(*ctx, block, sorted, count, out, form, index);
    if (d.rc != 0)
        return d;
    d.spans.assign(spans.begin(), spans.begin() + index.count);
    d.end = index.end;
    for (const RecordSpan& s : d.spans)
        d.records.emplace_back(out.begin() + s.offset, out.begin() + s.offset + s.length);
    return d;
}

// Runs a piece decoder with an output room of out_room bytes.
struct PieceResult {
    int rc = -99;
    Bytes out;
};
inline PieceResult decode_piece(const CxCtx& ctx, const Bytes& piece, std::size_t out_room = kPieceScratchSize)
{
    PieceResult r;
    Bytes out(out_room);
    std::size_t produced = 0;
    ctx.decode_piece(piece, ctx.space, ctx.digit_zero, ctx.tables, out, &r.rc, &produced);
    if (r.rc == 0)
        r.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
    return r;
}

inline std::string show(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace cxtest

namespace cxtest {

// Bits written by hand: add("1 000 1001") appends the digits (blanks ignored),
// add(value, width) a number; bytes() pads the last byte with 0 bits.
class BitString {
public:
    BitString& add(std::string_view pattern)
    {
        for (char c : pattern)
            if (c == '0' || c == '1')
                bits_.push_back(c == '1');
        return *this;
    }
    BitString& add(unsigned value, unsigned width)
    {
        for (unsigned i = width; i-- > 0;)
            bits_.push_back((value >> i) & 1u);
        return *this;
    }
    std::size_t size() const { return bits_.size(); }
    Bytes bytes() const
    {
        Bytes out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
        return out;
    }

private:
    std::vector<bool> bits_;
};

}  // namespace cxtest
