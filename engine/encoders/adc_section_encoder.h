// ADC stream encoder for one section: the inverse of adc_decode_stream,
// driven by a model of the decoder's complete state.
#pragma once
#include <cstdint>

#include "methods/adc_context.h"
#include "methods/adc_format.h"

// Ring slots filed by a 16-bit key of their phrase's first bytes: doubly
// linked lists, the slot filed last first. Each slot's node holds its links,
// its key and a copy of its ring entry, so that a list is walked on one
// cache line per entry; slots and links are 16-bit.
struct AdcSlotLists {
    static constexpr std::uint16_t kUnfiled = 0xFFFF;  // key of a slot in no list
    struct Node {
        std::int16_t next;
        std::int16_t prev;
        std::uint16_t key;
        AdcPhrase entry;
    };
    std::int16_t head[1 << 16];  // -1: empty
    // One bit per key: its list is not empty. Small enough to stay in the
    // first-level cache, so that the empty lists of a search cost no load
    // of their head.
    std::uint64_t filled[(1 << 16) / 64];
    Node node[adc::kRingSize];
    bool has(std::uint32_t key) const { return (filled[key >> 6] >> (key & 63)) & 1; }
};
static_assert(adc::kRingSize <= 1 << 15);

// The decoder's per-call arrays as the encoder mirrors them, plus the
// tables of the search for codes. One zero-filled heap block, reused for
// every section.
struct AdcSectionModel {
    std::uint8_t rankTable[256];
    std::uint32_t pendingEnd[adc::kPendingSize];
    std::uint32_t pendingDistance[adc::kPendingSize];
    std::int32_t pendingLength[adc::kPendingSize];
    AdcPhrase phraseRing[adc::kRingSize];
    // Explicit distances: the last position of each hash of three bytes
    // (far below 0 while there is none),
    // and for each position the distance back to the last one with the
    // same hash (0: none within ten distance bits).
    std::int32_t lastAt[1 << 14];
    std::uint16_t nearest[adc::kMaxSectionOutput + 1];
    // Ring slots by their phrase: by its length and a hash of its bytes
    // (the first 16 of longer ones), so that at a position the entries of
    // a list are the phrases that fit there.
    AdcSlotLists exact;
    // Longest phrase (up to 16) filed in this section by its first two
    // bytes: the lists of longer lengths are empty there, and below 3 only
    // two-byte phrases can fit.
    std::uint8_t longest[1 << 16];
    // Run tables of the section's data (adc::RunTables).
    std::uint32_t runEnd[adc::kMaxSectionOutput + 1];
    std::uint32_t nextTriple[adc::kMaxSectionOutput + 1];
};

// Empties the search tables of a new model; every section leaves them
// empty again.
void adc_section_model_init(AdcSectionModel& model);

// Codes data[0..length) (1..65536 bytes) into out (room for capacity bytes).
// Returns the number of bytes written, or 0 when the code does not fit or
// the model met a state it cannot code (then *modelFailed is set, when
// given). counts (adc_encoder.h families) is incremented for every code
// emitted.
std::uint32_t adc_encode_section(AdcSectionModel& model, const std::uint8_t* data, std::uint32_t length,
                                 std::uint8_t* out, std::uint32_t capacity, std::uint32_t* counts,
                                 bool* modelFailed = nullptr);
