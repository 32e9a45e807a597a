// CX8 encoder: runs of three or more equal bytes become fills (the short
// one-byte forms for 0x00, space and digit zero), everything else literals.
#include "encoders/cx_encoders.h"

#include <algorithm>

namespace {

constexpr std::size_t kMinFill = 3;
constexpr std::size_t kMaxFill = 2048;
constexpr std::size_t kMaxLiteral = 2049;

void count(CxEncodeStats* stats, CxFamily family)
{
    if (stats)
        stats->add(family);
}

// Writes lead bytes below 0x80, the fills taking 0x80 and up. Every form stores n - 1; an empty
// span writes nothing, and 5000 bytes split into 2049, 2049 and 902.
void emit_literal(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out, CxEncodeStats* stats)
{
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kMaxLiteral);
        if (n <= 124) {
            out.push_back(static_cast<std::uint8_t>(n - 1));
            count(stats, CxFamily::Cx8LiteralShort);
        } else if (n <= 256) {
            out.push_back(0x7D);
            // Here n is 125..256, so n - 1 still fits one byte.
            out.push_back(static_cast<std::uint8_t>(n - 1));
            count(stats, CxFamily::Cx8LiteralByte);
        } else {
            out.push_back(0x7E);
            // High byte first: 300 bytes give 0x7E 0x01 0x2B, then the data.
            out.push_back(static_cast<std::uint8_t>((n - 1) >> 8));
            out.push_back(static_cast<std::uint8_t>(n - 1));
            count(stats, CxFamily::Cx8LiteralWord);
        }
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
    }
}

// A fill of n (3..2048) copies of value.
void emit_fill(const CxCtx& ctx, std::uint8_t value, std::size_t n, std::vector<std::uint8_t>& out,
               CxEncodeStats* stats)
{
    unsigned fill_class = 3;  // the byte follows as an operand
    if (value == 0x00)
        fill_class = 0;
    else if (value == static_cast<std::uint8_t>(ctx.space))
        fill_class = 1;
    else if (value == static_cast<std::uint8_t>(ctx.digit_zero))
        fill_class = 2;
    // Each class owns 32 lead bytes, starting at 0x80, 0xA0, 0xC0 and 0xE0.
    const std::uint8_t base = static_cast<std::uint8_t>(0x80 | (fill_class << 5));
    int form;  // 0: count byte, 1: count word, 2: 3..16, 3: 17..32
    // The count sits in the lead byte: 20 spaces give 0xA0 + 19 = 0xB3. As n is at least 3, this
    // form starts at base + 2, leaving base and base + 1 to mark the longer counts; a smaller n
    // would collide with them.
    if (n <= 32) {
        out.push_back(static_cast<std::uint8_t>(base + n - 1));
        form = n <= 16 ? 2 : 3;
    } else if (n <= 256) {
        out.push_back(base);
        out.push_back(static_cast<std::uint8_t>(n - 1));
        form = 0;
    } else {
        out.push_back(static_cast<std::uint8_t>(base + 1));
        out.push_back(static_cast<std::uint8_t>((n - 1) >> 8));
        out.push_back(static_cast<std::uint8_t>(n - 1));
        form = 1;
    }
    // The value comes after any count bytes; the other classes imply it.
    if (fill_class == 3)
        out.push_back(value);
    // Relies on CxFamily listing four consecutive forms per class, in the order of form and
    // fill_class: 20 spaces are 4 * 1 + 3 = 7 past Cx8ZeroByte.
    count(stats, static_cast<CxFamily>(static_cast<int>(CxFamily::Cx8ZeroByte) + 4 * static_cast<int>(fill_class) + form));
}

}  // namespace

int cx8_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats)
{
    std::size_t literal_start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = 1;
        // A run over 2048 continues in the next pass: 2050 equal bytes give one full fill, and the
        // last two join the following literal.
        while (i + run < bytes.size() && run < kMaxFill && bytes[i + run] == bytes[i])
            ++run;
        if (run < kMinFill) {
            i += run;
            continue;
        }
        // Flushes the bytes gathered since the last fill, so that output keeps the input order.
        emit_literal(bytes.subspan(literal_start, i - literal_start), out, stats);
        emit_fill(ctx, bytes[i], run, out, stats);
        i += run;
        literal_start = i;
    }
    // Writes the tail after the last fill, or the whole piece if it had none.
    emit_literal(bytes.subspan(literal_start), out, stats);
    if (options.end_codes) {
        out.push_back(0x7F);
        count(stats, CxFamily::Cx8End);
    }
    return 0;
}

int cx8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats)
{
    return encode_record_block(ctx, records, options, out, stats, HeaderForm::Bytes);
}
