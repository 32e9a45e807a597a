// The ADC/NDC method context: the stream decoder's state and working
// arrays, kept in one zero-filled heap record per open archive.
#pragma once
#include <cstdint>

#include "methods/msb_bit_reader.h"
#include "methods/adc_format.h"

struct AdcPhrase {
    std::uint16_t offset;  // from the start of the section's output
    std::uint16_t length;
};

// What a context that decodes blocks apart holds in the ring entries the
// block has not written. No stream writes it (a literal's entry is 2 long,
// a phrase's shorter than its offset), and a phrase naming it fails its
// checks: its offset lies at or after the output position, or its length
// does not fit behind it.
inline constexpr AdcPhrase kUnwrittenPhrase{0xFFFF, 0xFFFF};
inline bool adc_unwritten(const AdcPhrase& e) { return e.offset == 0xFFFF && e.length == 0xFFFF; }

// The phrase index groups of the section being decoded: each group's size,
// extra bits and first index, and what each selector value of the normal
// layout stands for (its first index and the width of the field after it).
struct AdcSelectorCode {
    std::uint32_t start;
    std::uint32_t width;
};
struct AdcGroupLayout {
    std::uint32_t size[8];
    std::uint32_t width[8];
    std::uint32_t base[8];
    AdcSelectorCode selector[16];
};

struct AdcCtx {
    AdcCtx* self;
    std::uint32_t mode;     // 0 decompress, 1 compress (2, 3 both)
    std::uint32_t method;   // 3 ADC, 4 NDC
    std::uint32_t charset;  // 1 ASCII, 0 EBCDIC
    MsbBitReader reader;
    std::uint8_t rankTable[256];
    AdcGroupLayout groups;
    // Announced repetitions by output offset mod 1024: end (one past the
    // last byte, 0 = none), distance and length.
    std::uint32_t pendingEnd[adc::kPendingSize];
    std::uint32_t pendingDistance[adc::kPendingSize];
    std::int32_t pendingLength[adc::kPendingSize];
    // Recently used phrases; survives from one section to the next, and
    // from one block to the next: a block may name entries that the blocks
    // before it made.
    AdcPhrase phraseRing[adc::kRingSize];
    // A context that decodes blocks apart (adc_decode_apart): the ring
    // entries the current block has not written hold kUnwrittenPhrase, which
    // fails any phrase that names it, and a block whose stream fails ends
    // with kNeedsEarlierBlocks. Each section writes entry 1 and then the
    // entries from 2 on, in turn: the block wrote the entries [1, h) for the
    // largest head h of its sections (blockRingEnd, kRingSize + 1 and more:
    // every entry), and the entry at h when a literal run dropped it again.
    bool blocksApart;
    std::uint32_t blockRingEnd;
    // Decoded length section of a block (four planes of n bytes).
    std::uint8_t lengthPlanes[adc::kLengthTableBytes];
    std::uint8_t initialRanking[256];
    std::uint16_t initialGroupWidth[8];
    std::uint32_t compressFlags;
};

// Builds a context for mode (0..3), method (3 or 4) and charset (0 or 1).
// Returns nullptr when memory runs out or an argument is out of range.
AdcCtx* adc_ctx_create(int mode, int method, int charset);

// Releases a context: 0, or -1 (nothing released) when its self pointer
// does not point to it. nullptr is accepted and answers 0.
int adc_ctx_release(AdcCtx* ctx);

inline bool adc_ctx_valid(const AdcCtx* ctx) { return ctx != nullptr && ctx->self == ctx; }
