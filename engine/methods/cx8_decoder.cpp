// CX8 decoder: the block entry point (shared with VR8) and the CX8 piece
// code, a byte-oriented run-length code.
//
// Opcode X:   0x00..0x7B  X + 1 literal bytes follow
//             0x7C        invalid
//             0x7D n      n + 1 literal bytes follow
//             0x7E v v    v + 1 literal bytes follow (v 256..2048)
//             0x7F        end of the piece (only as its last byte)
//             0x80..0xFF  fill; bits 5..6 choose the byte (0x00, space,
//                         digit zero, or an operand byte after the count),
//                         the low five bits s the count: s = 0 one-byte
//                         count n + 1, s = 1 two-byte count v + 1
//                         (257..2048), otherwise s + 1.
#include "methods/cx_block.h"
#include "methods/cx_decoders.h"
#include "methods/piece_copy.h"
#include "support/codes.h"

#include <cstring>

namespace {

constexpr std::uint8_t kLastShortLiteral = 0x7B;
constexpr std::uint8_t kInvalid = 0x7C;
constexpr std::uint8_t kByteLiteral = 0x7D;
constexpr std::uint8_t kWordLiteral = 0x7E;
constexpr std::uint8_t kEnd = 0x7F;
constexpr unsigned kFillOperandByte = 3;  // fill class whose byte is an operand

int decode_cx8(std::span<const std::uint8_t> piece, std::uint8_t space, std::uint8_t digit_zero,
               std::span<std::uint8_t> out, std::size_t& produced)
{
    const std::uint8_t* in = piece.data();
    const std::uint8_t* const in_end = in + piece.size();
    std::uint8_t* const out_start = out.data();
    std::uint8_t* o = out_start;
    const std::size_t out_size = out.size();
    auto room = [&] { return out_size - static_cast<std::size_t>(o - out_start); };
    auto operands = [&] { return static_cast<std::size_t>(in_end - in); };

    while (in < in_end) {
        const std::uint8_t x = *in++;
        std::size_t count;
        if (x < 0x80) {
            if (x <= kLastShortLiteral) {
                count = x + 1u;
            } else if (x == kByteLiteral) {
                if (operands() < 1)
                    return static_cast<int>(Msg::BadData);
                count = *in++ + 1u;
            } else if (x == kWordLiteral) {
                if (operands() < 2)
                    return static_cast<int>(Msg::BadData);
                const unsigned v = (in[0] << 8) | in[1];
                in += 2;
                if (v < 256 || v > 2048)
                    return static_cast<int>(Msg::BadData);
                count = v + 1u;
            } else if (x == kEnd) {
                if (in != in_end)
                    return static_cast<int>(Msg::Cx8BadRange);
                break;
            } else {
                static_assert(kInvalid == 0x7C);
                return static_cast<int>(Msg::BadData);
            }
            if (operands() < count || room() < count)
                return static_cast<int>(Msg::BadData);
            copy_bytes(o, room(), in, operands(), count);
            in += count;
            o += count;
            continue;
        }
        const unsigned fill_class = (x >> 5) & 3;
        const unsigned small = x & 0x1F;
        if (small == 0) {
            if (operands() < 1)
                return static_cast<int>(Msg::BadData);
            count = *in++ + 1u;
        } else if (small == 1) {
            if (operands() < 2)
                return static_cast<int>(Msg::BadData);
            count = ((in[0] << 8) | in[1]) + 1u;
            in += 2;
            if (count < 257 || count > 2048)
                return static_cast<int>(Msg::BadData);
        } else {
            count = small + 1u;
        }
        std::uint8_t value;
        if (fill_class == kFillOperandByte) {
            if (operands() < 1)
                return static_cast<int>(Msg::BadData);
            value = *in++;
        } else {
            const std::uint8_t fixed[3] = {0x00, space, digit_zero};
            value = fixed[fill_class];
        }
        if (room() < count)
            return static_cast<int>(Msg::BadData);
        fill_bytes(o, room(), value, count);
        o += count;
    }
    produced = static_cast<std::size_t>(o - out_start);
    return zc::kOk;
}

}  // namespace

void cx8_decode_piece(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                      const CxTables& /*tables*/, std::span<std::uint8_t> out, int* rc, std::size_t* produced)
{
    std::size_t n = 0;
    *rc = decode_cx8(piece, static_cast<std::uint8_t>(space), static_cast<std::uint8_t>(digit_zero), out, n);
    *produced = n;
}

int cx8_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index)
{
    return decode_record_method(context, input, output, index, HeaderForm::Bytes);
}
