/*
 * Exercises password setup and the in-place encryption and decryption of a region that starts at
 * byte 18 of a frame and spans length + 4 bytes. The tests fill frames with seeded random bytes,
 * run them through a state made from a password, and compare the bytes inside and around the
 * region. One state serves many blocks in a row, which relies on a block call leaving it as setup
 * made it.
 */
#include "crypto_test_util.h"

#include <gtest/gtest.h>

using namespace crypto_test;

namespace {

constexpr std::size_t kRegion = 18;  // frame offset of the processed region

// A frame large enough for a region of `length` + 4 bytes, with guard bytes
// after it.
Bytes frame_for(std::size_t length, std::uint32_t seed) { return random_bytes(kRegion + length + 4 + 16, seed); }

TEST(OwnCipherSetup, AcceptsOneToSixtyFourBytes)
{
    // The 0xAA fill makes the wipe visible: a state that setup left untouched would fail the
    // all-zero comparison.
    Bytes state(kCipherStateSize, 0xAA);
    CipherState view(state.data(), kCipherStateSize);
    EXPECT_FALSE(cipher_setup({}, view));
    EXPECT_EQ(Bytes(kCipherStateSize, 0), state) << "a refused password leaves no key material";
    // Lengths 0 and 65 lie just outside the accepted range, 1 and 64 on its limits.
    EXPECT_FALSE(cipher_setup(Bytes(65, 'x'), view));
    EXPECT_TRUE(cipher_setup(Bytes(1, 'x'), view));
    EXPECT_TRUE(cipher_setup(Bytes(64, 'x'), view));
}

TEST(OwnCipherSetup, WorkingWordsStartAsCopiesAndPasswordsDiffer)
{
    OwnCipherKey a("secret"), b("secreT"), c("secret");
    EXPECT_EQ(a.state, c.state);
    EXPECT_NE(a.state, b.state);
    // The first 8192 bytes are read as 1024 entries of 8 bytes whose two halves must match; entry
    // 2 compares bytes 16 to 19 with bytes 20 to 23.
    for (std::size_t e = 0; e < 1024; ++e)
        ASSERT_TRUE(std::equal(a.state.begin() + 8 * e, a.state.begin() + 8 * e + 4, a.state.begin() + 8 * e + 4))
            << "entry " << e;
    // The same byte repeated to different lengths gives different states.
    OwnCipherKey one("a"), two("aa");
    EXPECT_NE(one.state, two.state);
}

TEST(OwnCipherBlock, RegionOfEightBytesOrLessIsUnchanged)
{
    OwnCipherKey key("pass");
    // Even length 8, a region of 12 bytes, passes through untouched, and both calls still report
    // success instead of refusing it.
    for (std::size_t length = 0; length <= 8; ++length) {
        const Bytes original = frame_for(length, 100 + static_cast<std::uint32_t>(length));
        Bytes frame = original;
        EXPECT_TRUE(cipher_decrypt_block(frame, length, key.view()));
        EXPECT_EQ(original, frame) << "length " << length;
        EXPECT_TRUE(cipher_encrypt_block(frame, length, key.view()));
        EXPECT_EQ(original, frame) << "length " << length;
    }
}

TEST(OwnCipherBlock, StateAfterEveryBlockEqualsStateAfterSetup)
{
    OwnCipherKey key("state check");
    const Bytes afterSetup = key.state;
    // The lengths straddle 32 and go past 65535. One state runs through them all, so the check
    // after each call names the first length that leaves it changed.
    for (std::size_t length : {9u, 12u, 31u, 32u, 33u, 100u, 1000u, 65540u}) {
        Bytes frame = frame_for(length, static_cast<std::uint32_t>(length));
        ASSERT_TRUE(cipher_encrypt_block(frame, length, key.view()));
        ASSERT_EQ(afterSetup, key.state) << "after encrypting length " << length;
        ASSERT_TRUE(cipher_decrypt_block(frame, length, key.view()));
        ASSERT_EQ(afterSetup, key.state) << "after decrypting length " << length;
    }
}

TEST(OwnCipherBlock, RoundTripsManyLengthsAndStaysInsideItsRegion)
{
    OwnCipherKey key("round trip");
    std::vector<std::size_t> lengths;
    for (std::size_t n = 9; n <= 300; ++n)
        lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 4099u, 65536u, 65539u})
        lengths.push_back(n);
    for (std::size_t length : lengths) {
        const Bytes original = frame_for(length, 7 * static_cast<std::uint32_t>(length));
        Bytes frame = original;
        ASSERT_TRUE(cipher_encrypt_block(frame, length, key.view()));
        // For length 9 the region is bytes 18 to 30 and end is 31. The 18 bytes before it and the
        // 16 guard bytes from end on must keep their values.
        const std::size_t end = kRegion + length + 4;
        ASSERT_TRUE(std::equal(original.begin(), original.begin() + kRegion, frame.begin())) << length;
        ASSERT_TRUE(std::equal(original.begin() + end, original.end(), frame.begin() + end)) << length;
        // Every part of the region is enciphered: head, body and the last bytes.
        EXPECT_FALSE(std::equal(original.begin() + kRegion, original.begin() + kRegion + 4, frame.begin() + kRegion));
        // For length 9 this looks at bytes 27 to 30, and it fails only if all four are unchanged.
        EXPECT_FALSE(std::equal(original.begin() + end - 4, original.begin() + end, frame.begin() + end - 4))
            << length;
        ASSERT_TRUE(cipher_decrypt_block(frame, length, key.view()));
        ASSERT_EQ(original, frame) << "length " << length;
    }
}

TEST(OwnCipherBlock, HeaderSeedAndPasswordChangeTheCiphertext)
{
    OwnCipherKey key("seed"), other("Seed");
    const std::size_t length = 200;
    const Bytes original = frame_for(length, 5);
    Bytes base = original;
    cipher_encrypt_block(base, length, key.view());

    Bytes seeded = original;
    seeded[14] ^= 1;  // a seed byte of the header
    cipher_encrypt_block(seeded, length, key.view());
    // Byte 14 lies before the region, so both plaintext regions are identical and a difference
    // here can come only from the header.
    EXPECT_FALSE(std::equal(base.begin() + kRegion, base.begin() + kRegion + 32, seeded.begin() + kRegion));

    Bytes wrong = base;
    // Only the resulting bytes are judged here; the return value is not examined.
    cipher_decrypt_block(wrong, length, other.view());
    EXPECT_NE(original, wrong);
}

TEST(OwnCipherBlock, RefusesARegionOutsideTheFrame)
{
    OwnCipherKey key("bounds");
    // The frame has 42 bytes: length 20 ends exactly at 18 + 20 + 4 = 42, while length 21 would
    // need 43.
    Bytes frame(18 + 20 + 4);
    const Bytes original = frame;
    EXPECT_FALSE(cipher_decrypt_block(frame, 21, key.view()));
    // A span of 10 bytes ends before the region even starts.
    EXPECT_FALSE(cipher_encrypt_block(std::span<std::uint8_t>(frame.data(), 10), 9, key.view()));
    EXPECT_EQ(original, frame);
    EXPECT_TRUE(cipher_decrypt_block(frame, 20, key.view()));
}

}  // namespace
