// Helpers shared by the ADC tests: a bit-string builder, record corpora and
// a round trip through encoder and block decoder.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adc_ring_blocks.h"
#include "encoders/adc_encoder.h"

namespace adctest {

// Builds a byte string from a text of '0' and '1' (other characters are
// ignored), padded with zero bits to whole bytes.
using adcring::bits;

using Records = std::vector<std::vector<std::uint8_t>>;

std::vector<std::span<const std::uint8_t>> views(const Records& records);

// Encodes the records into one block and decodes it again; fails the
// current test when the records do not come back exactly.
struct RoundTrip {
    AdcBlockInfo info;
    std::vector<std::uint8_t> payload;
};
// storeData: an NDC encoder (data sections stored).
RoundTrip round_trip(const Records& records, int charset, bool storeData = false);

// Corpora.
Records ebcdic_fixed_records(std::uint32_t count, std::uint32_t seed, std::uint32_t length = 80);
Records text_lines(std::uint32_t count, std::uint32_t seed, std::uint8_t delimiter);
Records random_records(std::uint32_t count, std::uint32_t length, std::uint32_t seed);
std::vector<std::uint8_t> concatenated(const Records& records);

}  // namespace adctest
