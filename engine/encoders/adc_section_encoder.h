// ADC stream encoder for one section: the inverse of adc_decode_stream,
// driven by a model of the decoder's complete state.
#pragma once
#include <cstdint>

#include "methods/adc_context.h"
#include "methods/adc_format.h"

// Ring slots filed by a key of their phrase's first bytes: doubly linked
// lists, the slot filed last first.
struct AdcSlotLists {
    std::int32_t head[1 << 16];
    std::int32_t next[adc::kRingSize];
    std::int32_t prev[adc::kRingSize];
    std::int32_t key[adc::kRingSize];  // -1: not filed
};

// The decoder's per-call arrays as the encoder mirrors them, plus the match
// finder's hash chains. One zero-filled heap block, reused for every section.
struct AdcSectionModel {
    std::uint8_t rankTable[256];
    std::uint8_t rankIndex[256];  // byte -> its index in rankTable
    std::uint32_t pendingEnd[adc::kPendingSize];
    std::uint32_t pendingDistance[adc::kPendingSize];
    std::int32_t pendingLength[adc::kPendingSize];
    AdcPhrase phraseRing[adc::kRingSize];
    std::int32_t hashHead[1 << 14];
    std::int32_t hashPrev[adc::kMaxSectionOutput];
    // Ring slots by their phrase: by its length and a hash of its bytes
    // (the first 16 of longer ones), so that at a position the entries of
    // a list are the phrases that fit there; and phrases of up to 7 bytes
    // once more by their first 8 bytes, for copies that go on past them.
    AdcSlotLists exact;
    AdcSlotLists longer;
    // Run tables of the section's data (adc::RunTables).
    std::uint32_t runEnd[adc::kMaxSectionOutput + 1];
    std::uint32_t nextTriple[adc::kMaxSectionOutput + 1];
};

// Empties the lists and chains of a new model; every section leaves them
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
