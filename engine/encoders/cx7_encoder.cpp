// CX7 encoder: literal runs of up to 32 bytes behind "A".."f", fills of 3 to
// 32 equal bytes behind "g".."z" and "0".."9", all in the archive's
// character set; optional blanks between codes and an end character.
#include "encoders/cx_encoders.h"
#include "methods/cx_charset.h"

#include <algorithm>

namespace {

constexpr std::size_t kMinFill = 3;
constexpr std::size_t kMaxCount = 32;

// Turns literal and fill requests into code characters appended to out. The context, options and
// output are held by reference, so they must outlive the writer; codes_ runs over the whole life
// of one writer, which spaces the blanks.
class Cx7Writer {
public:
    Cx7Writer(const CxCtx& ctx, const CxEncodeOptions& options, std::vector<std::uint8_t>& out, CxEncodeStats* stats)
        : ctx_(ctx), options_(options), out_(out), stats_(stats)
    {
    }

    void literal(std::span<const std::uint8_t> bytes)
    {
        // An empty span writes nothing, so callers need not test for it. Longer spans are split:
        // 40 bytes give "f" with 32 bytes, then "H" with 8.
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), kMaxCount);
            const bool upper = n <= 26;
            code(upper ? kCx7UpperFirst + static_cast<int>(n) - 1 : kCx7LowerFirst + static_cast<int>(n) - 27,
                 upper ? CxFamily::Cx7LiteralUpper : CxFamily::Cx7LiteralLower);
            out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
        }
    }

    // n copies (3..32) of value.
    void fill(std::uint8_t value, std::size_t n)
    {
        // The three ranges adjoin: 3..5 give "g".."i", 6..22 "j".."z" and 23..32 "0".."9". A count
        // of 2 would land on "f", which is a literal code, so n must stay in range.
        if (n <= 5)
            code(kCx7LowerFirst + 6 + static_cast<int>(n) - 3, CxFamily::Cx7FillGhi);
        else if (n <= 22)
            code(kCx7LowerFirst + 9 + static_cast<int>(n) - 6, CxFamily::Cx7FillJz);
        else
            code(kCx7DigitFirst + static_cast<int>(n) - 23, CxFamily::Cx7FillDigit);
        out_.push_back(value);
    }

    // Bypasses code(), so no blank is put before the end character and codes_ does not change.
    void end()
    {
        out_.push_back(ctx_.alphabet[kCx7EndIndex]);
        count(CxFamily::Cx7End);
    }

private:
    void code(int index, CxFamily family)
    {
        // The blank goes ahead of a code, never before the first: with cx7_blank_every at 2, it
        // precedes the third and fifth codes. Zero turns blanks off and also guards the modulo.
        if (options_.cx7_blank_every != 0 && codes_ != 0 && codes_ % options_.cx7_blank_every == 0) {
            out_.push_back(ctx_.alphabet[kCx7BlankIndex]);
            count(CxFamily::Cx7Blank);
        }
        ++codes_;
        out_.push_back(ctx_.alphabet[index]);
        count(family);
    }
    void count(CxFamily family)
    {
        if (stats_)
            stats_->add(family);
    }

    const CxCtx& ctx_;
    const CxEncodeOptions& options_;
    std::vector<std::uint8_t>& out_;
    CxEncodeStats* stats_;
    unsigned codes_ = 0;
};

}  // namespace

int cx7_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats)
{
    Cx7Writer writer(ctx, options, out, stats);
    std::size_t literal_start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = 1;
        // The cap splits long runs: 70 equal bytes become fills of 32, 32 and 6, while 33 leave
        // one byte that joins the next literal.
        while (i + run < bytes.size() && run < kMaxCount && bytes[i + run] == bytes[i])
            ++run;
        // literal_start stays put, so short runs gather into the pending literal.
        if (run < kMinFill) {
            i += run;
            continue;
        }
        // The pending literal must go out before the fill to keep the bytes in order.
        writer.literal(bytes.subspan(literal_start, i - literal_start));
        writer.fill(bytes[i], run);
        i += run;
        literal_start = i;
    }
    writer.literal(bytes.subspan(literal_start));
    if (options.end_codes)
        writer.end();
    return 0;
}

int cx7_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats)
{
    return encode_record_block(ctx, records, options, out, stats, HeaderForm::Letters);
}
