/*
 * Decodes one ADC section, a bit stream of literals, phrases and matches, into the caller's
 * buffer. adc_decode_stream checks the context and builds a StreamDecoder, whose constructor
 * resets the per-section tables; run() then takes item after item until an end code or an error.
 * Literal runs and phrases feed the ring that later phrases index, while matches announce
 * repetitions that are replayed, ahead of any new item, once the output reaches them. Rank table,
 * group sizes, code balance and period adapt to the items decoded, so the order of reads and
 * updates is part of the format.
 */
#include "methods/adc_stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "methods/adc_context.h"
#include "methods/method_decoders.h"
#include "support/codes.h"

namespace {

using namespace adc;

enum class Step { Continue, End, Error };

// The decoding steps are inlined into one loop. The decoder object then
// stays local to that loop, so the compiler knows that bytes written to the
// output cannot change its state and keeps the bit reader and positions in
// registers instead of reloading them after every output byte.
#define ZOLT_DECODER_STEP [[gnu::always_inline]] inline

// The decoder's per-call state. It lives on the stack so that the hot
// fields stay in registers; the context holds the arrays.
class StreamDecoder {
public:
    StreamDecoder(AdcCtx& ctx, const std::uint8_t* input, std::uint32_t inputLength,
                  std::uint8_t* output, std::uint32_t capacity)
        : ctx_(ctx), out_(output), capacity_(std::min(capacity, kMaxSectionOutput))
    {
        bits_.start(input, inputLength);
        std::memcpy(ctx_.rankTable, ctx_.initialRanking, sizeof ctx_.rankTable);
        std::memset(ctx_.pendingEnd, 0, sizeof ctx_.pendingEnd);
        std::memset(ctx_.pendingDistance, 0, sizeof ctx_.pendingDistance);
        std::memset(ctx_.pendingLength, 0, sizeof ctx_.pendingLength);
        // Size and width go together: a group's selector values shifted left by its width give its
        // size, 4 << 2 = 16 for group 0 and 1 << 4 = 16 for group 7. Growth must change both.
        for (int g = 0; g < 8; ++g) {
            ctx_.groups.size[g] = kInitialGroupSize;
            ctx_.groups.width[g] = ctx_.initialGroupWidth[g];
        }
        update_group_layout();
    }

    Step run();
    std::uint32_t produced() const { return pos_; }
    std::uint32_t head() const { return head_; }
    std::uint32_t used() const { return bits_.finish(); }
    const MsbBitReader& bits() const { return bits_; }

private:
    bool covered(std::uint32_t p) const { return p < ctx_.pendingEnd[p & kPendingMask]; }
    [[gnu::always_inline]] std::uint32_t read(int n) { return bits_.read(n); }
    [[gnu::always_inline]] bool bit() { return bits_.read(1) != 0; }

    // The groups' first indexes, and what each selector value of the normal
    // layout stands for, after a group has grown.
    void update_group_layout()
    {
        AdcGroupLayout& groups = ctx_.groups;
        std::uint32_t sum = 0;
        for (int g = 0; g < 8; ++g) {
            groups.base[g] = sum;
            sum += groups.size[g];
        }
        for (std::uint32_t s = 0; s < 16; ++s) {
            const std::uint32_t group = kSelectorGroup[s];
            const std::uint32_t width = groups.width[group];
            // At the start of a section selector 5 is the second value of group 1: 16 + (1 << 2) =
            // 20 with 2 more bits, so indexes 20 to 23.
            groups.selector[s] = {groups.base[group] + ((s - kGroupFirstSelector[group]) << width), width};
        }
    }

    void copy_from(std::uint32_t source, std::uint32_t count);
    bool copy_back(std::uint32_t distance, std::uint32_t count);
    void announce(std::uint64_t start, std::int64_t length, std::uint32_t distance);
    bool replay(std::uint32_t slot);
    bool predicted_byte();
    bool match();
    Step literal_run();
    bool emit_literal(std::uint32_t rank, std::uint32_t length);
    void record_run(std::uint32_t runStart, std::uint32_t runEnd);
    std::int32_t read_adjust();
    Step phrase(std::int32_t adjust);
    std::uint32_t phrase_index(std::int32_t adjust, std::uint32_t selector);
    bool run_completion(const AdcPhrase& entry);

    AdcCtx& ctx_;
    MsbBitReader bits_;
    std::uint8_t* out_;
    std::uint32_t capacity_;
    std::uint32_t pos_ = 0;          // next byte to write
    std::uint32_t head_ = 1;         // next ring entry, counted mod 16384
    std::uint64_t horizon_ = 0;      // farthest end of any announcement
    std::uint32_t period_ = 1;
    std::uint64_t nextStart_ = 0;
    bool predict_ = false;
    // True after a literal run ended by its own code: no second run can follow, so run() reads
    // shorter codes.
    bool afterRun_ = false;
    bool escape_ = false;
    // Adjusted phrases minus literal runs so far; whether it is above 0 decides which of them gets
    // the shorter code.
    int balance_ = 0;
    std::uint32_t wideCount_ = 0;
    bool narrow_ = false;
    std::uint32_t literalCount_ = 0;
    std::uint32_t growGroup_ = 1;
};

// Copies count bytes (that fit the room) from the output at source < pos_
// to pos_, as if byte by byte: an overlapping source repeats itself. Most
// sources lie far back; from 16 bytes back the copy goes in 16-byte pieces
// where the room allows, rewriting up to 15 bytes behind it that come later.
ZOLT_DECODER_STEP void StreamDecoder::copy_from(std::uint32_t source, std::uint32_t count)
{
    constexpr std::uint32_t kPiece = 16;
    std::uint8_t* to = out_ + pos_;
    const std::uint8_t* from = out_ + source;
    // At 16 or more bytes back the two ranges of each memcpy are disjoint, and later pieces may
    // read what earlier ones wrote. The spare room absorbs the overshoot: a count of 20 writes 32
    // bytes.
    if (pos_ - source >= kPiece && capacity_ - pos_ - count >= kPiece) [[likely]] {
        std::uint32_t done = 0;
        do {
            std::memcpy(to + done, from + done, kPiece);
            done += kPiece;
        } while (done < count);
    } else {
        copy_forward(to, from, count);
    }
    pos_ += count;
}

// Copies count bytes from distance back.
ZOLT_DECODER_STEP bool StreamDecoder::copy_back(std::uint32_t distance, std::uint32_t count)
{
    if (distance == 0 || distance > pos_ || count > capacity_ - pos_)
        return false;
    copy_from(pos_ - distance, count);
    return true;
}

ZOLT_DECODER_STEP void StreamDecoder::announce(std::uint64_t start, std::int64_t length, std::uint32_t distance)
{
    afterRun_ = false;
    // length is signed because a replay may shrink a repetition to nothing or below. Its end can
    // still raise the horizon, on which read_adjust() depends, so this comes before the early
    // return.
    const std::int64_t signedEnd = std::int64_t(start) + length;
    if (signedEnd > 0)
        horizon_ = std::max(horizon_, std::uint64_t(signedEnd));
    if (length <= 0)
        return;  // marks no position
    const std::uint64_t end = std::uint64_t(signedEnd);
    // Positions beyond the largest section are never reached.
    const std::uint32_t storedEnd = std::uint32_t(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
    const std::uint64_t marked = std::min<std::uint64_t>(std::uint64_t(length), kMarkedPositions);
    // At most 132 positions are marked, but each holds the full end, so a replay entered at one of
    // them runs to the end.
    for (std::uint64_t q = start; q < start + marked && q <= kMaxSectionOutput; ++q) {
        const std::uint32_t slot = std::uint32_t(q) & kPendingMask;
        ctx_.pendingEnd[slot] = storedEnd;
        ctx_.pendingDistance[slot] = distance;
        ctx_.pendingLength[slot] = std::int32_t(std::min<std::int64_t>(length, 0x7FFFFFFF));
    }
}

// Replays the announced repetition covering the current position and
// decides whether it is announced again one distance later.
ZOLT_DECODER_STEP bool StreamDecoder::replay(std::uint32_t slot)
{
    afterRun_ = false;
    bits_.refill();  // a replay with its predicted byte takes at most 26 bits
    const std::uint32_t distance = ctx_.pendingDistance[slot];
    const std::int64_t length = ctx_.pendingLength[slot];
    if (!copy_back(distance, ctx_.pendingEnd[slot] - pos_))
        return false;
    // The copy may have covered only the tail, yet this is the old start plus one distance: start
    // 140, length 5 and distance 40 give 145 + 40 - 5 = 180.
    nextStart_ = std::uint64_t(std::int64_t(pos_) + distance - length);
    // 1 announces the same length again, 00 drops the repetition, and 01 changes its length but
    // not its start: a sign bit, then a delta of 1, 2 to 5, 6 to 37 or 38 to 1061.
    if (bit()) {
        announce(nextStart_, length, distance);
    } else if (bit()) {
        const bool negative = bit();
        std::int64_t delta = 1;
        if (bit()) {
            const std::uint32_t w = read(3);
            if (w < 4)
                delta = w + 2;
            else if (w < 6)
                delta = (w % 2) * 16 + read(4) + 6;
            else
                delta = (w % 2) * 512 + read(9) + 38;
        }
        announce(nextStart_, length + (negative ? -delta : delta), distance);
    }
    return predicted_byte();
}

// After a match or replay: the byte just before an announced repetition is
// coded relative to the byte one distance back.
ZOLT_DECODER_STEP bool StreamDecoder::predicted_byte()
{
    predict_ = true;
    const std::uint32_t p = pos_;
    if (covered(p))
        return true;
    const std::uint32_t slot = (p + 1) & kPendingMask;
    if (ctx_.pendingEnd[slot] <= p)
        return true;
    const std::uint32_t distance = ctx_.pendingDistance[slot];
    if (distance == 0 || distance > p || p >= capacity_)
        return false;
    const std::uint8_t base = out_[p - distance];
    std::uint8_t value;
    // With base 0xC1, code 0 gives 0xC2, code 10 followed by 0101 gives 0xC5, and code 11 brings a
    // whole byte.
    if (!bit())
        value = std::uint8_t(base + 1);
    else if (!bit())
        value = std::uint8_t((base & 0xF0) | read(4));
    else
        value = std::uint8_t(read(8));
    out_[pos_++] = value;
    return true;
}

ZOLT_DECODER_STEP bool StreamDecoder::match()
{
    std::uint32_t distance;
    if (!bit()) {
        distance = period_;
    } else {
        if (!bit())
            return false;  // reserved code
        predict_ = false;
        distance = read(10);
    }
    const std::uint32_t k = read(4);
    std::uint32_t length;
    // The codes cover 1 to 8, 9 to 16, 17 to 48 and 49 to 1072 without gaps. Length 1 overrides
    // the distance chosen above with 2.
    if (k < 8) {
        length = k + 1;
        if (length == 1) {
            distance = 2;
            predict_ = false;
        }
    } else if (k < 12) {
        length = 9 + (k % 4) * 2 + read(1);
    } else if (k < 14) {
        length = 17 + (k % 2) * 16 + read(4);
    } else {
        length = 49 + (k % 2) * 512 + read(9);
    }
    period_ = updated_period(period_, distance);
    // If predict_ is still set, distance equals period_. A 0 bit then puts one byte, derived from
    // the byte a period back, ahead of the match.
    if (predict_) {
        predict_ = false;
        if (!bit()) {
            if (period_ > pos_ || pos_ >= capacity_)
                return false;
            const std::uint8_t base = out_[pos_ - period_];
            out_[pos_] = !bit() ? std::uint8_t(base + 1) : std::uint8_t((base & 0xF0) | read(4));
            ++pos_;
        }
    }
    // Must be computed before the copy moves pos_. With pos_ 100, distance 3 and length 9 the
    // repetition spans 103 to 111; the copy stops at 109, inside it, so run() replays the last 3
    // bytes at once.
    nextStart_ = std::uint64_t(pos_) + distance;
    announce(nextStart_, length, distance);
    if (!copy_back(distance, length))
        return false;
    return predicted_byte();
}

ZOLT_DECODER_STEP void StreamDecoder::record_run(std::uint32_t runStart, std::uint32_t runEnd)
{
    // Each literal forms a two-byte phrase with its successor; for the last one, that byte comes
    // from the item that follows.
    for (std::uint32_t at = runStart; at < runEnd; ++at) {
        ctx_.phraseRing[head_ & kRingMask] = AdcPhrase{std::uint16_t(at), 2};
        ++head_;
    }
    predict_ = false;
}

ZOLT_DECODER_STEP bool StreamDecoder::emit_literal(std::uint32_t rank, std::uint32_t length)
{
    if (pos_ >= capacity_)
        return false;
    // The byte is fetched before its promotion. Below the literal limit, rank 40 moves up 20 to
    // rank 20, while ranks 16 to 23 go straight to rank 0.
    out_[pos_++] = ctx_.rankTable[255 - rank];
    const std::uint32_t step = promotion_step(rank, length, literalCount_);
    if (step != 0)
        promote_literal(ctx_.rankTable, rank, step);
    literalCount_ = next_literal_count(literalCount_);
    return true;
}

ZOLT_DECODER_STEP Step StreamDecoder::literal_run()
{
    const std::uint32_t runStart = pos_;
    std::uint32_t rank;
    const std::uint32_t v = read(5);
    // The narrow layout codes ranks 0 to 15 in five bits and needs up to 11 for others; the wide
    // one takes six bits for ranks 0 to 31 and at most ten. A rank of 96 or more in the narrow
    // layout switches the rest of the run to wide.
    if (wideCount_ < kWideLimit) {
        narrow_ = true;
        if (v >= 16) {
            rank = v % 16;
        } else if (v >= 8) {
            rank = 2 * v + read(1);
        } else if (v >= 4) {
            rank = 8 * v + read(3);
        } else if (v == 2) {
            rank = 64 + read(5);
        } else {
            rank = v == 3 ? 96 + read(5) : (v + 2) * 64 + read(6);
            narrow_ = false;
            ++wideCount_;
        }
    } else {
        narrow_ = false;
        if (v >= 16)
            rank = (v % 16) * 2 + read(1);
        else if (v >= 8)
            rank = 4 * v + read(2);
        else if (v >= 4)
            rank = 16 * v + read(4);
        else
            rank = (v + 4) * 32 + read(5);
    }
    std::uint32_t length = 1;
    for (;;) {
        bits_.refill();  // the end bit and the next literal take at most 14 bits
        if (!emit_literal(rank, length))
            return Step::Error;
        if (covered(pos_)) {
            // The run ran into an announced repetition: it ends here and its
            // last ring entry is dropped again.
            const std::uint32_t slot = pos_ & kPendingMask;
            period_ = updated_period(period_, ctx_.pendingDistance[slot]);
            record_run(runStart, pos_);
            --head_;
            return replay(slot) ? Step::Continue : Step::Error;
        }
        // After one to five literals a 1 bit ends the run; from six on there is no such bit, and a
        // code of zeros ends it.
        if (length < 6 && bit())
            break;
        // Next literal.
        if (narrow_) {
            const std::uint32_t u = read(5);
            if (u >= 16) {
                rank = u % 16;
            } else if (u >= 8) {
                rank = 2 * u + read(1);
            } else if (u >= 4) {
                rank = 8 * u + read(3);
            } else if (u == 2) {
                rank = 64 + read(5);
            } else if (u == 3) {
                rank = 96 + read(5);
                ++wideCount_;
                narrow_ = false;
            } else if (u == 1) {
                // Up to length 4, u = 0 and u = 1 share ranks 128 to 255. From length 5 on, u = 1
                // spans them all with a seventh bit, and from 6 on u = 0 ends the run.
                ++wideCount_;
                narrow_ = false;
                rank = length < 5 ? 192 + read(6) : 128 + read(7);
            } else if (length < 5) {
                ++wideCount_;
                narrow_ = false;
                rank = 128 + read(6);
            } else if (length == 5) {
                return Step::Error;
            } else {
                break;
            }
        } else {
            const std::uint32_t u = read(6);
            if (u >= 32) {
                rank = u % 32;
            } else if (u >= 16) {
                rank = 2 * u + read(1);
            } else if (u >= 8) {
                rank = 8 * u + read(3);
            } else if (u >= 4) {
                rank = length < 5 ? (u + 8) * 16 + read(4) : 32 * u + read(5);
            } else if (length < 5) {
                rank = (u + 8) * 16 + read(4);
            } else if (u < 2 && length == 5) {
                return Step::Error;
            } else {
                // The wide end code is four bits long, so two of the six bits read belong to the
                // next item.
                bits_.unread2();
                break;
            }
        }
        ++length;
    }
    afterRun_ = true;
    record_run(runStart, pos_);
    return Step::Continue;
}

ZOLT_DECODER_STEP std::int32_t StreamDecoder::read_adjust()
{
    std::int32_t adjust;
    // The ranges join up: 2 to 3, 4 to 7, 8 to 15, 16 to 47, 48 to 175, then 176 and up. run() has
    // separate codes for 0 and 1.
    const std::uint32_t v = read(2);
    if (v < 2) {
        adjust = std::int32_t(v + 2);
    } else if (v == 2) {
        adjust = std::int32_t(read(2) + 4);
    } else {
        const std::uint32_t w = read(4);
        if (w < 8)
            adjust = std::int32_t(w + 8);
        else if (w < 12)
            adjust = std::int32_t((w % 4) * 8 + read(3) + 16);
        else if (w < 14)
            adjust = std::int32_t((w % 2) * 64 + read(6) + 48);
        else
            adjust = std::int32_t((w % 2) * 32768 + read(15) + 176);
    }
    // Below the horizon the lowest value becomes -1, which asks for a run completion, and the
    // others move down by one, so 3 means 2.
    if (pos_ < horizon_)
        adjust = adjust == 2 ? -1 : adjust - 1;
    return adjust;
}

ZOLT_DECODER_STEP std::uint32_t StreamDecoder::phrase_index(std::int32_t adjust, std::uint32_t s)
{
    const AdcGroupLayout& groups = ctx_.groups;
    const int w0 = int(groups.width[0]);
    const int w7 = int(groups.width[7]);
    // The first phrase after an escape has its own layout. With adjust 0 the lower selectors span
    // 8 << w0 indexes from 0, so another escape can follow, and the upper ones span group 7; with
    // other adjusts all sixteen share group 7. w7 starts at 4 and only grows, so neither width
    // goes negative.
    if (escape_) {
        escape_ = false;
        if (adjust == 0) {
            if (s < 8)
                return (s << w0) + bits_.read_width(w0);
            return groups.base[7] + ((s % 8) << (w7 - 3)) + bits_.read_width(w7 - 3);
        }
        return groups.base[7] + (s << (w7 - 4)) + bits_.read_width(w7 - 4);
    }
    const AdcSelectorCode code = groups.selector[s];
    return code.start + bits_.read(int(code.width));
}

ZOLT_DECODER_STEP bool StreamDecoder::run_completion(const AdcPhrase& entry)
{
    RunCompletion plan;
    // Planned before anything is written, as the scans read the output so far. With N1000000
    // written, period 8 and the phrase {0, 2}, it copies N1 and then fills six 0 characters, up to
    // where the run ended one period back.
    if (!plan_run_completion(out_, pos_, entry.offset, entry.length, period_, plan))
        return false;
    if (std::uint64_t(plan.copyLength) + plan.fillLength > capacity_ - pos_)
        return false;
    copy_from(entry.offset, plan.copyLength);
    std::memset(out_ + pos_, plan.fillByte, plan.fillLength);
    pos_ += plan.fillLength;
    return true;
}

ZOLT_DECODER_STEP Step StreamDecoder::phrase(std::int32_t adjust)
{
    predict_ = false;
    const std::uint32_t index = phrase_index(adjust, read(4));
    // Index 0 names no phrase: with adjust 0 it is the escape, with another adjust the end of the
    // section.
    if (index == 0) {
        if (adjust != 0)
            return Step::End;
        // Escape: the next group grows and the next index uses the escape layout.
        const std::uint32_t g = growGroup_;
        if (ctx_.groups.size[g] > 0x7FFF)
            return Step::Error;
        ctx_.groups.size[g] *= 2;
        ctx_.groups.width[g] += 1;
        growGroup_ = kNextGroup[g];
        update_group_layout();
        // afterRun_ stays as it was, since an escape writes no output and the next item's codes
        // still depend on the item before it.
        escape_ = true;
        return Step::Continue;
    }
    if (index >= kRingSize)
        return Step::Error;
    afterRun_ = false;
    const std::uint32_t slot = (head_ - index) & kRingMask;
    const AdcPhrase entry = ctx_.phraseRing[slot];
    if (adjust < 0)
        return run_completion(entry) ? Step::Continue : Step::Error;
    const std::uint32_t first = pos_;
    std::uint32_t n = entry.length + std::uint32_t(adjust);
    // Ring entries hold offsets only, so one from an earlier section names bytes of the current
    // output and may start past what is written.
    if (entry.offset >= pos_ || n > capacity_ - pos_)
        return Step::Error;
    copy_from(entry.offset, n);  // the phrase may run into the bytes it writes
    // An unadjusted phrase is recorded one byte longer than copied, to take in the byte the next
    // item writes. When a replay will write that byte, nothing is recorded.
    if (adjust == 0) {
        if (covered(pos_))
            return Step::Continue;
        ++n;
    }
    // The old phrase moves to the head and the new one takes its slot. With head_ 10 and index 4,
    // the old entry goes from slot 6 to 10; afterwards it has index 1 and the new one index 5.
    if (n < first) {
        ctx_.phraseRing[head_ & kRingMask] = entry;
        ctx_.phraseRing[slot] = AdcPhrase{std::uint16_t(first), std::uint16_t(n)};
        ++head_;
    }
    return Step::Continue;
}

ZOLT_DECODER_STEP Step StreamDecoder::run()
{
    if (capacity_ == 0)
        return Step::Error;
    out_[0] = std::uint8_t(read(8));
    pos_ = 1;
    ctx_.phraseRing[head_ & kRingMask] = AdcPhrase{0, 2};
    head_ = 2;
    for (;;) {
        if (bits_.overrun())
            return Step::Error;
        bits_.refill();  // any item but a literal run or a replay takes at most 46 bits
        // A replay can end where another repetition applies, hence the loop. Each pass writes at
        // least one byte, so capacity_ bounds it.
        while (covered(pos_)) {
            const std::uint32_t slot = pos_ & kPendingMask;
            period_ = updated_period(period_, ctx_.pendingDistance[slot]);
            if (!replay(slot))
                return Step::Error;
        }
        Step step;
        // 0 is a phrase as recorded; 10 and 110 are a literal run and an adjusted phrase, ordered
        // by balance_; 1110 is a match and 1111 a phrase one byte longer. After a run, 10, 110 and
        // 111 stand for adjusted phrase, match and longer phrase.
        if (!bit()) {
            step = phrase(0);
        } else if (afterRun_) {
            if (!bit()) {
                const std::int32_t adjust = read_adjust();
                step = phrase(adjust);
                ++balance_;
            } else if (!bit()) {
                step = match() ? Step::Continue : Step::Error;
            } else {
                step = phrase(1);
            }
        } else if (!bit()) {
            if (balance_ <= 0) {
                --balance_;
                step = literal_run();
            } else {
                const std::int32_t adjust = read_adjust();
                step = phrase(adjust);
                ++balance_;
            }
        } else if (!bit()) {
            if (balance_ <= 0) {
                const std::int32_t adjust = read_adjust();
                step = phrase(adjust);
                ++balance_;
            } else {
                --balance_;
                step = literal_run();
            }
        } else if (!bit()) {
            step = match() ? Step::Continue : Step::Error;
        } else {
            step = phrase(1);
        }
        if (step != Step::Continue)
            return step;
    }
}

}  // namespace

int adc_decode_stream(AdcCtx* ctx, const std::uint8_t* input, std::uint32_t inputLength,
                      std::uint8_t* output, std::uint32_t outputCapacity,
                      std::uint32_t* used, std::uint32_t* produced)
{
    if (!adc_ctx_valid(ctx))
        return zc::kBadHandle;
    StreamDecoder decoder(*ctx, input, inputLength, output, outputCapacity);
    const Step step = decoder.run();
    // The entries up to the head are written (AdcCtx::blockRingEnd). Only
    // the head is kept here: more code after the decoding loop makes the
    // compiler treat the loop worse.
    ctx->blockRingEnd = std::max(ctx->blockRingEnd, std::min(decoder.head(), kRingSize + 1));
    ctx->reader = decoder.bits();
    *produced = decoder.produced();
    *used = decoder.used();
    if (step == Step::Error && ctx->blocksApart)
        return kNeedsEarlierBlocks;  // it may have named an entry the block did not write
    // run() tests for overrun only ahead of an item, so the last item's reads are checked here. By
    // now used and produced are set, even when the result is an error.
    if (step != Step::End || decoder.bits().overrun() || *used > inputLength)
        return static_cast<int>(Msg::BadData);
    return 0;
}
