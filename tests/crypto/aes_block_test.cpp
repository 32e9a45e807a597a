#include "archive/crypto/aes_block.h"
#include "archive/crypto/aes_payload_mask.h"
#include "support/checksums.h"
#include "crypto_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace crypto_test;

namespace {

// Of the 26 bytes before the payload, encryption leaves the first 22 as they are. Bytes 24 and 25
// hold the length-section size.
constexpr std::size_t kPayloadAt = 26;

// One AES block as the frame checks hand it over: header and plain payload,
// with the masked check word and the tags that encryption produced.
struct SealedBlock {
    Bytes frame;
    std::array<std::uint8_t, 4> check{};
    std::array<std::uint8_t, 16> tags{};
};

// A plain frame: random header, length-section size `ls`, payload of n bytes.
Bytes plain_frame(std::size_t n, std::uint32_t seed, std::uint16_t ls)
{
    Bytes f = random_bytes(kPayloadAt + n, seed);
    // High byte first: a size of 3000 is 0x0BB8 and is stored as 0B B8.
    f[24] = static_cast<std::uint8_t>(ls >> 8);
    f[25] = static_cast<std::uint8_t>(ls);
    return f;
}

SealedBlock seal(AesKeys& writer, const Bytes& plain, std::size_t n)
{
    // The transform overwrites the copy in b, so the caller still has the plain frame to compare
    // with. The keys come by reference because their chain has to advance.
    SealedBlock b{plain, {}, {}};
    EXPECT_EQ(0u, aes_block_transform(writer, AesDirection::encrypt, b.frame, n, b.check, b.tags));
    return b;
}

// Takes the block by value, so one sealed block can be opened many times, while the reader's chain
// really moves. The output is filled even when tags fail.
unsigned open_block(AesKeys& reader, SealedBlock b, std::size_t n, Bytes* out = nullptr)
{
    const unsigned result = aes_block_transform(reader, AesDirection::decrypt, b.frame, n, b.check, b.tags);
    if (out)
        *out = b.frame;
    return result;
}

// Leaves the member keys out, so keys of different members under one password compare as equal.
bool same_archive_keys(const AesKeys& a, const AesKeys& b)
{
    return a.archive.p1 == b.archive.p1 && a.archive.p7 == b.archive.p7 && a.archive.p8 == b.archive.p8 &&
           a.archive.tr == b.archive.tr;
}

TEST(AesKeys, PasswordLengthOneToSixtyFour)
{
    AesKeys keys;
    EXPECT_FALSE(aes_password_keys(keys, {}));
    EXPECT_FALSE(aes_password_keys(keys, Bytes(65, 'p')));
    // Refused passwords of 0 and 65 bytes must not leave the keys marked as usable.
    EXPECT_FALSE(keys.hasArchiveKeys);
    EXPECT_FALSE(aes_member_keys(keys, 1)) << "member keys need archive keys";
    EXPECT_TRUE(aes_password_keys(keys, Bytes(1, 'p')));
    EXPECT_TRUE(aes_password_keys(keys, Bytes(64, 'p')));
    EXPECT_TRUE(aes_member_keys(keys, 1));
}

TEST(AesKeys, PasswordLengthEntersTheKeysEvenWhenTheRepeatedPasswordIsTheSame)
{
    // "a" and 64 times "a" fill the 64-byte password block alike; a 32-byte
    // password and itself twice (64 bytes, one copy) do as well.
    const AesKeys one = aes_keys_for("a");
    const AesKeys full = aes_keys_for(std::string(64, 'a'));
    EXPECT_FALSE(same_archive_keys(one, full));
    const std::string half = "0123456789abcdefghijklmnopqrstuv";
    EXPECT_FALSE(same_archive_keys(aes_keys_for(half), aes_keys_for(half + half)));
    // The same password twice gives equal keys, which shows that the differences above come from
    // the length and not from something random in the derivation.
    EXPECT_TRUE(same_archive_keys(aes_keys_for(half), aes_keys_for(half)));
}

TEST(AesKeys, MemberNumberSelectsTheMemberKeys)
{
    const AesKeys m1 = aes_keys_for("pw", 1), m2 = aes_keys_for("pw", 2), again = aes_keys_for("pw", 1);
    EXPECT_NE(m1.member.m5, m2.member.m5);
    EXPECT_NE(m1.member.mt, m2.member.mt);
    EXPECT_EQ(m1.member.mt, again.member.mt);
    // The member number changes the member keys alone; the archive keys depend on the password.
    EXPECT_TRUE(same_archive_keys(m1, m2));
}

TEST(AesBlock, RoundTripsPayloadLengthsZeroTo600)
{
    // The same two key sets go through all 601 blocks, so every length is also opened at a later
    // place in the chain.
    AesKeys writer = aes_keys_for("round trip password");
    AesKeys reader = aes_keys_for("round trip password");
    for (std::size_t n = 0; n <= 600; ++n) {
        const std::uint16_t ls = static_cast<std::uint16_t>(n / 3);
        const Bytes plain = plain_frame(n, static_cast<std::uint32_t>(n) + 1, ls);
        const SealedBlock sealed = seal(writer, plain, n);
        ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + 22, sealed.frame.begin())) << "header kept";
        // The frames are not required to differ for shorter payloads, where a few encrypted bytes
        // could equal the plain ones by chance.
        if (n >= 16) {
            ASSERT_NE(plain, sealed.frame) << "length " << n;
        }
        Bytes opened;
        ASSERT_EQ(0u, open_block(reader, sealed, n, &opened)) << "length " << n;
        ASSERT_EQ(plain, opened) << "length " << n;
    }
    // After the last block both chains must stand at the same value.
    EXPECT_EQ(writer.member.mc, reader.member.mc);
}

// The shortest and longest passwords: one byte (64 copies fill the password
// block) and 64 bytes (one copy, the constant block unrotated).
TEST(AesBlock, RoundTripsWithOneAndSixtyFourBytePasswords)
{
    for (const std::string& password : {std::string("x"), std::string(64, '\x9C')}) {
        AesKeys writer = aes_keys_for(password), reader = aes_keys_for(password);
        // Two bytes of x fill the password block exactly as one does, and 63 equal bytes as 64 do.
        // The keys can differ only through the length, and yet all three tags must fail.
        AesKeys otherLength = aes_keys_for(password.size() == 1 ? std::string(2, 'x') : password.substr(0, 63));
        for (std::size_t n : {0u, 17u, 255u, 256u}) {
            const Bytes plain = plain_frame(n, static_cast<std::uint32_t>(n) + 500, 8);
            const SealedBlock sealed = seal(writer, plain, n);
            Bytes opened;
            ASSERT_EQ(0u, open_block(reader, sealed, n, &opened)) << password.size() << "/" << n;
            EXPECT_EQ(plain, opened);
            EXPECT_EQ(kAesTag1 | kAesTag2 | kAesTag3, open_block(otherLength, sealed, n));
        }
    }
}

TEST(AesBlock, LargeBlockWithManyUnits)
{
    AesKeys writer = aes_keys_for("big"), reader = aes_keys_for("big");
    // 65543 bytes are 256 units of 256 bytes and 7 bytes for the closing steps.
    const std::size_t n = 65536 + 7;
    const Bytes plain = plain_frame(n, 9, 3000);
    Bytes opened;
    ASSERT_EQ(0u, open_block(reader, seal(writer, plain, n), n, &opened));
    EXPECT_EQ(plain, opened);
}

// Each shape of the closing steps: multiples of 16 run both closing steps,
// 17 bytes one full and a 1-byte step, 255 bytes no unit and a 15-byte step,
// 256 and 512 whole units, 1 byte only a partial step. A changed ciphertext
// byte anywhere, including the last one, is caught by tag 1 alone.
TEST(AesBlock, ClosingStepsCoverTheLastBytes)
{
    for (std::size_t n : {1u, 15u, 16u, 17u, 32u, 255u, 256u, 257u, 512u, 528u}) {
        AesKeys writer = aes_keys_for("edge"), reader = aes_keys_for("edge");
        const SealedBlock sealed = seal(writer, plain_frame(n, 40 + static_cast<std::uint32_t>(n), 2), n);
        // First, middle and last payload byte; for a length of 15 these are 0, 7 and 14, and for a
        // length of 1 all three are byte 0.
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            // A copy for each try: opening the damaged block moves the chain, and the reader
            // itself must still be at the start for the intact block below.
            AesKeys r = reader;
            SealedBlock bad = sealed;
            bad.frame[kPayloadAt + at] ^= 0x01;
            EXPECT_EQ(kAesTag1, open_block(r, bad, n)) << "length " << n << " byte " << at;
        }
        EXPECT_EQ(0u, open_block(reader, sealed, n)) << "length " << n;
    }
}

TEST(AesBlock, TamperingSetsTheDocumentedBits)
{
    const std::size_t n = 300;
    AesKeys writer = aes_keys_for("tamper");
    const AesKeys reader = aes_keys_for("tamper");
    const SealedBlock sealed = seal(writer, plain_frame(n, 77, 40), n);
    struct Case {
        const char* what;
        // A plain function pointer is enough, as none of the damaging lambdas captures anything.
        void (*damage)(SealedBlock&);
        unsigned expected;
    };
    // The three tag cases change bytes 3, 9 and 15 of the 16, one in each tag. A changed payload
    // byte affects tag 1 alone, while the check word and the bytes before the payload influence
    // all three.
    const Case cases[] = {
        {"nothing", [](SealedBlock&) {}, 0},
        {"payload byte", [](SealedBlock& b) { b.frame[kPayloadAt + 100] ^= 0x80; }, kAesTag1},
        {"tag 1 (also enters tag 3)", [](SealedBlock& b) { b.tags[3] ^= 1; }, kAesTag1 | kAesTag3},
        {"tag 2 (also enters tag 3)", [](SealedBlock& b) { b.tags[9] ^= 1; }, kAesTag2 | kAesTag3},
        {"tag 3", [](SealedBlock& b) { b.tags[15] ^= 1; }, kAesTag3},
        {"check word", [](SealedBlock& b) { b.check[2] ^= 1; }, kAesTag1 | kAesTag2 | kAesTag3},
        {"masked payload check", [](SealedBlock& b) { b.frame[22] ^= 1; }, kAesTag1 | kAesTag2 | kAesTag3},
        {"header byte", [](SealedBlock& b) { b.frame[9] ^= 1; }, kAesTag1 | kAesTag2 | kAesTag3},
    };
    for (const Case& c : cases) {
        AesKeys r = reader;
        SealedBlock b = sealed;
        c.damage(b);
        EXPECT_EQ(c.expected, open_block(r, b, n)) << c.what;
    }
}

TEST(AesBlock, WrongPasswordOrMemberFailsEveryTag)
{
    const std::size_t n = 64;
    AesKeys writer = aes_keys_for("right", 3);
    const SealedBlock sealed = seal(writer, plain_frame(n, 5, 10), n);
    AesKeys wrongPassword = aes_keys_for("wrong", 3);
    AesKeys wrongMember = aes_keys_for("right", 4);
    AesKeys noMember;
    // Archive keys without member keys: the transform refuses to start, and the result is the "not
    // done" value and not a set of tag bits.
    aes_password_keys(noMember, bytes_of("right"));
    EXPECT_EQ(kAesTag1 | kAesTag2 | kAesTag3, open_block(wrongPassword, sealed, n));
    EXPECT_EQ(kAesTag1 | kAesTag2 | kAesTag3, open_block(wrongMember, sealed, n));
    EXPECT_EQ(kAesNotDone, open_block(noMember, sealed, n));
}

TEST(AesBlock, MemberChainRequiresTheBlocksInOrder)
{
    AesKeys writer = aes_keys_for("chain");
    const AesKeys reader = aes_keys_for("chain");
    std::vector<SealedBlock> blocks;
    for (std::uint32_t i = 0; i < 4; ++i)
        blocks.push_back(seal(writer, plain_frame(48, 60 + i, 4), 48));

    AesKeys inOrder = reader;
    for (const SealedBlock& b : blocks)
        EXPECT_EQ(0u, open_block(inOrder, b, 48));

    // Skipping block 1: every later block fails its tag 2 (the chain), and
    // only that tag.
    AesKeys skipping = reader;
    EXPECT_EQ(0u, open_block(skipping, blocks[0], 48));
    // The payload and its other tags are intact. Tag 2 alone depends on the preceding blocks, and
    // it stays wrong for the rest of the member because block 1 never entered the chain.
    EXPECT_EQ(kAesTag2, open_block(skipping, blocks[2], 48));
    EXPECT_EQ(kAesTag2, open_block(skipping, blocks[3], 48));

    // Swapped order.
    AesKeys swapped = reader;
    EXPECT_EQ(kAesTag2, open_block(swapped, blocks[1], 48));
    // Block 0 would pass on fresh keys. It fails here because the failed attempt on block 1 had
    // already moved the chain.
    EXPECT_EQ(kAesTag2, open_block(swapped, blocks[0], 48));

    // New member keys restart the chain.
    AesKeys restarted = reader;
    // Run just to move the chain away from its start; the result does not matter.
    open_block(restarted, blocks[1], 48);
    aes_member_keys(restarted, 1);
    EXPECT_EQ(0u, open_block(restarted, blocks[0], 48));
}

TEST(AesBlock, RefusesAPayloadBeyondTheFrame)
{
    AesKeys keys = aes_keys_for("short");
    Bytes frame(26 + 10);
    const Bytes original = frame;
    std::array<std::uint8_t, 4> check{};
    std::array<std::uint8_t, 16> tags{};
    // The frame has room for 10 payload bytes, and 11 are asked for. The next call is too short
    // even for the 26 bytes in front of an empty payload.
    EXPECT_EQ(kAesNotDone, aes_block_transform(keys, AesDirection::encrypt, frame, 11, check, tags));
    EXPECT_EQ(kAesNotDone, aes_block_transform(keys, AesDirection::decrypt, std::span<std::uint8_t>(frame.data(), 20),
                                               0, check, tags));
    // A refusal has to come before the first write, so the buffer stays as it was in both
    // directions.
    EXPECT_EQ(original, frame);
}

// The payload masking alone: the writer's masking and the reader's unmasking
// are inverse and agree on the check value, for every length and for
// length-section sizes below, at and beyond the payload length.
TEST(AesPayloadMask, InverseForAllLengthsAndLengthSections)
{
    for (std::size_t n = 0; n <= 400; ++n) {
        for (std::uint32_t ls : {0u, 1u, 40u, 200u, 65535u}) {
            const Bytes plain = random_bytes(n, static_cast<std::uint32_t>(n * 7 + ls));
            Bytes d = plain;
            const std::uint32_t seed = 0x12345678u ^ static_cast<std::uint32_t>(n);
            const std::uint32_t written = payload_mask(d.data(), n, seed, static_cast<std::uint16_t>(ls));
            // An empty payload cannot change, and a single byte would equal its masked form about
            // once in 256 tries, so a difference is demanded from 8 bytes on.
            if (n >= 8) {
                ASSERT_NE(plain, d) << n;
            }
            const std::uint32_t read = payload_unmask(d.data(), n, seed, static_cast<std::uint16_t>(ls));
            ASSERT_EQ(plain, d) << "length " << n << " ls " << ls;
            // The reader gets the check value from the data it unmasks and must arrive at the
            // value the writer got.
            ASSERT_EQ(written, read) << "length " << n << " ls " << ls;
        }
    }
    Bytes empty;
    // data() of an empty vector may be null, so a length of 0 must not touch the pointer. The
    // result is 0 even though the seed is 99.
    EXPECT_EQ(0u, payload_unmask(empty.data(), 0, 99, 0));
}

// The masked bytes themselves, not only that unmasking inverts them: one
// CRC over the masked payloads of lengths 0 to 400 and their check values,
// as the byte-by-byte masking gave it. A change of the word walks or the
// rotations that mask and unmask alike would still be inverse, not this.
TEST(AesPayloadMask, KnownMaskedBytes)
{
    std::uint32_t digest = 0;
    for (std::size_t n = 0; n <= 400; ++n) {
        Bytes d(n);
        for (std::size_t i = 0; i < n; ++i)
            d[i] = static_cast<std::uint8_t>(i * 37 + n);
        const std::uint32_t check = payload_mask(d.data(), n, 0x9E3779B9u ^ static_cast<std::uint32_t>(n),
                                                 static_cast<std::uint16_t>(n / 3));
        digest = crc32(d.data(), n, digest ^ check);
    }
    EXPECT_EQ(digest, 0xCA9AE807u);
}

}  // namespace
