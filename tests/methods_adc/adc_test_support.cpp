/*
 * Builds record sets and sends them through the ADC encoder and block decoder. A corpus function
 * makes the records; round_trip encodes them into one block, decodes it, compares the records and
 * returns the block for further checks. The corpora draw from a generator seeded by the caller and
 * use plain remainders, so a seed gives the same records on each run and platform.
 */
#include "adc_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"

namespace adctest {

// The spans point into the records, which must outlive the result and keep their sizes.
std::vector<std::span<const std::uint8_t>> views(const Records& records)
{
    std::vector<std::span<const std::uint8_t>> out;
    for (const auto& r : records)
        out.emplace_back(r.data(), r.size());
    return out;
}

std::vector<std::uint8_t> concatenated(const Records& records)
{
    std::vector<std::uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Failures are recorded with EXPECT and the function runs on, since ASSERT needs a function
// returning void.
RoundTrip round_trip(const Records& records, int charset, bool storeData)
{
    RoundTrip result;
    AdcEncoder* encoder = adc_encoder_create(charset, storeData);
    EXPECT_NE(encoder, nullptr);
    std::uint32_t total = 0;
    for (const auto& r : records)
        total += std::uint32_t(r.size());
    result.payload.resize(adc_encode_bound(std::uint32_t(records.size()), total));
    const auto list = views(records);
    EXPECT_EQ(adc_encode_block(encoder, list, result.payload, &result.info), 0);
    adc_encoder_release(encoder);
    result.payload.resize(result.info.payloadLength);
    EXPECT_EQ(result.info.verifyFailures, 0u);

    // Decode with a fresh context; three bytes of slack behind the payload.
    AdcCtx* ctx = adc_ctx_create(0, 3, charset);
    // The padding goes into a copy, so the returned payload keeps its exact length; the decoder is
    // told the length without it.
    std::vector<std::uint8_t> block = result.payload;
    block.resize(block.size() + 3, 0xFF);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    const int rc = adc_decode_block(ctx, block.data(), result.info.payloadLength, result.info.dataLength,
                                    std::uint32_t(records.size()), work.data());
    EXPECT_EQ(rc, 0);
    if (rc == 0) {
        const std::uint8_t* data = adc_record_data(work.data());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint32_t length = adc_record_length(work.data(), std::uint32_t(i));
            EXPECT_EQ(length, records[i].size()) << "record " << i;
            // Records lie back to back, so data moves on by each length. A wrong length would put
            // the later comparisons at the wrong place, hence the break.
            if (length != records[i].size())
                break;
            EXPECT_TRUE(std::equal(records[i].begin(), records[i].end(), data)) << "record " << i;
            data += length;
        }
    }
    adc_ctx_release(ctx);
    return result;
}

namespace {
// EBCDIC digits and letters.
std::uint8_t ebcdic_digit(unsigned d) { return std::uint8_t(0xF0 + d % 10); }
// EBCDIC letters lie in three separate runs, C1 to C9, D1 to D9 and E2 to E9, so adding an index
// to the first letter would not do.
std::uint8_t ebcdic_letter(unsigned i)
{
    static const std::uint8_t letters[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4,
                                           0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
    return letters[i % 26];
}
// Writes the digits from the highest place down with leading zeros: 123 in width 5 gives 00123. A
// value too wide loses its top digits, as 123456 gives 23456.
void put_number(std::vector<std::uint8_t>& r, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        unsigned p = 1;
        for (int k = 0; k < i; ++k)
            p *= 10;
        r.push_back(ebcdic_digit(value / p));
    }
}
}  // namespace

// 80-byte customer records: sequence number, a name from a small list, city,
// fixed status fields, an amount, blank padding.
Records ebcdic_fixed_records(std::uint32_t count, std::uint32_t seed, std::uint32_t length)
{
    std::mt19937 rng(seed);
    static const char* names[] = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER", "MEYER", "WAGNER", "BECKER"};
    static const char* cities[] = {"HAMBURG", "MUENCHEN", "KOELN", "FRANKFURT", "STUTTGART"};
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r;
        put_number(r, 100000 + i, 6);
        r.push_back(0x40);
        // Cuts or pads the word to the width with 0x40, the EBCDIC blank; its letters must be A to
        // Z.
        auto put_word = [&](const char* w, std::size_t width) {
            std::size_t n = std::strlen(w);
            for (std::size_t k = 0; k < width; ++k)
                r.push_back(k < n ? ebcdic_letter(unsigned(w[k] - 'A')) : 0x40);
        };
        put_word(names[rng() % 8], 12);
        put_word(cities[rng() % 5], 12);
        put_number(r, 20260101 + (i / 50), 8);
        r.push_back(0x40);
        r.push_back(0xC1 + (rng() % 3 == 0 ? 1 : 0));
        put_number(r, static_cast<std::uint32_t>(rng()) % 100000, 7);
        // The fields take 48 bytes, so the default length of 80 leaves 32 blanks; a length below
        // 48 cuts fields off the end.
        r.resize(length, 0x40);
        out.push_back(r);
    }
    return out;
}

Records text_lines(std::uint32_t count, std::uint32_t seed, std::uint8_t delimiter)
{
    std::mt19937 rng(seed);
    static const char* words[] = {"the", "archive", "record", "block", "member", "header", "of", "and",
                                  "decoded", "length", "data", "file", "with", "a", "is", "in"};
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string line = "2026-12-15 05:1" + std::to_string(i % 10) + " INFO ";
        const unsigned n = 3 + static_cast<std::uint32_t>(rng()) % 9;
        for (unsigned k = 0; k < n; ++k) {
            line += words[rng() % 16];
            line += ' ';
        }
        line += std::to_string(rng() % 1000);
        std::vector<std::uint8_t> r(line.begin(), line.end());
        r.push_back(delimiter);
        out.push_back(r);
    }
    return out;
}

Records random_records(std::uint32_t count, std::uint32_t length, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Records out(count);
    for (auto& r : out) {
        r.resize(length);
        // Each byte is the low eight bits of one draw, which leaves an encoder little repetition
        // to use.
        for (auto& b : r)
            b = std::uint8_t(rng());
    }
    return out;
}

}  // namespace adctest
