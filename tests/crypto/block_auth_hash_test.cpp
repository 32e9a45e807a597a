#include "archive/crypto/aes_tables.h"
#include "archive/crypto/block_auth_hash.h"
#include "archive/crypto/lane_mix.h"
#include "crypto_test_util.h"

#include <gtest/gtest.h>

#include <bitset>

using namespace crypto_test;

namespace {

// Bit-by-bit reflected CRC-32 register step, independent of the table.
std::uint32_t slow_step(std::uint32_t r, std::uint8_t b)
{
    r ^= b;
    for (int i = 0; i < 8; ++i)
        r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return r;
}

// The sample written out as a list of positions, then hashed.
std::uint32_t reference_hash(const Bytes& d)
{
    std::vector<std::size_t> sample;
    for (std::size_t start : {0u, 7u, 3u, 9u, 5u, 1u})
        if (start + 2 <= d.size())
            for (std::size_t i = start; i < d.size(); i += 11)
                sample.push_back(i);
    if (!d.empty())
        sample.push_back(d.size() - 1);
    std::uint32_t r = 0x6A09E667u;
    for (std::size_t i : sample)
        r = slow_step(r, d[i]);
    return ~r;
}

TEST(BlockAuthHash, FollowsTheSparseSampleForEveryLength)
{
    // Up to 80 the sample's runs are shorter than eight bytes; the longer
    // blocks take eight of them per step and the rest one by one.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (std::size_t n = 85; n <= 200; n += 23)
        lengths.push_back(n);
    for (std::size_t n : {1000u, 4097u, 65536u})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        const Bytes d = random_bytes(n, static_cast<std::uint32_t>(n));
        EXPECT_EQ(reference_hash(d), block_auth_hash(d)) << "length " << n;
    }
    EXPECT_EQ(~0x6A09E667u, block_auth_hash({}));
}

TEST(BlockAuthHash, BytesOutsideTheSampleDoNotCount)
{
    Bytes d = random_bytes(100, 1);
    const std::uint32_t h = block_auth_hash(d);
    // With stride 11 and starts 0,7,3,9,5,1, offsets 2, 4, 6, 8, 10 (mod 11)
    // are never sampled; byte 99 is the last byte and always counts.
    Bytes changed = d;
    changed[13] ^= 0xFF;  // 13 mod 11 = 2
    EXPECT_EQ(h, block_auth_hash(changed));
    changed = d;
    changed[12] ^= 0x01;  // 12 mod 11 = 1
    EXPECT_NE(h, block_auth_hash(changed));
    changed = d;
    changed[99] ^= 0x01;
    EXPECT_NE(h, block_auth_hash(changed));
}

TEST(LanePermute, MovesEveryBitToADistinctPlace)
{
    std::bitset<128> seen;
    for (std::size_t bit = 0; bit < 128; ++bit) {
        std::uint8_t lane[16] = {};
        lane[bit / 8] = static_cast<std::uint8_t>(0x80 >> (bit % 8));
        lane_permute(lane);
        int ones = 0;
        std::size_t where = 0;
        for (std::size_t i = 0; i < 128; ++i)
            if (lane[i / 8] & (0x80 >> (i % 8))) {
                ++ones;
                where = i;
            }
        ASSERT_EQ(1, ones) << "bit " << bit;
        EXPECT_FALSE(seen[where]);
        seen[where] = true;
    }
    // Byte 13 is the top byte of the first word (rotated by 7, stored at 4).
    std::uint8_t lane[16] = {};
    lane[13] = 0x01;
    lane_permute(lane);
    EXPECT_EQ(0x80, lane[4]);
}

TEST(TableRowRotation, FiveBitsMoveNoWholeBytes)
{
    const Bytes row = random_bytes(32, 3);
    for (unsigned bits : {0u, 5u, 8u, 13u, 255u}) {
        Bytes turned = row;
        rotate_row_left(turned, bits);
        // Reference: bit i of the result is bit (i + bits) mod 256 of the row.
        for (std::size_t i = 0; i < 256; ++i) {
            const std::size_t from = (i + bits) % 256;
            const bool expect = row[from / 8] & (0x80 >> (from % 8));
            const bool got = turned[i / 8] & (0x80 >> (i % 8));
            ASSERT_EQ(expect, got) << "bits " << bits << " position " << i;
        }
    }
}

}  // namespace
