// Every method, both character sets, the binary storage forms and the
// character form, without encryption and with both encryption kinds:
// archives packed by the engine come back record for record.
#include <gtest/gtest.h>

#include <random>

#include "read_util.h"

namespace {

using namespace archive;
using readif::Bytes;

// Runs pack and read-back round trips through the whole engine. combinations() lists the valid
// settings and the first test packs two members for each of them, then checks open info, records,
// totals and close counts in the order a caller meets them. describe() names the failing
// combination. The second test does the same for very large DC8 records, and the third calls the
// block encoder directly to show that the data chosen for method 4 really ends up stored.
struct Combo {
    int method;
    int charset;
    StorageForm storage;
    bool checkWords;
    int encryption;
};

std::string describe(const Combo& c)
{
    return "method " + std::to_string(c.method) + " charset " + std::to_string(c.charset) + " storage " +
           std::to_string(static_cast<int>(c.storage)) + (c.checkWords ? " check words" : "") + " encryption " +
           std::to_string(c.encryption);
}

// Yields 54 entries, 27 per character set. CX8, VR8, DC8 and its variant give 3 each (two binary
// forms plus one with check words), ADC and 4 give 7 each (two forms times three encryptions plus
// one), and CX7 gives 1.
std::vector<Combo> combinations()
{
    std::vector<Combo> out;
    for (int method : {kMethodCX8, kMethodCX7, kMethodVR8, kMethodADC, 4, kMethodDC8, kMethodDC8Variant})
        for (int charset : {kCharsetAscii, kCharsetEbcdic})
            for (StorageForm storage :
                 {StorageForm::LengthPrefixed, StorageForm::FixedRecords, StorageForm::CharacterLines}) {
                bool character = storage == StorageForm::CharacterLines;
                if ((method == kMethodCX7) != character)
                    continue;  // CX7 lives in the character form only, and only CX7 does
                for (int encryption : {kEncryptNone, kEncryptOwn, kEncryptAes}) {
                    // Encryption is combined with ADC and method 4 only; the other methods run in
                    // the clear.
                    if (encryption != kEncryptNone && method != kMethodADC && method != 4)
                        continue;
                    out.push_back({method, charset, storage, false, encryption});
                    // Check words are an extra entry beside the plain one, so fixed records are
                    // covered both with and without them.
                    if (storage == StorageForm::FixedRecords && encryption == kEncryptNone)
                        out.push_back({method, charset, storage, true, encryption});
                }
            }
    return out;
}

TEST(ReadInterfaceMatrix, EveryCombinationDeliversTheRecordsByteExact)
{
    int seen = 0;
    for (const Combo& c : combinations()) {
        SCOPED_TRACE(describe(c));
        bool ndc = c.method == 4;
        std::vector<PackMember> members(2);
        members[0].name = "FIRST.DAT";
        // Method 4 needs records that do not compress, hence random ones; the last test confirms
        // that such data is stored.
        members[0].records = ndc ? readif::random_records(100, 200, 7)
                                 : readif::make_records(250, c.charset == kCharsetEbcdic, 11);
        members[0].userData = readif::bytes_of("comment");
        members[1].name = "SECOND";
        members[1].records = readif::make_records(40, c.charset == kCharsetEbcdic, 12);
        PackOptions o;
        o.method = c.method;
        o.charset = c.charset;
        o.storage = c.storage;
        o.checkWords = c.checkWords;
        o.security = c.checkWords;  // trailers with their counts checked as well
        o.encryption = c.encryption;
        o.password = c.encryption != kEncryptNone ? "Geheim-42" : "";
        o.blockBytes = 3000;  // several blocks per member
        Bytes image;
        // A failed ASSERT ends the whole test, so later combinations are not tried; the trace
        // names the one that stopped it.
        ASSERT_EQ(pack_archive(o, members, image), 0);
        readif::ArchiveFile file(image);
        // Declared after file, so it is destroyed first, even when an ASSERT leaves the loop body
        // early.
        readif::OpenArchive a(file.path());
        ASSERT_EQ(a.rc(), 0);
        EXPECT_EQ(a.info().info, 200);
        EXPECT_EQ(a.info().elementType, 1);
        EXPECT_EQ(a.info().charset, c.charset);
        int expectedStart = c.method == 4 ? kMethodADC : c.method;
        if (c.method == kMethodVR8 || c.method == kMethodDC8)
            expectedStart = kMethodCX8;  // the header starts a CX8-family member; the blocks say more
        EXPECT_EQ(a.info().method & 0x0F, expectedStart);
        if (c.encryption != kEncryptNone) {
            // The length is passed explicitly: 9 is the size of the password packed above, so both
            // places must change together. It has to be given before the first record is read.
            ASSERT_EQ(archive_set_password(a.handle(), 9, reinterpret_cast<const unsigned char*>("Geheim-42")), 0);
        }
        auto r = readif::read_all(a.handle());
        EXPECT_EQ(r.rc, 2);
        ASSERT_EQ(r.members.size(), 2u);
        EXPECT_EQ(r.members[0].name, "FIRST.DAT");
        EXPECT_EQ(r.members[1].name, "SECOND");
        for (std::size_t m = 0; m < 2; ++m) {
            ASSERT_EQ(r.members[m].records.size(), members[m].records.size()) << m;
            for (std::size_t i = 0; i < members[m].records.size(); ++i)
                ASSERT_EQ(r.members[m].records[i], members[m].records[i]) << m << "/" << i;
        }
        // Asked after reading, this gives the method of the blocks: VR8 reports itself here
        // although the open info said CX8. Method 4 still shows as ADC.
        std::int32_t method = 0;
        archive_query_method(a.handle(), &method);
        EXPECT_EQ(method, c.method == 4 ? kMethodADC : c.method);
        ArchiveTotals totals{};
        EXPECT_EQ(archive_end_member(a.handle(), &totals), 0);
        std::uint64_t bytes = 0;
        for (const auto& m : members)
            for (const auto& rec : m.records)
                bytes += rec.size();
        // The totals run over both members, for example 250 + 40 = 290 records.
        EXPECT_EQ(totals.records, static_cast<std::int32_t>(members[0].records.size() + members[1].records.size()));
        EXPECT_EQ(totals.bytes.low, static_cast<std::int32_t>(bytes));
        ArchiveCloseCounts counts = a.close();
        EXPECT_EQ(a.closeRc(), 0);
        EXPECT_EQ(counts.records, totals.records);
        EXPECT_GT(counts.archiveRecords, 2);
        EXPECT_GT(counts.archiveBytes.low, 0);
        ++seen;
    }
    // Guards against combinations() silently dropping cases; adding a method or form means
    // recounting this number.
    EXPECT_EQ(seen, 54);
}

// DC8 members in blocks of the packer's own size (up to 65521 decoded bytes,
// block size 65536): records of random lengths, some filling a block on
// their own, others just over its edge, in both binary storage forms.
TEST(ReadInterfaceMatrix, Dc8FullSizeBlocksComeBack)
{
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        // A fixed seed makes the sizes, bytes and positions the same on each run.
        std::mt19937 rng(seed);
        std::vector<Bytes> records = readif::make_records(600, seed % 2 == 0, seed);
        for (std::size_t length : {std::size_t{65509}, std::size_t{40000}, std::size_t{65508}, std::size_t{1}}) {
            Bytes big(length);
            // About six bytes in seven are 0x40, which gives runs to compress, broken up by random
            // values.
            for (auto& b : big)
                b = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 0x40);
            // The position is taken modulo the current size, so a big record always lands before
            // an existing one and never at the very end.
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(rng() % records.size()), big);
        }
        for (int method : {kMethodDC8, kMethodDC8Variant})
            for (StorageForm storage : {StorageForm::LengthPrefixed, StorageForm::FixedRecords}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " method " + std::to_string(method) + " storage " +
                             std::to_string(static_cast<int>(storage)));
                std::vector<PackMember> members(1);
                members[0].name = "BIG.DAT";
                members[0].records = records;
                PackOptions o;
                o.method = method;
                // Uses the same parity as the make_records call, so that character set and record
                // contents agree.
                o.charset = seed % 2 == 0 ? kCharsetEbcdic : kCharsetAscii;
                o.storage = storage;
                Bytes image;
                ASSERT_EQ(pack_archive(o, members, image), 0);
                readif::ArchiveFile file(image);
                auto r = readif::read_file(file.path());
                EXPECT_EQ(r.rc, 2);
                ASSERT_EQ(r.members.size(), 1u);
                ASSERT_EQ(r.members[0].records.size(), records.size());
                for (std::size_t i = 0; i < records.size(); ++i)
                    ASSERT_EQ(r.members[0].records[i], records[i]) << i;
            }
    }
}

TEST(ReadInterfaceMatrix, NdcArchivesHoldStoredBlocks)
{
    // What makes the NDC cases above NDC: the encoder stores such records.
    auto records = readif::random_records(20, 200, 7);
    EXPECT_TRUE(readif::encode_block(4, kCharsetAscii, records).stored);
    // Without this counter-check, an encoder that stored everything would pass the line above.
    EXPECT_FALSE(readif::encode_block(3, kCharsetAscii, readif::make_records(200, false, 3)).stored);
}

}  // namespace
