#include "archive/crypto/aes_trailer.h"
#include "crypto_test_util.h"

#include <gtest/gtest.h>

using namespace crypto_test;

namespace {

using Trailer = std::array<std::uint8_t, kTrailerLength>;
using Auth = std::array<std::uint8_t, kTrailerAuthLength>;

// A member trailer (type 0x27) or file trailer (0x2F) with counters.
Trailer trailer(std::uint8_t type, std::uint32_t member)
{
    Trailer t{};
    t[0] = type;
    t[4] = static_cast<std::uint8_t>(member);
    t[6] = 0xA2;
    t[20] = 0x40;  // original bytes
    t[28] = 0x03;  // original records
    t[36] = 0x55;  // archive bytes
    t[44] = 0x02;  // archive records
    return t;
}

Auth generate_member(AesKeys& writer, const Trailer& t)
{
    Auth a{};
    EXPECT_EQ(0u, faestm(writer, AesDirection::encrypt, t, a));
    return a;
}

// A writer that authenticates members 1..count in order and then the file.
struct WrittenArchive {
    std::vector<Auth> members;
    Auth file{};
};

WrittenArchive write_archive(const char* password, std::uint32_t count)
{
    WrittenArchive w;
    AesKeys writer = aes_keys_for(password, 1);
    for (std::uint32_t m = 1; m <= count; ++m) {
        aes_member_keys(writer, m);
        w.members.push_back(generate_member(writer, trailer(0x27, m)));
    }
    EXPECT_EQ(0u, faestf(writer, AesDirection::encrypt, trailer(0x2F, count), w.file));
    return w;
}

TEST(AesTrailer, VerifiesWhatTheWriterGenerated)
{
    const WrittenArchive w = write_archive("trailer", 3);
    AesKeys reader = aes_keys_for("trailer", 1);
    for (std::uint32_t m = 1; m <= 3; ++m) {
        aes_member_keys(reader, m);
        Auth a = w.members[m - 1];
        EXPECT_EQ(0u, faestm(reader, AesDirection::decrypt, trailer(0x27, m), a)) << "member " << m;
    }
    Auth f = w.file;
    EXPECT_EQ(0u, faestf(reader, AesDirection::decrypt, trailer(0x2F, 3), f));
    EXPECT_EQ(0, f[0] | f[1] | f[2] | f[3]) << "writers store w0 = 0 in the file trailer";
}

TEST(AesTrailer, OnlyTheTypeByteEntersTheValue)
{
    AesKeys writer = aes_keys_for("fields");
    const Trailer base = trailer(0x27, 1);
    AesKeys w1 = writer;
    const Auth expected = generate_member(w1, base);
    for (std::size_t at = 1; at < kTrailerLength; ++at) {
        Trailer changed = base;
        changed[at] ^= 0x5A;  // member number, time stamp or a counter
        AesKeys w = writer;
        EXPECT_EQ(expected, generate_member(w, changed)) << "byte " << at;
    }
    Trailer typed = base;
    typed[0] = 0x17;
    AesKeys w = writer;
    EXPECT_NE(expected, generate_member(w, typed));

    AesKeys reader = writer;
    Auth a = expected;
    EXPECT_NE(0u, faestm(reader, AesDirection::decrypt, typed, a));
}

TEST(AesTrailer, EachStoredWordSetsItsBit)
{
    const WrittenArchive w = write_archive("bits", 1);
    const AesKeys reader = aes_keys_for("bits", 1);
    // w0 and w1 also enter the third round, so a changed w0 or w1 changes
    // the expected w2 as well.
    struct Case {
        std::size_t byte;
        unsigned expected;
    };
    for (const Case c : {Case{0, kTrailerWord0 | kTrailerWord2}, Case{5, kTrailerWord1 | kTrailerWord2},
                         Case{11, kTrailerWord2}}) {
        AesKeys r = reader;
        Auth a = w.members[0];
        a[c.byte] ^= 0x01;
        EXPECT_EQ(c.expected, faestm(r, AesDirection::decrypt, trailer(0x27, 1), a)) << "byte " << c.byte;
    }
    AesKeys wrong = aes_keys_for("Bits", 1);
    Auth a = w.members[0];
    EXPECT_EQ(kTrailerWord0 | kTrailerWord1 | kTrailerWord2,
              faestm(wrong, AesDirection::decrypt, trailer(0x27, 1), a));
}

TEST(AesTrailer, FileTrailerIgnoresWordZeroAndChecksTheOthers)
{
    const WrittenArchive w = write_archive("file", 1);
    AesKeys reader = aes_keys_for("file", 1);
    Auth m = w.members[0];
    ASSERT_EQ(0u, faestm(reader, AesDirection::decrypt, trailer(0x27, 1), m));
    struct Case {
        std::size_t byte;
        unsigned expected;
    };
    for (const Case c : {Case{0, 0u}, Case{3, 0u}, Case{4, kTrailerWord1 | kTrailerWord2}, Case{8, kTrailerWord2}}) {
        AesKeys r = reader;
        Auth f = w.file;
        f[c.byte] ^= 0xFF;
        EXPECT_EQ(c.expected, faestf(r, AesDirection::decrypt, trailer(0x2F, 1), f)) << "byte " << c.byte;
    }
    // The file trailer depends on the member trailers authenticated before.
    AesKeys skipped = aes_keys_for("file", 1);
    Auth f = w.file;
    EXPECT_NE(0u, faestf(skipped, AesDirection::decrypt, trailer(0x2F, 1), f));
}

TEST(AesTrailer, ArchiveChainLinksMemberTrailers)
{
    const WrittenArchive w = write_archive("linked", 3);
    const auto verify = [&](AesKeys& r, std::uint32_t m, Auth a) {
        aes_member_keys(r, m);
        return faestm(r, AesDirection::decrypt, trailer(0x27, m), a);
    };

    // A member trailer left unverified (relaxed checks after a skipped
    // member) leaves the chain behind: the next one differs in w1 only.
    AesKeys skipping = aes_keys_for("linked", 1);
    aes_member_keys(skipping, 2);
    EXPECT_EQ(kTrailerWord1, verify(skipping, 2, w.members[1]));

    // Verifying replaces the chain even when the result is not zero: with
    // only w2 damaged the chain advances as the writer's did.
    AesKeys damaged = aes_keys_for("linked", 1);
    Auth bad = w.members[0];
    bad[10] ^= 1;
    EXPECT_EQ(kTrailerWord2, verify(damaged, 1, bad));
    EXPECT_EQ(0u, verify(damaged, 2, w.members[1]));
    EXPECT_EQ(0u, verify(damaged, 3, w.members[2]));
}

TEST(AesTrailer, NeedsKeys)
{
    AesKeys none;
    Auth a{};
    EXPECT_EQ(kAesNotDone, faestm(none, AesDirection::encrypt, trailer(0x27, 1), a));
    EXPECT_EQ(kAesNotDone, faestf(none, AesDirection::decrypt, trailer(0x2F, 1), a));
}

}  // namespace
