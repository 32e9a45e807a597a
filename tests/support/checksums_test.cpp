#include "support/checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {
const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }
}

TEST(Checksums, StandardCheckValues)
{
    EXPECT_EQ(crc16(bytes("123456789"), 9), 0x906E);
    EXPECT_EQ(crc32_std(bytes("123456789"), 9), 0xCBF43926u);
    // The caller supplies the start value here; with all bits set the result equals crc32_std.
    EXPECT_EQ(crc32(bytes("123456789"), 9, 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Checksums, EmptyInputLeavesStartValue)
{
    EXPECT_EQ(crc16(nullptr, 0), 0x0000);  // 0xFFFF ^ 0xFFFF
    // The result is 0 for this start value too, which a fixed final XOR with 0xFFFFFFFF would not
    // give.
    EXPECT_EQ(crc32(nullptr, 0, 0x6A09E667u), 0u);
}

TEST(Checksums, RecordCheckExamples)
{
    struct Case { const char* data; std::size_t length; std::uint16_t expected; };
    // Zero bytes belong to the data, so each length is written out instead of being taken from the
    // string.
    const Case cases[] = {
        {"abc\0\0", 5, 0xE877},
        {"abcd\0\0", 6, 0xE9EB},
        {"\0\0", 2, 0xAAAA},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record_check(bytes(c.data), c.length), c.expected) << c.length;
    // L = 3 folds one byte with 0xAA as the low byte: 0xAAAA ^ 0x41AA = 0xEB00, rotated.
    EXPECT_EQ(record_check(bytes("A\0\0"), 3), 0xD601);
}

TEST(Checksums, ScramblingPairsRoundTrip)
{
    std::mt19937 rng(7);
    for (std::size_t n : {0u, 1u, 2u, 3u, 16u, 64u, 1000u}) {
        std::vector<std::uint8_t> original(n);
        for (auto& b : original)
            b = static_cast<std::uint8_t>(rng());
        auto data = original;
        std::uint16_t c1 = crc16_scramble(data.data(), n);
        // Very short data could come out unchanged by chance, and empty data has nothing to
        // change.
        if (n >= 16) {
            EXPECT_NE(data, original);
        }
        std::uint16_t c2 = crc16_descramble(data.data(), n);
        EXPECT_EQ(data, original);
        EXPECT_EQ(c1, c2);
        // Both directions return the checksum of the plain bytes, never of the scrambled ones.
        EXPECT_EQ(c1, crc16(original.data(), n));

        std::uint32_t d1 = crc32_scramble(data.data(), n, 0xFFFFFFFFu);
        std::uint32_t d2 = crc32_descramble(data.data(), n, 0xFFFFFFFFu);
        EXPECT_EQ(data, original);
        EXPECT_EQ(d1, d2);
        EXPECT_EQ(d1, crc32_std(original.data(), n));
    }
}

// Descrambling takes 64-byte blocks (where the processor has the vector
// multiplies), then eight bytes per step, then the rest one by one; every
// length around those steps and several start values must match the byte
// steps: restored byte = stored byte ^ bits 8..15 of the register, then the
// register steps over the restored byte. (The support tests run once more
// without the vector paths.)
TEST(Checksums, Crc32DescrambleMatchesByteSteps)
{
    std::mt19937 rng(11);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 41; n += (n < 26 ? 1 : 5))
        lengths.push_back(n);
    for (std::size_t n : {63u, 64u, 65u, 71u, 72u, 127u, 128u, 129u, 200u, 1000u, 4103u})
        lengths.push_back(n);
    for (std::uint32_t start : {0xFFFFFFFFu, 0u, 0x6A09E667u, 0x80000001u}) {
        for (std::size_t n : lengths) {
            std::vector<std::uint8_t> stored(n);
            for (auto& b : stored)
                b = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> expected(stored);
            std::uint32_t r = start;
            for (auto& b : expected) {
                b = static_cast<std::uint8_t>(b ^ (r >> 8));
                r = crc32_step(r, b);
            }
            auto data = stored;
            EXPECT_EQ(crc32_descramble(data.data(), n, start), r ^ start) << n << " " << start;
            EXPECT_EQ(data, expected) << n << " " << start;
        }
    }
}

// Strided register steps, eight sampled bytes per step where eight remain:
// the same register as one step per sampled byte.
TEST(Checksums, StridedStepsMatchByteSteps)
{
    std::mt19937 rng(5);
    std::vector<std::uint8_t> data(3000);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(rng());
    for (std::size_t stride : {1u, 2u, 11u, 97u})
        for (std::size_t first : {0u, 1u, 10u})
            for (std::size_t n : {0u, 5u, 8u, 9u, 63u, 64u, 65u, 200u, 999u, 3000u}) {
                std::uint32_t expected = 0x6A09E667u;
                for (std::size_t i = first; i < n; i += stride)
                    expected = crc32_step(expected, data[i]);
                EXPECT_EQ(crc32_steps_strided(0x6A09E667u, data.data(), n, first, stride), expected)
                    << stride << " " << first << " " << n;
            }
}
