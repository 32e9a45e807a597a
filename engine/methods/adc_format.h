// Fixed values of the ADC stream and block code, shared by the decoder and
// the encoder so that both sides follow one set of rules.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/byte_words.h"
#include "support/codes.h"
#include "support/copy_forward.h"

namespace adc {

constexpr std::uint32_t kRingSize = 16384;         // phrase ring entries
constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr std::uint32_t kPendingSize = 1024;       // announced repetitions, by offset
constexpr std::uint32_t kPendingMask = kPendingSize - 1;
constexpr std::uint32_t kMarkedPositions = 132;    // positions an announcement marks
constexpr std::uint32_t kLiteralCountLimit = 2048;
constexpr std::uint32_t kWideLimit = 17;           // expensive first literals before the wide layout
constexpr std::uint32_t kMaxSectionOutput = 65536; // ring offsets are 16-bit

constexpr std::uint32_t kMaxRecords = 4096;        // 16384-byte length table / 4
constexpr std::uint32_t kLengthTableBytes = 16384;
constexpr std::uint32_t kDataAreaBytes = 65536;
constexpr std::uint32_t kWorkAreaBytes = kLengthTableBytes + kDataAreaBytes;

constexpr std::uint8_t kSeparator = 0xEE;          // record separator of forms 0x50/0x60
constexpr std::uint8_t kDitto = 0xAA;              // "same as the previous record"

// Record transform bits of the first length word's top byte.
constexpr std::uint8_t kFormMask = 0x70;
constexpr std::uint8_t kFormLinesLf = 0x10;
constexpr std::uint8_t kFormLinesEbcdic = 0x20;
constexpr std::uint8_t kFormSeparatorFirst = 0x50;
constexpr std::uint8_t kFormSeparatorLast = 0x60;
constexpr std::uint8_t kDittoFlag = 0x80;
constexpr std::uint8_t kFieldMask = 0x0C;
constexpr std::uint8_t kFieldOne = 0x04;

// Entry g: the phrase index group that grows after group g.
inline constexpr std::uint8_t kNextGroup[8] = {3, 0, 7, 2, 1, 4, 5, 6};
// Extra bits of each index group at the start of a section; every group
// starts with 16 indexes.
inline constexpr std::uint16_t kInitialGroupWidth[8] = {2, 2, 3, 3, 4, 4, 4, 4};
constexpr std::uint32_t kInitialGroupSize = 16;
// Selector values of each group in the normal layout.
inline constexpr std::uint8_t kGroupValues[8] = {4, 4, 2, 2, 1, 1, 1, 1};
inline constexpr std::uint8_t kGroupFirstSelector[8] = {0, 4, 8, 10, 12, 13, 14, 15};
// The group of each selector value in the normal layout.
inline constexpr std::uint8_t kSelectorGroup[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 5, 6, 7};
constexpr bool selector_groups_agree()
{
    for (int g = 0; g < 8; ++g)
        for (int v = 0; v < kGroupValues[g]; ++v)
            if (kSelectorGroup[kGroupFirstSelector[g] + v] != g)
                return false;
    return true;
}
static_assert(selector_groups_agree());

// Initial literal ranking: the byte of rank r is at index 255 - r.
inline constexpr std::uint8_t kInitialRanking[256] = {
    0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xAA, 0xAB, 0xAC, 0xAD,
    0xAE, 0xAF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
    0xB9, 0xBA, 0xBE, 0xBF, 0xA1, 0xE1, 0xFA, 0xFC, 0x9E, 0x9B, 0x9A, 0x8E, 0x8B, 0x8A, 0x3E, 0x3B,
    0x3A, 0x2E, 0x2B, 0x2A, 0x1E, 0x1B, 0x1A, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x0E, 0x0B, 0x0A, 0x79,
    0x78, 0x77, 0x76, 0x75, 0x74, 0x73, 0x72, 0x71, 0x69, 0x68, 0x67, 0x66, 0x65, 0x64, 0x63, 0x62,
    0x59, 0x58, 0x57, 0x56, 0x55, 0x54, 0x53, 0x52, 0x51, 0x49, 0x48, 0x47, 0x46, 0x45, 0x44, 0x43,
    0x42, 0x41, 0x39, 0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x29, 0x28, 0x27, 0x26, 0x25,
    0x24, 0x23, 0x22, 0x21, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x19, 0x12, 0x11, 0x9F, 0x9D, 0x9C,
    0x8F, 0x8D, 0x8C, 0x3F, 0x3D, 0x3C, 0x2F, 0x2D, 0x2C, 0x1F, 0x1D, 0x1C, 0x90, 0x80, 0x70, 0x30,
    0x20, 0x10, 0x0F, 0x0D, 0x0C, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0xFF, 0x03, 0x02, 0x01, 0x00,
    0xFE, 0xFD, 0xFB, 0xBD, 0x4C, 0x5C, 0x6D, 0x7D, 0x4F, 0x5F, 0x5E, 0x6E, 0xBC, 0xBB, 0x6A, 0x4A,
    0x7A, 0x5A, 0x7B, 0x5B, 0x7C, 0x6C, 0x7F, 0x6F, 0x7E, 0x4E, 0x5D, 0x4D, 0x61, 0x50, 0x98, 0xA8,
    0xA7, 0x91, 0x97, 0x92, 0x86, 0x82, 0xA5, 0x94, 0xA9, 0xA6, 0xA4, 0x96, 0x93, 0x88, 0x87, 0x84,
    0x83, 0x81, 0xA3, 0xA2, 0x99, 0x95, 0x89, 0x85, 0xD8, 0xE8, 0xE7, 0xD1, 0xD7, 0xD2, 0xD4, 0xE9,
    0xE6, 0xE5, 0xD3, 0xC8, 0xC7, 0xD6, 0xE4, 0xE3, 0xE2, 0xD9, 0xD5, 0xC9, 0xC2, 0xC1, 0xC6, 0xC3,
    0xC4, 0xC5, 0x6B, 0x4B, 0x60, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF9, 0xF3, 0xF2, 0xF1, 0xF0, 0x40,
};

// Rule P: a copy distance becomes the record period when it is long or
// longer than the current period.
inline std::uint32_t updated_period(std::uint32_t period, std::uint32_t distance)
{
    return (distance > 7 || distance > period) ? distance : period;
}

// Promotion step of a literal of rank r at position `length` of its run;
// 0 means the ranking stays. `literalCount` is the count before this literal.
inline std::uint32_t promotion_step(std::uint32_t rank, std::uint32_t length, std::uint32_t literalCount)
{
    if (rank <= 15)
        return 0;
    if (length >= 6 && literalCount >= kLiteralCountLimit)
        return 0;
    if (rank <= 23)
        return rank;
    if (length < 6 && literalCount >= kLiteralCountLimit)
        return rank / 4;
    return rank / 2;
}

// Moves the literal of rank r up by `step` ranks in a rank table (byte of
// rank r at index 255 - r); the entries in between move one rank down.
inline void promote_literal(std::uint8_t* table, std::uint32_t rank, std::uint32_t step)
{
    const std::uint32_t at = 255 - rank;
    const std::uint8_t literal = table[at];
    std::memmove(table + at, table + at + 1, step);
    table[at + step] = literal;
}

// Literal count after a literal (counted up to the limit).
inline std::uint32_t next_literal_count(std::uint32_t count)
{
    return count < kLiteralCountLimit ? count + 1 : count;
}

// Run completion: a phrase copied up to the start of a run of three equal
// bytes, then that byte repeated up to where the run ends one period back.
// Works on the output written so far (`written` bytes); false when a scan
// finds nothing inside it. The encoder bounds both searches by scanLimit
// bytes (what it finds then is what the unbounded search finds first), and
// may pass its run tables over the bytes, which give the same plan sooner.
struct RunCompletion {
    std::uint32_t copyLength;
    std::uint32_t fillLength;
    std::uint8_t fillByte;
};

// For each position p of the data (and its end n): runEnd[p], the first
// position after p whose byte differs from the byte at p (n when none);
// nextTriple[p], the first q >= p where three equal bytes start (n when none).
struct RunTables {
    const std::uint32_t* runEnd;
    const std::uint32_t* nextTriple;
};

inline bool has_triple(const std::uint8_t* out, std::uint32_t at, std::uint8_t value)
{
    return out[at] == value && out[at + 1] == value && out[at + 2] == value;
}

// The scans over written bytes take eight positions per step while every
// byte they look at lies below `end`, then go on byte by byte; each stops
// where the byte-by-byte scan alone would.

// From q on, the first position where three equal bytes start, or the
// first q with q + 2 >= end.
inline std::uint64_t skip_to_triple(const std::uint8_t* out, std::uint64_t q, std::uint64_t end)
{
    for (; q + 10 <= end; q += 8) {
        const std::uint64_t a = load_le64(out + q), b = load_le64(out + q + 1), c = load_le64(out + q + 2);
        const unsigned k = lowest_zero_byte((a ^ b) | (b ^ c));
        if (k < 8)
            return q + k;
    }
    while (q + 2 < end && !has_triple(out, std::uint32_t(q), out[q]))
        ++q;
    return q;
}

// The same for three bytes of value.
inline std::uint64_t skip_to_triple_of(const std::uint8_t* out, std::uint64_t r, std::uint64_t end,
                                       std::uint8_t value)
{
    const std::uint64_t v = repeated_byte(value);
    for (; r + 10 <= end; r += 8) {
        const std::uint64_t a = load_le64(out + r), b = load_le64(out + r + 1), c = load_le64(out + r + 2);
        const unsigned k = lowest_zero_byte((a ^ v) | (b ^ v) | (c ^ v));
        if (k < 8)
            return r + k;
    }
    while (r + 2 < end && !has_triple(out, std::uint32_t(r), value))
        ++r;
    return r;
}

// From r on, while the byte after r is value and below end: the last such r.
inline std::uint64_t extend_run_of(const std::uint8_t* out, std::uint64_t r, std::uint64_t end, std::uint8_t value)
{
    const std::uint64_t v = repeated_byte(value);
    for (; r + 9 <= end; r += 8) {
        const std::uint64_t differ = load_le64(out + r + 1) ^ v;
        if (differ != 0)
            return r + unsigned(std::countr_zero(differ)) / 8;
    }
    while (r + 1 < end && out[r + 1] == value)
        ++r;
    return r;
}

inline bool plan_run_completion(const std::uint8_t* out, std::uint32_t written, std::uint32_t source,
                                std::uint32_t phraseLength, std::uint32_t period, RunCompletion& plan,
                                std::uint32_t scanLimit = 0xFFFFFFFFu, const RunTables* runs = nullptr)
{
    if (source >= written)
        return false;
    std::uint64_t q = std::uint64_t(source) + phraseLength;
    const std::uint64_t qLimit = std::min<std::uint64_t>(written, q + std::uint64_t(scanLimit));
    if (runs != nullptr && q < written)
        q = runs->nextTriple[q];
    q = skip_to_triple(out, q, qLimit);
    if (q + 2 >= qLimit)
        return false;
    const std::uint8_t value = out[q];
    const std::uint32_t copyLength = std::uint32_t(q) - source;
    const std::uint64_t after = std::uint64_t(written) + copyLength;
    if (period > after)
        return false;
    // One period back from the end of the copy; the copied bytes themselves
    // are equal to their source, so the scan may read them there.
    const std::uint64_t start = after - period;
    auto byte_at = [&](std::uint64_t p) -> std::uint8_t {
        return p < written ? out[p] : out[source + (p - written)];
    };
    std::uint64_t r = start;
    const std::uint64_t rLimit = std::min<std::uint64_t>(after, start + std::uint64_t(scanLimit));
    const std::uint64_t rWritten = std::min<std::uint64_t>(written, rLimit);
    if (runs != nullptr && r + 2 < rWritten) {
        // From triple to triple, past each run of another byte; where none
        // of the value is, stop where the byte-by-byte scan would.
        r = runs->nextTriple[r];
        while (r + 2 < rWritten && out[r] != value)
            r = runs->nextTriple[runs->runEnd[r]];
        if (r + 2 >= rWritten)
            r = rWritten - 2;
    }
    r = skip_to_triple_of(out, r, rWritten, value);
    auto is_triple = [&](std::uint64_t p) {
        return byte_at(p) == value && byte_at(p + 1) == value && byte_at(p + 2) == value;
    };
    // Past `written` the bytes are those of the copy's source, shift back.
    const std::uint64_t shift = written - source;
    while (r < written && r + 2 < rLimit && !is_triple(r))
        ++r;
    if (runs != nullptr && r >= written && r + 2 < rLimit) {
        const std::uint64_t tLimit = rLimit - shift;
        std::uint64_t t = runs->nextTriple[r - shift];
        while (t + 2 < tLimit && out[t] != value)
            t = runs->nextTriple[runs->runEnd[t]];
        r = t + 2 < tLimit ? t + shift : rLimit - 2;
    }
    while (r + 2 < rLimit && !is_triple(r))
        ++r;
    if (r + 2 >= rLimit)
        return false;
    r += 2;
    if (runs != nullptr && r + 1 < written)
        r = std::min<std::uint64_t>(runs->runEnd[r], written) - 1;
    r = extend_run_of(out, r, written, value);
    while (r < written && r + 1 < after && byte_at(r + 1) == byte_at(r))
        ++r;
    if (runs != nullptr && r >= written && r + 1 < after)
        r = std::min<std::uint64_t>(runs->runEnd[r - shift], after - shift) - 1 + shift;
    while (r + 1 < after && byte_at(r + 1) == byte_at(r))
        ++r;
    plan.copyLength = copyLength;
    plan.fillLength = std::uint32_t(r + 1 - start);
    plan.fillByte = value;
    return true;
}

}  // namespace adc
