// Shared driver of the record-method fuzz targets (CX8, CX7, VR8).
//
// Input: byte 0 selects the test (bit 0: 0 decode, 1 encode and decode
// again), the character set (bit 1) and the sorted flag (bit 2).
// Decode: byte 1 is the record count, byte 2 the work area's record room in
// units of 512 bytes, byte 3 a piece decoder's output room in units of 16
// bytes; the rest is the block. Round trip: byte 1 holds encoder options,
// byte 2 the byte that separates the records of the rest.
#pragma once
#include "methods/cx_decoders.h"
#include "methods/method_decoders.h"
#include "encoders/cx_encoders.h"
#include "methods/cx_context.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cxfuzz {

struct Ctx {
    CxCtx* ctx;
    Ctx(int method, int charset, int mode)
    {
        int rc = 0;
        ctx = cx_ctx_create_with_encoders(mode, method, charset, 0, &rc);
        if (!ctx)
            std::abort();
    }
    ~Ctx() { cx_ctx_release(ctx); }
};

// A block through the method's entry in the decoder table, as the read
// interface decodes it: 0 with the records listed, or the block's code.
inline int decode_block(int method, CxCtx* ctx, std::span<const std::uint8_t> block, bool sorted, unsigned count,
                        std::span<std::uint8_t> out, RecordIndex& index)
{
    BlockInput input;
    input.block = block;
    input.length = block.size();
    input.recordCount = count;
    input.restoreOrder = sorted;
    return method_decoder(method)->decode(ctx, input, out, index);
}

inline void decode_case(int method, int charset, bool sorted, const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return;
    Ctx c(method, charset, kModeDecompress);
    const unsigned count = data[1] == 255 ? 256 : data[1];  // 256: more than a block may hold
    std::vector<std::uint8_t> out(std::size_t{data[2]} * 512);
    const std::vector<std::uint8_t> block(data + 4, data + size);  // exact size: overreads are caught
    std::vector<RecordSpan> spans(kCxMaxRecords);
    RecordIndex index{spans.data(), kCxMaxRecords};
    int rc = decode_block(method, c.ctx, block, sorted, count, out, index);
    if (rc == 0) {
        if (index.count > (count < 2 ? 1 : count))
            std::abort();  // more records than the block holds
        for (std::uint32_t i = 0; i < index.count; ++i)
            if (spans[i].offset > out.size() || spans[i].length > out.size() - spans[i].offset)
                std::abort();  // a record outside the output
    }
    std::vector<std::uint8_t> piece(std::size_t{data[3]} * 16);
    std::size_t produced = 0;
    c.ctx->decode_piece(block, c.ctx->space, c.ctx->digit_zero, c.ctx->tables, piece, &rc, &produced);
    if (rc == 0 && produced > piece.size())
        std::abort();
}

inline void round_trip_case(int method, int charset, const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return;
    Ctx writer(method, charset, kModeCompress);
    Ctx reader(method, charset, kModeDecompress);
    CxEncodeOptions options;
    options.end_codes = data[1] & 1;
    options.cut_repeats = data[1] & 2;
    options.cx7_blank_every = (data[1] >> 2) & 3;
    options.piece_limit = (data[1] & 0x10) ? 64 + data[2] : kPieceScratchSize;
    options.vr8_min_fill = (data[1] & 0x20) ? 100000 : 3 + (data[1] >> 6);
    std::vector<std::span<const std::uint8_t>> records;
    const std::uint8_t separator = data[2];
    std::size_t start = 3;
    for (std::size_t i = 3; i <= size && records.size() < kCxMaxRecords; ++i)
        if (i == size || data[i] == separator) {
            records.emplace_back(data + start, i - start);
            start = i + 1;
        }
    CxEncodedBlock block;
    if (writer.ctx->encode_block(writer.ctx, records, options, block, nullptr) != 0)
        return;
    std::size_t room = 0;
    for (const auto& r : records)
        room += (r.size() + 4 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out(room);
    std::vector<RecordSpan> spans(kCxMaxRecords);
    RecordIndex index{spans.data(), kCxMaxRecords};
    if (decode_block(method, reader.ctx, block.data, block.sorted, block.record_count, out, index) != 0 ||
        index.count != records.size() || index.end != 0)
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::span<const std::uint8_t> got(out.data() + spans[i].offset, spans[i].length);
        if (got.size() != records[i].size() || !std::equal(got.begin(), got.end(), records[i].begin()))
            std::abort();
    }
}

inline int run(int method, const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int charset = (data[0] >> 1) & 1;
    if (data[0] & 1)
        round_trip_case(method, charset, data, size);
    else
        decode_case(method, charset, (data[0] >> 2) & 1, data, size);
    return 0;
}

}  // namespace cxfuzz
