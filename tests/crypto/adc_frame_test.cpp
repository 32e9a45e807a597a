/*
 * Builds ADC frames and hands them, intact or damaged, to the frame check, which restores the
 * payload in place and returns 0 or an error code. A Side holds the keys of one end; its AES keys
 * also carry a chain from block to block, so writer and reader need separate Sides and must handle
 * the blocks in the same order. Damage is either a plain byte change, which the unkeyed checks
 * notice, or a change sealed again by reseal, which gets past them to the later checks. The last
 * test pins the built bytes themselves with one digest per protection.
 */
#include "archive/crypto/block_auth_hash.h"
#include "crypto_test_util.h"
#include "support/checksums.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace crypto_test;

namespace {

constexpr const char* kPassword = "frame password";

// Each of the three high bytes is widened to 32 unsigned bits before its shift; as a plain int, a
// first byte of 0x80 or more would be shifted into the sign bit.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void put_be32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Keys of one side (writer or reader) for every kind of protection.
struct Side {
    OwnCipherKey own{kPassword};
    AesKeys aes = aes_keys_for(kPassword);
    // The result points at this Side's aes, so the Side must outlive it. The AES chain advances in
    // the Side itself, and calling keys() again does not restart it.
    BlockKeys keys() { return {own.state, &aes}; }
};

// Derives the fields from the payload length alone, so a test can call it again after the check
// and compare them with what the frame holds.
AdcBlockFields fields_for(std::size_t p)
{
    AdcBlockFields f;
    // The frame has three bytes for this length, and the builder refuses more. The longest payload
    // used here, 65536, gives 196609, which fits.
    f.origLength = static_cast<std::uint32_t>(3 * p + 1) & 0xFFFFFF;
    f.further = {1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(p)};
    f.leadWord = 0xC0FFEE00u + static_cast<std::uint32_t>(p);
    f.lengthSectionSize = static_cast<std::uint16_t>(p / 4);
    return f;
}

// Advances the writer's AES chain when the protection is aes. A refused build is reported with
// EXPECT, because ASSERT cannot be used in a function that returns a value; the frame is returned
// regardless.
Bytes build(Side& writer, BlockProtection protection, const Bytes& payload)
{
    Bytes frame(adc_frame_size(payload.size(), protection));
    EXPECT_EQ(0, adc_frame_build(payload, fields_for(payload.size()), protection, writer.keys(), frame));
    return frame;
}

// Changes the frame, since decryption happens in place, and moves the reader's AES chain on. A
// test that needs the same frame twice must keep a copy and use a fresh Side.
int check(Side& reader, BlockProtection protection, Bytes& frame, AdcFrameInfo* info = nullptr)
{
    AdcFrameInfo local;
    return adc_frame_check(frame, protection, reader.keys(), info ? *info : local);
}

// What a forger without the key can do: undo the payload CRC-32 (and the
// AES tail scrambling), change the checked bytes, and seal the frame again;
// with refreshAuth also the block authentication value.
void reseal(Bytes& f, std::size_t p, bool aes, const std::function<void(std::uint8_t*)>& damage,
            bool refreshAuth = false)
{
    // The checked region is the 8 bytes before the payload and the payload itself, ending where
    // the CRC-32 begins: for p = 100 it covers bytes 18 to 125 and e is at 126. In the damage
    // callbacks, payload byte i is therefore region[8 + i].
    std::uint8_t* region = f.data() + 18;
    std::uint8_t* e = f.data() + 26 + p;
    const std::uint32_t old = be32(e);
    // The writer XORs the CRC into the first word as its last step, so it has to come out first;
    // descrambling with it still in place would give wrong bytes.
    put_be32(region, be32(region) ^ old);
    crc32_descramble(region, p + 8, 0xFFFFFFFFu);
    // At this point the region of an encrypted frame is still ciphertext, so the change hits what
    // the cipher produced and not the plain payload.
    damage(region);
    if (aes) {
        std::uint8_t* tail = e + 4;
        // The tail is 28 scrambled bytes followed by their CRC-16. It must be descrambled before
        // the authentication value in its first four bytes can be replaced.
        crc16_descramble(tail, 28);
        if (refreshAuth) {
            // The authentication value is the hash of the region with the header check XORed into
            // its upper half. It is taken after the damage, so it matches the forged bytes.
            const std::uint32_t h = (std::uint32_t{f[16]} << 8) | f[17];
            put_be32(tail, block_auth_hash({region, p + 8}) ^ (h << 16));
        }
        // Without refreshAuth this restores the tail as it was: its CRC-16 holds, but the old
        // authentication value no longer fits the region.
        const std::uint16_t c = crc16_scramble(tail, 28);
        tail[28] = static_cast<std::uint8_t>(c >> 8);
        tail[29] = static_cast<std::uint8_t>(c);
    }
    // Scrambling must come before the XOR, because the CRC is computed over the region without it.
    // The same value goes into the first word and behind the payload.
    const std::uint32_t crc = crc32_scramble(region, p + 8, 0xFFFFFFFFu);
    put_be32(region, be32(region) ^ crc);
    put_be32(e, crc);
}

TEST(AdcFrame, RoundTripsEveryProtection)
{
    for (BlockProtection protection : {BlockProtection::none, BlockProtection::own_cipher, BlockProtection::aes}) {
        // Both Sides live through all the lengths of one protection, so for aes this also runs one
        // chain through more than 200 blocks.
        Side writer, reader;
        std::vector<std::size_t> lengths;
        // Without AES a payload needs at least 4 bytes, the room for the moved check fields; with
        // AES it may be empty.
        for (std::size_t p = protection == BlockProtection::aes ? 0 : 4; p <= 200; ++p)
            lengths.push_back(p);
        lengths.insert(lengths.end(), {1000, 65536});
        for (std::size_t p : lengths) {
            const Bytes payload = random_bytes(p, static_cast<std::uint32_t>(p) + 11);
            Bytes frame = build(writer, protection, payload);
            // The length word counts the bytes that follow it, so it is 4 less than the frame
            // size.
            ASSERT_EQ(frame.size() - 4, be32(frame.data()));
            AdcFrameInfo info;
            ASSERT_EQ(0, check(reader, protection, frame, &info)) << "payload " << p;
            ASSERT_EQ(p, info.payloadLength);
            ASSERT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin() + 26)) << "payload " << p;
            const AdcBlockFields f = fields_for(p);
            // Read after the check, which has restored these two bytes: they lie inside the
            // scrambled region.
            EXPECT_EQ(f.lengthSectionSize, (frame[24] << 8) | frame[25]);
            EXPECT_EQ(f.origLength, (std::uint32_t{frame[5]} << 16) | (frame[6] << 8) | frame[7]);
            EXPECT_EQ(crc16(frame.data(), 16), info.headerCheck);
        }
    }
}

TEST(AdcFrame, EncryptionHidesThePayload)
{
    const Bytes payload(300, 0x41);
    for (BlockProtection protection : {BlockProtection::own_cipher, BlockProtection::aes}) {
        Side writer;
        Bytes frame = build(writer, protection, payload);
        // Undo the CRC-32 scrambling: what is left must still not be the text.
        std::uint8_t* region = frame.data() + 18;
        put_be32(region, be32(region) ^ be32(frame.data() + 26 + 300));
        crc32_descramble(region, 308, 0xFFFFFFFFu);
        // Looks at the first 300 - 64 = 236 payload bytes. Plain text would give 236 matches,
        // while evenly spread bytes give about one.
        EXPECT_LT(std::count(frame.begin() + 26, frame.begin() + 26 + 236, 0x41), 20);
    }
}

// Which damaged byte gives which code. Offsets: 0 length word, 9 header,
// 16 header check, 19 first checked word, 26 + i payload byte i, E = 26 + P
// payload CRC-32, E + 4 AES tail, N end marker.
TEST(AdcFrame, EachDamageGivesItsCode)
{
    constexpr std::size_t P = 100;
    constexpr std::size_t E = 26 + P;
    struct Case {
        const char* what;
        BlockProtection protection;
        std::function<void(Bytes&)> damage;
        int expected;
    };
    // The offset is captured by value because the returned lambda is called long after flip has
    // returned.
    const auto flip = [](std::size_t at) { return [at](Bytes& f) { f[at] ^= 0x04; }; };
    const auto end_marker = [](Bytes& f) { f[f.size() - 4] = 'z'; };
    using enum BlockProtection;
    // regionByte counts from byte 18 of the frame, unlike the offsets given to flip: 8 + 3 here is
    // the same byte as 26 + 3 there.
    const auto forged = [](bool aes, std::size_t regionByte, bool refreshAuth = false) {
        return [=](Bytes& f) { reseal(f, P, aes, [=](std::uint8_t* r) { r[regionByte] ^= 0x10; }, refreshAuth); };
    };
    // The same AES payload byte shows the layers: flipped it fails the CRC-32 (63), resealed it
    // fails the authentication value (357), and with that value refreshed only the keyed check is
    // left (29). The length word gives 64 and not 11 because the header check covers it and is
    // judged before the size.
    const Case cases[] = {
        {"length word", none, flip(1), 64},
        {"header byte", none, flip(9), 64},
        {"header check", none, flip(16), 64},
        {"end marker", none, end_marker, 11},
        {"first checked word", none, flip(19), 63},
        {"payload byte", none, flip(26 + 50), 63},
        {"payload CRC-32", none, flip(E + 2), 63},
        {"forged last payload byte", none, forged(false, 8 + P - 5), 63},
        {"forged moved byte", none, forged(false, 5), 63},
        {"header byte", own_cipher, flip(12), 64},
        {"end marker", own_cipher, end_marker, 11},
        {"payload byte", own_cipher, flip(26 + 99), 63},
        {"forged payload byte", own_cipher, forged(false, 8 + 60), 29},
        {"forged first word", own_cipher, forged(false, 1), 29},
        {"header byte", aes, flip(4), 64},
        {"end marker", aes, end_marker, 11},
        {"tail tag byte", aes, flip(E + 4 + 14), 356},
        {"tail check", aes, flip(E + 4 + 29), 356},
        {"payload byte", aes, flip(26 + 3), 63},
        {"forged payload byte", aes, forged(true, 8 + 3), 357},
        {"forged payload byte and value", aes, forged(true, 8 + 3, true), 29},
        {"forged masked check", aes, forged(true, 4, true), 29},
    };
    for (const Case& c : cases) {
        Side writer, reader;
        const Bytes payload = random_bytes(P, 21);
        Bytes frame = build(writer, c.protection, payload);
        Bytes intact = frame;
        // Proves that the frame was good before the damage, so the expected code comes from the
        // damage alone. It works on a copy because the check changes the bytes.
        ASSERT_EQ(0, check(reader, c.protection, intact)) << c.what;
        // reader has already moved its AES chain past this block and would answer 29 even for an
        // intact one.
        Side freshReader;
        c.damage(frame);
        EXPECT_EQ(c.expected, check(freshReader, c.protection, frame))
            << c.what << " (protection " << static_cast<int>(c.protection) << ")";
    }
}

TEST(AdcFrame, WrongOrMissingPasswordIsCode29)
{
    for (BlockProtection protection : {BlockProtection::own_cipher, BlockProtection::aes}) {
        for (std::size_t p : {5u, 64u, 700u}) {
            Side writer;
            const Bytes original = build(writer, protection, random_bytes(p, 4));
            Bytes frame = original;
            struct WrongSide {
                // Differs from kPassword only in the case of the last letter.
                OwnCipherKey own{"frame passworD"};
                AesKeys aes = aes_keys_for("frame passworD");
            } wrong;
            AdcFrameInfo info;
            EXPECT_EQ(29, adc_frame_check(frame, protection, {wrong.own.state, &wrong.aes}, info))
                << "payload " << p;
            // The failed check may have changed the frame, so the second attempt starts again from
            // the original bytes.
            frame = original;
            EXPECT_EQ(29, adc_frame_check(frame, protection, BlockKeys{}, info)) << "no password";
        }
    }
}

TEST(AdcFrame, PayloadCheckCoversTheLast64Bytes)
{
    // A short payload is checked whole; in a longer one, forged bytes before
    // the last 64 are left to the decoder.
    struct Case {
        std::size_t payload;
        std::size_t damagedByte;
        int expected;
    };
    // With 100 bytes the checked part starts at 100 - 64 = 36: byte 36 is the first one noticed
    // and byte 35 the last one let through. Ten bytes are fewer than 64, so byte 0 is covered too.
    for (const Case c : {Case{10, 0, 63}, Case{100, 36, 63}, Case{100, 35, 0}}) {
        Side writer, reader;
        Bytes frame = build(writer, BlockProtection::none, random_bytes(c.payload, 8));
        reseal(frame, c.payload, false, [&](std::uint8_t* r) { r[8 + c.damagedByte] ^= 1; });
        EXPECT_EQ(c.expected, check(reader, BlockProtection::none, frame))
            << "payload " << c.payload << " byte " << c.damagedByte;
    }
}

TEST(AdcFrame, MalformedFramesAreFormatErrors)
{
    Side side;
    // Too short for a header check.
    Bytes tiny(17);
    EXPECT_EQ(11, check(side, BlockProtection::none, tiny));

    // The buffer does not match the length word.
    Bytes frame = build(side, BlockProtection::none, random_bytes(40, 1));
    Bytes cut(frame.begin(), frame.end() - 1);
    EXPECT_EQ(11, check(side, BlockProtection::none, cut));

    // An AES segment whose block has no AES tail.
    Bytes plain = build(side, BlockProtection::none, random_bytes(40, 2));
    EXPECT_EQ(11, check(side, BlockProtection::aes, plain));

    // A plain block with a payload too short for its moved check fields, and
    // one whose extension length runs past its length.
    for (std::uint8_t x : {std::uint8_t{0}, std::uint8_t{10}}) {
        // 36 bytes in all, with 32 in the length word. The 26 bytes in front, the CRC-32 and the
        // end marker leave a payload of 2, below the minimum of 4.
        Bytes small(4 + 32, 0);
        small[3] = 32;
        small[4] = x;
        // Computed after the length and x are set, since it covers both. A stale value would give
        // 64 and the payload length would never be looked at.
        const std::uint16_t h = crc16(small.data(), 16);
        small[16] = static_cast<std::uint8_t>(h >> 8);
        small[17] = static_cast<std::uint8_t>(h);
        // A wrong end marker also gives 11, so it has to be right for the result to say anything
        // about the lengths.
        std::copy_n("ZOLT", 4, small.end() - 4);
        EXPECT_EQ(11, check(side, BlockProtection::none, small)) << "x " << int{x};
    }
}

TEST(AdcFrame, BuilderRefusesWhatItCannotWrite)
{
    Side side;
    const Bytes payload = random_bytes(50, 3);
    Bytes frame(adc_frame_size(50, BlockProtection::none));
    // The buffer must have exactly the size adc_frame_size gives; one byte more is refused.
    Bytes tooLong(frame.size() + 1);
    EXPECT_EQ(-1, adc_frame_build(payload, {}, BlockProtection::none, {}, tooLong));
    Bytes forThree(adc_frame_size(3, BlockProtection::none));
    EXPECT_EQ(-1, adc_frame_build(Bytes(3), {}, BlockProtection::none, {}, forThree));
    AdcBlockFields big;
    // One more than 0xFFFFFF, the largest value three bytes can hold.
    big.origLength = 1u << 24;
    EXPECT_EQ(-1, adc_frame_build(payload, big, BlockProtection::none, {}, frame));
    Bytes own(adc_frame_size(50, BlockProtection::own_cipher));
    EXPECT_EQ(-1, adc_frame_build(payload, {}, BlockProtection::own_cipher, {}, own));
    Bytes aes(adc_frame_size(50, BlockProtection::aes));
    EXPECT_EQ(-1, adc_frame_build(payload, {}, BlockProtection::aes, {}, aes));
    // The buffer and payload just refused are accepted once keys are given, so the refusal above
    // was due to the missing keys.
    EXPECT_EQ(0, adc_frame_build(payload, {}, BlockProtection::aes, side.keys(), aes));
}

TEST(AdcFrame, AesBlocksOfAMemberMustBeReadInOrder)
{
    Side writer;
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 3; ++i)
        frames.push_back(build(writer, BlockProtection::aes, random_bytes(80, 30 + i)));
    Side inOrder, skipping;
    // Takes copies, because the check changes the frame and the first and third are needed again
    // below.
    for (Bytes f : frames)
        EXPECT_EQ(0, check(inOrder, BlockProtection::aes, f));
    Bytes first = frames[0], third = frames[2];
    EXPECT_EQ(0, check(skipping, BlockProtection::aes, first));
    // This reader's chain lacks the second block, so the third fails its keyed check although its
    // bytes are intact.
    EXPECT_EQ(29, check(skipping, BlockProtection::aes, third));
}

}  // namespace

namespace {

// Every byte of a frame is covered by some check: damaging any one of them,
// in any protection, never passes, and gives one of the block codes.
TEST(AdcFrame, NoSingleDamagedBytePasses)
{
    // Leaves out 0, so a damaged frame that passes fails the test, as does any code outside the
    // block codes.
    const std::set<int> allowed = {11, 29, 63, 64, 356, 357};
    for (BlockProtection protection : {BlockProtection::none, BlockProtection::own_cipher, BlockProtection::aes}) {
        Side writer;
        const Bytes frame = build(writer, protection, random_bytes(90, 17));
        for (std::size_t at = 0; at < frame.size(); ++at) {
            for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
                // The frame is its writer's first AES block, so each attempt needs a reader whose
                // chain is at the start; otherwise 29 could come from the order instead of the
                // damage.
                Side reader;
                Bytes damaged = frame;
                damaged[at] ^= mask;
                const int rc = check(reader, protection, damaged);
                ASSERT_TRUE(allowed.count(rc)) << "byte " << at << " gave " << rc;
            }
        }
    }
}

}  // namespace

// The frames themselves, not only that the reader opens what the writer
// built: one CRC over the frames of a row of payload lengths (the AES member
// chain running through them), for each protection, as the byte-by-byte
// cipher steps built them. The crypto tests run once with the processor's
// AES instructions and once without.
TEST(AdcFrame, KnownFramesForEveryProtection)
{
    const Bytes password = bytes_of("known answer");
    OwnCipherKey own("known answer");
    AesKeys aes;
    // The archive keys from the password must exist before the member keys can be derived from
    // them.
    ASSERT_TRUE(aes_password_keys(aes, password));
    ASSERT_TRUE(aes_member_keys(aes, 3));
    const BlockKeys keys{own.state, &aes};
    const struct {
        BlockProtection protection;
        std::uint32_t digest;
    } cases[] = {
        {BlockProtection::none, 0x08DD7570u},
        {BlockProtection::own_cipher, 0xB380D3F9u},
        {BlockProtection::aes, 0x0DBA99D0u},
    };
    for (const auto& c : cases) {
        std::uint32_t digest = 0;
        // Begins at 4, the shortest payload all three protections accept, and steps around
        // multiples of 16 and 256.
        for (std::size_t p : {4u, 5u, 9u, 16u, 17u, 31u, 32u, 33u, 40u, 255u, 256u, 257u, 300u, 600u, 4100u}) {
            Bytes payload(p);
            for (std::size_t i = 0; i < p; ++i)
                payload[i] = static_cast<std::uint8_t>(i * 13 + p);
            AdcBlockFields f;
            f.origLength = static_cast<std::uint32_t>(3 * p + 1);
            f.further = {1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(p)};
            f.leadWord = 0xC0FFEE00u + static_cast<std::uint32_t>(p);
            f.lengthSectionSize = static_cast<std::uint16_t>(p / 4);
            Bytes frame(adc_frame_size(p, c.protection));
            ASSERT_EQ(0, adc_frame_build(payload, f, c.protection, keys, frame));
            // Each CRC continues from the previous one, so the order of the lengths is part of the
            // known value; adding or moving a length changes all three digests.
            digest = crc32(frame.data(), frame.size(), digest);
        }
        EXPECT_EQ(digest, c.digest) << static_cast<int>(c.protection);
    }
}
