// VR8 encoder: run codes for literal runs and fills, then the literal bytes,
// stored (fewer than 16) or coded as differences of their values in the
// byte ordering, four values per group code.
#include "encoders/cx_encoders.h"
#include "methods/vr8_bits.h"
#include "support/codes.h"

#include <algorithm>

namespace {

constexpr unsigned kMaxRuns = 1024;
constexpr std::size_t kStoredLiteralLimit = 16;
// The longest run one code can hold: code 14 counts literals from 85 in 11 bits, so 85 + 2047 =
// 2132. Fills are counted from 87 there, which gives 2134 below.
constexpr std::size_t kMaxLiteralRun = 2132;
constexpr std::size_t kMaxFillRun = 2134;
// write_run writes a short fill as n + 1. A fill of 2 would come out as 3, which is the code of a
// four-byte literal run, so 3 is the least length that stays unambiguous.
constexpr std::size_t kMinFill = 3;

void count(CxEncodeStats* stats, CxFamily family, std::uint32_t n = 1)
{
    if (stats)
        stats->add(family, n);
}

struct Run {
    std::uint16_t length;
    bool fill;
};

// The arrays are read in step: a literal run owns as many bytes of literal as its length, a fill
// owns one. With a min_fill of 3, abbbbc gives the runs literal 1, fill 4, literal 1 and the bytes
// a, b, c.
struct RunPlan {
    Run run[kMaxRuns];
    unsigned count = 0;
    std::uint8_t literal[kPieceScratchSize];
    std::size_t literals = 0;
};

// Splits bytes into runs; false when more than kMaxRuns would be needed.
bool plan_runs(std::span<const std::uint8_t> bytes, std::size_t min_fill, RunPlan& plan)
{
    // A failed attempt leaves a partial plan, so both counters start over. No input byte adds more
    // than one entry to literal, so the caller must first limit the input to kPieceScratchSize.
    plan.count = 0;
    plan.literals = 0;
    std::size_t open_literal = 0;  // bytes of the literal run being built
    auto close_literal = [&] {
        // Stretches above the limit are cut: 5000 literal bytes become runs of 2132, 2132 and 736.
        while (open_literal > 0) {
            if (plan.count == kMaxRuns)
                return false;
            const std::size_t n = std::min(open_literal, kMaxLiteralRun);
            plan.run[plan.count++] = {static_cast<std::uint16_t>(n), false};
            open_literal -= n;
        }
        return true;
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = 1;
        while (i + run < bytes.size() && run < kMaxFillRun && bytes[i + run] == bytes[i])
            ++run;
        if (run < min_fill) {
            for (std::size_t k = 0; k < run; ++k) {
                plan.literal[plan.literals++] = bytes[i + k];
            }
            open_literal += run;
            i += run;
            continue;
        }
        // Runs are listed in input order, so the pending literals go before the fill. They may
        // take the last table entry, hence the second test of the count.
        if (!close_literal() || plan.count == kMaxRuns)
            return false;
        plan.run[plan.count++] = {static_cast<std::uint16_t>(run), true};
        plan.literal[plan.literals++] = bytes[i];
        i += run;
    }
    return close_literal();
}

// Each range of lengths has its own 4-bit code, and extra bits hold the distance from the start of
// the range: a literal run of 30 lies in 21 to 84 and is written as 12, then 30 - 21 = 9 in 6
// bits. Code 14 serves both kinds, with one bit to tell them apart. Code 15 is not used here; it
// ends the list in vr8_encode_piece.
void write_run(Vr8BitWriter& bits, const Run& run, CxEncodeStats* stats)
{
    const unsigned n = run.length;
    if (!run.fill) {
        if (n <= 4) {
            bits.write(n - 1, 4);
            count(stats, CxFamily::Vr8RunLiteralShort);
        } else if (n <= 12) {
            bits.write(8, 4), bits.write(n - 5, 3);
            count(stats, CxFamily::Vr8Run8);
        } else if (n <= 20) {
            bits.write(9, 4), bits.write(n - 13, 3);
            count(stats, CxFamily::Vr8Run9);
        } else if (n <= 84) {
            bits.write(12, 4), bits.write(n - 21, 6);
            count(stats, CxFamily::Vr8Run12);
        } else {
            bits.write(14, 4), bits.write(0, 1), bits.write(n - 85, 11);
            count(stats, CxFamily::Vr8Run14Literal);
        }
        return;
    }
    if (n <= 6) {
        bits.write(n + 1, 4);
        count(stats, CxFamily::Vr8RunFillShort);
    } else if (n <= 14) {
        bits.write(10, 4), bits.write(n - 7, 3);
        count(stats, CxFamily::Vr8Run10);
    } else if (n <= 22) {
        bits.write(11, 4), bits.write(n - 15, 3);
        count(stats, CxFamily::Vr8Run11);
    } else if (n <= 86) {
        bits.write(13, 4), bits.write(n - 23, 6);
        count(stats, CxFamily::Vr8Run13);
    } else {
        bits.write(14, 4), bits.write(1, 1), bits.write(n - 87, 11);
        count(stats, CxFamily::Vr8Run14Fill);
    }
}

// ---- coded literal section ----

struct GroupChoice {
    unsigned bits = 0;  // cost; 0 = no coded group fits
    CxFamily family = CxFamily::Count;
};

bool all_multiple(const unsigned* v, unsigned step)
{
    return v[0] % step == 0 && v[1] % step == 0 && v[2] % step == 0 && v[3] % step == 0;
}

// Accepts values whose low four bits are 0 or 4; table2_index maps them to 0 to 31, for example 48
// to 6 and 52 to 7.
bool all_table2(const unsigned* v)
{
    for (int i = 0; i < 4; ++i)
        if (v[i] % 16 != 0 && v[i] % 16 != 4)
            return false;
    return true;
}

unsigned table2_index(unsigned v) { return 2 * (v / 16) + (v % 16 == 4 ? 1 : 0); }

// Writes the cheapest coded group for four values; false when only stored
// bytes can carry them (an odd value).
bool write_coded_group(Vr8BitWriter& bits, const unsigned* v, CxEncodeStats* stats)
{
    // The tests run from cheapest to dearest: 5 bits for four zeros, then 12, 16, 18, 22, 24, 27
    // and 32. The order matters, since a group of multiples of 64 would pass the later tests too
    // and cost more there. After the first form, the high bits of v[0] are added to the 5-bit
    // group code.
    if ((v[0] | v[1] | v[2] | v[3]) == 0) {
        bits.write(27, 5);
        count(stats, CxFamily::Vr8Group27);
    } else if (all_multiple(v, 64)) {
        // The four quotients are packed as base-4 digits: 64, 0, 128, 192 gives 64 + 0 + 8 + 3 =
        // 75, written as code 2 and then 75 in 7 bits.
        const unsigned index = (v[0] / 64) * 64 + (v[1] / 64) * 16 + (v[2] / 64) * 4 + v[3] / 64;
        bits.write(2 + index / 128, 5), bits.write(index % 128, 7);
        count(stats, CxFamily::Vr8Group2);
    } else if (all_multiple(v, 32)) {
        bits.write(28 + v[0] / 128, 5), bits.write((v[0] / 32) % 4, 2);
        for (int i = 1; i < 4; ++i)
            bits.write(v[i] / 32, 3);
        count(stats, CxFamily::Vr8Group28);
    } else if (all_multiple(v, 16)) {
        bits.write(8 + v[0] / 32, 5), bits.write((v[0] / 16) % 2, 1);
        for (int i = 1; i < 4; ++i)
            bits.write(v[i] / 16, 4);
        count(stats, CxFamily::Vr8Group8);
    } else if (all_table2(v)) {
        const unsigned first = table2_index(v[0]);
        bits.write(16 + first / 4, 5), bits.write(first % 4, 2);
        for (int i = 1; i < 4; ++i)
            bits.write(table2_index(v[i]), 5);
        count(stats, CxFamily::Vr8Group16);
    } else if (all_multiple(v, 8)) {
        bits.write(24 + v[0] / 128, 5), bits.write((v[0] / 8) % 16, 4);
        for (int i = 1; i < 4; ++i)
            bits.write(v[i] / 8, 5);
        count(stats, CxFamily::Vr8Group24);
    } else if (all_multiple(v, 4)) {
        bits.write(4 + v[0] / 64, 5), bits.write((v[0] / 4) % 16, 4);
        for (int i = 1; i < 4; ++i)
            bits.write(v[i] / 4, 6);
        count(stats, CxFamily::Vr8Group4);
    } else if (all_multiple(v, 2)) {
        bits.write(30 + v[0] / 128, 5), bits.write((v[0] / 2) % 64, 6);
        for (int i = 1; i < 4; ++i)
            bits.write(v[i] / 2, 7);
        count(stats, CxFamily::Vr8Group30);
    } else {
        return false;
    }
    return true;
}

// The number is carried by the width: the value 1 is written zeros + 1 bits wide, so 0 takes one
// bit and 3 takes four.
void write_unary(Vr8BitWriter& bits, unsigned zeros)
{
    bits.write(1, zeros + 1);
}

class LiteralCoder {
public:
    LiteralCoder(const std::uint8_t* values, std::size_t count, Vr8BitWriter& bits, CxEncodeStats* stats)
        : v_(values), n_(count), bits_(bits), stats_(stats)
    {
    }

    // Codes all values; returns true when a final group ended the section.
    bool code_all()
    {
        while (pos_ < n_) {
            const std::size_t rest = n_ - pos_;
            const std::size_t zeros = zero_run();
            if (zeros == rest && rest <= 24) {
                // Group 26 with at least rest zeros ends the section.
                const unsigned k = rest <= 8 ? 0 : static_cast<unsigned>((rest + 3) / 4 - 2);
                // The group covers 4 * (k + 2) zeros, rounded up: a rest of 9 gives k = 1 and 12
                // zeros, a rest of 24 gives k = 4.
                bits_.write(26, 5), write_unary(bits_, k);
                count(stats_, CxFamily::Vr8Group26Final);
                return true;
            }
            // Taken in whole fours, at most 24 zeros per group. Of 30 zeros before another value,
            // 24 go here and the 6 left over are too few for this form.
            if (zeros >= 8) {
                const std::size_t k = std::min<std::size_t>(4, zeros / 4 - 2);
                bits_.write(26, 5), write_unary(bits_, static_cast<unsigned>(k));
                count(stats_, CxFamily::Vr8Group26);
                pos_ += 4 * (k + 2);
                continue;
            }
            // A last group with fewer than four values is padded with zeros. pos_ may then pass
            // n_, which only ends the loop.
            unsigned group[4];
            for (std::size_t i = 0; i < 4; ++i)
                group[i] = pos_ + i < n_ ? v_[pos_ + i] : 0;
            if (write_coded_group(bits_, group, stats_)) {
                pos_ += 4;
                continue;
            }
            if (write_stored())
                return true;
        }
        return false;
    }

private:
    std::size_t zero_run() const
    {
        std::size_t i = pos_;
        while (i < n_ && v_[i] == 0)
            ++i;
        return i - pos_;
    }

    bool needs_stored(std::size_t at) const
    {
        for (std::size_t i = at; i < at + 4 && i < n_; ++i)
            if (v_[i] & 1)
                return true;
        return false;
    }

    // Stored groups for the run of four-value groups that hold an odd value;
    // returns true when the last stored group ended the section.
    bool write_stored()
    {
        // write_coded_group has just refused the group at pos_, so it holds an odd value and
        // groups is at least 1; groups - 1 further down relies on that.
        std::size_t groups = 0;
        while (pos_ + 4 * groups < n_ && needs_stored(pos_ + 4 * groups))
            ++groups;
        const std::size_t rest = n_ - pos_;
        if (rest <= 4 * groups && rest <= 24) {
            const std::size_t k = (rest + 3) / 4 - 1;  // 4k < rest <= 4(k + 1)
            bits_.write(0, 5), write_unary(bits_, static_cast<unsigned>(k));
            copy(rest);
            count(stats_, CxFamily::Vr8Group0Final);
            return true;
        }
        // A partial last group cannot go into a non-final form. With 25 values left in 7 odd
        // groups, 6 whole groups go out here and the last value is coded in the next round.
        groups = std::min(groups, rest / 4);
        if (groups >= 7) {
            const std::size_t n = std::min<std::size_t>(groups, 63);
            bits_.write(1, 5), bits_.write(static_cast<unsigned>(n), 6);
            copy(4 * n);
            count(stats_, CxFamily::Vr8Group1);
        } else {
            // With one to six groups the unary part is at most six bits wide and holds a 1, so it
            // stays distinct from the end code, which is 0 followed by six zero bits.
            bits_.write(0, 5), write_unary(bits_, static_cast<unsigned>(groups - 1));
            copy(4 * groups);
            count(stats_, CxFamily::Vr8Group0Stored);
        }
        return false;
    }

    void copy(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            bits_.write(v_[pos_ + i], 8);
        pos_ += n;
    }

    const std::uint8_t* v_;
    std::size_t n_;
    Vr8BitWriter& bits_;
    CxEncodeStats* stats_;
    std::size_t pos_ = 0;
};

}  // namespace

int vr8_encode_literals(const CxCtx& ctx, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                         CxEncodeStats* stats)
{
    if (bytes.empty() || bytes.size() > kPieceScratchSize)
        return code(Msg::BadData);
    const std::size_t start = out.size();
    // Adjacent values are combined by XOR, so equal neighbours give 0, and values that differ only
    // in high bits give the multiples the group codes want: 0x50 after 0x40 gives 16. The first
    // value has no predecessor and is written as it is.
    std::uint8_t diff[kPieceScratchSize];
    const std::size_t n = bytes.size();
    unsigned previous = ctx.value_of_byte[bytes[0]];
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned x = ctx.value_of_byte[bytes[k]];
        diff[k - 1] = static_cast<std::uint8_t>(x ^ previous);
        previous = x;
    }
    Vr8BitWriter bits(out);
    bits.write(0, 3);
    bits.write(ctx.value_of_byte[bytes[0]], 8);
    bits.write(bytes[n - 1], 8);  // check byte: the last literal byte
    LiteralCoder coder(diff, n - 1, bits, stats);
    if (!coder.code_all()) {
        bits.write(0, 5), bits.write(0, 6);  // end code
        count(stats, CxFamily::Vr8GroupEnd);
    }
    bits.flush();
    // Bits past the end of the section read as 0: trailing zero bytes can go.
    while (out.size() > start && out.back() == 0)
        out.pop_back();
    return 0;
}

int vr8_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats)
{
    RunPlan plan;
    std::size_t min_fill = std::max<std::size_t>(options.vr8_min_fill, kMinFill);
    if (bytes.size() > kPieceScratchSize)
        return code(Msg::BadData);  // the decoder holds at most this much per piece
    // Once min_fill is above kMaxFillRun every byte is literal and runs are cut only at 2132
    // bytes, so raising it ends at the smallest possible count.
    while (!plan_runs(bytes, min_fill, plan))
        ++min_fill;  // fewer, longer fills until the runs fit the limit
    Vr8BitWriter bits(out);
    bits.write(1, 1);
    bits.write(0, 3);
    for (unsigned i = 0; i < plan.count; ++i)
        write_run(bits, plan.run[i], stats);
    // Ends the run list. The flush must come before the literals are added, because both the bit
    // writer and the code below append to out.
    bits.write(15, 4);
    bits.flush();
    const std::span<const std::uint8_t> literal(plan.literal, plan.literals);
    if (plan.literals < kStoredLiteralLimit) {
        out.insert(out.end(), literal.begin(), literal.end());
        count(stats, CxFamily::Vr8SectionStored);
    } else {
        count(stats, CxFamily::Vr8SectionCoded);
        return vr8_encode_literals(ctx, literal, out, stats);
    }
    return 0;
}

int vr8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats)
{
    return encode_record_block(ctx, records, options, out, stats, HeaderForm::Bytes);
}
