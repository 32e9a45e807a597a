// The record block layout shared by CX8, CX7 and VR8: header piece, records
// sorted by length, column order, repeat counts and the restored order.
#pragma once
#include "methods/cx_context.h"
#include "methods/method_decoders.h"

// How the header piece codes the four header bytes of each record.
enum class HeaderForm {
    Bytes,    // CX8, VR8: the bytes themselves, in four planes
    Letters,  // CX7: two letters per byte, all high halves first
};

// Decodes a block of record_count records (1 for a single record) with the
// context's piece decoder into out, each record at a four-byte boundary,
// and lists them in index (which needs room for kCxMaxRecords); returns 0
// or the code.
int decode_record_block(const CxCtx& ctx, std::span<const std::uint8_t> block, bool sorted, unsigned record_count,
                        std::span<std::uint8_t> out, HeaderForm form, RecordIndex& index);

// The decoder-table entry of the record methods (method_decoders.h) for a
// header form.
int decode_record_method(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index,
                         HeaderForm form);

// Walks the length-prefixed pieces of a block.
class PieceCursor {
public:
    explicit PieceCursor(std::span<const std::uint8_t> block) : block_(block) {}
    bool at_end() const { return pos_ >= block_.size(); }
    // The next piece; false (with *rc = 60) when its length field or its
    // bytes run past the block.
    bool next(std::span<const std::uint8_t>& piece, int* rc);

private:
    std::span<const std::uint8_t> block_;
    std::size_t pos_ = 0;
};
