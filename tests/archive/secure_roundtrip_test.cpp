// Secure archives: security extensions, trailers with their counters and
// authentication values, and encrypted ADC blocks of both kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/write/archive_sealer.h"
#include "archive/write/writer.h"
#include "archive_walk.h"

using namespace archive;

namespace {

const std::vector<std::uint8_t> kPassword = walk::bytes_of("geheim");

// What the writer was given, kept for comparison. originals and payloads are flat lists with one
// entry per block in writing order, running on across members.
struct SecureArchive {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> originals;
    std::vector<std::vector<std::uint8_t>> payloads;
};

struct SecureCase {
    StorageForm storage;
    std::size_t recordLength;
    bool checkWords;
    int encryption;
};

// Three members of ADC blocks (CX8 blocks when not encrypted), each closed
// by a member trailer, and a file trailer.
SecureArchive make_secure(const SecureCase& c, const TrailerFields& lastTrailer = {}, bool fileTrailer = true,
                          const TrailerFields& fileTrailerFields = {})
{
    // An unencrypted archive gets an empty password. For the others the span refers to kPassword,
    // which lives as long as the program.
    ArchiveSealer sealer(c.encryption == kEncryptNone ? std::span<const std::uint8_t>{} : kPassword);
    // EXPECT is used throughout this function because the ASSERT macros cannot be used where a
    // value is returned.
    EXPECT_EQ(sealer.status(), 0);
    WriterOptions o;
    o.storage = c.storage;
    o.recordLength = c.recordLength;
    o.checkWords = c.checkWords;
    o.sealer = &sealer;
    // Encrypted cases write ADC blocks, so the ADC marker is set for the whole archive; the CX8
    // blocks of the unencrypted case need none.
    o.familyMarker = c.encryption == kEncryptNone ? kMarkerNone : kMarkerADC;
    ArchiveWriter w(o);
    SecureArchive a;
    std::string names[3] = {"ONE", "TWO", "THREE"};
    for (int m = 0; m < 3; ++m) {
        MemberFields layout;
        layout.name = {reinterpret_cast<const std::uint8_t*>(names[m].data()), names[m].size()};
        layout.security = true;
        layout.encryption = c.encryption;
        EXPECT_EQ(w.add_member_header(layout), 0);
        // Member m gets m + 1 blocks, so the three members hold 1, 2 and 3 blocks and the flat
        // lists end up with six entries.
        for (int b = 0; b <= m; ++b) {
            BlockFields bs;
            // Sizes grow with both indexes, from 40 bytes for the first block to 40 + 150 * 4 =
            // 640 for the last. The second argument, 10 * m + b, differs for all six blocks.
            auto payload = walk::pattern(40 + 150 * static_cast<std::size_t>(b + m), static_cast<std::uint32_t>(10 * m + b));
            bs.recordCount = static_cast<std::uint32_t>(2 + b);
            bs.originalRecords = bs.recordCount;
            // Distinct values per block, for example 3001 for m = 2 and b = 1, so a count credited
            // to the wrong block or member changes the totals.
            bs.originalBytes = 1000u * static_cast<std::uint64_t>(m + 1) + static_cast<std::uint64_t>(b);
            if (c.encryption == kEncryptNone) {
                bs.method = kMethodCX8;
                // The payload is replaced by its piece form before it is written and stored, so
                // payloads holds what the reader should hand back.
                payload = walk::pieces({payload});
            } else {
                bs.method = kMethodADC;
                bs.encryption = c.encryption;
                bs.origLength = 999;
            }
            EXPECT_EQ(w.add_block(bs, payload), 0);
            a.originals.emplace_back(bs.originalRecords, bs.originalBytes);
            a.payloads.push_back(payload);
        }
        // The caller's fields apply to the third member alone; the first two always get an
        // unaltered trailer. The encryption is set afterwards and overrides whatever the caller
        // passed.
        TrailerFields t = m == 2 ? lastTrailer : TrailerFields{};
        t.encryption = c.encryption;
        EXPECT_EQ(w.add_member_trailer(t), 0);
    }
    if (fileTrailer) {
        TrailerFields t = fileTrailerFields;
        t.encryption = c.encryption;
        EXPECT_EQ(w.add_file_trailer(t), 0);
    }
    EXPECT_EQ(w.finish(), 0);
    a.records = w.records();
    return a;
}

// Hands the walk the original counts in block order together with the password, so that the totals
// in the trailers have something to be compared with.
walk::Options with_password(const SecureArchive& a, std::vector<std::uint8_t> password)
{
    walk::Options o;
    o.originals = a.originals;
    o.password = std::move(password);
    return o;
}

class SecureRoundTrip : public testing::TestWithParam<SecureCase> {};

TEST_P(SecureRoundTrip, TrailersMatchAndPayloadsComeBack)
{
    const SecureCase& c = GetParam();
    SecureArchive a = make_secure(c);
    auto r = walk::read_records(a.records, with_password(a, c.encryption == kEncryptNone ? std::vector<std::uint8_t>{} : kPassword));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.secinf, STAT_FIL_TRL);
    EXPECT_EQ(r.memberCount, 3u);
    // The walk's record counter must match the number of records written, so none is skipped or
    // read twice.
    EXPECT_EQ(r.zks, a.records.size());
    ASSERT_EQ(r.members.size(), 3u);
    // Runs on across the members, because payloads is one flat list. The check after the loops
    // catches missing blocks, and the ASSERT inside them catches extra ones.
    std::size_t k = 0;
    for (const auto& m : r.members) {
        EXPECT_TRUE(m.view.secure);
        EXPECT_EQ(m.view.encryption, c.encryption);
        for (const auto& b : m.blocks) {
            ASSERT_LT(k, a.payloads.size());
            EXPECT_EQ(b.content, a.payloads[k]) << k;
            EXPECT_EQ(b.encryption, c.encryption);
            ++k;
        }
    }
    EXPECT_EQ(k, a.payloads.size());
}

// Each fault goes into the trailer of the last member, so two intact members are read before it.
// The first entry makes the third member claim number 2.
TEST_P(SecureRoundTrip, WrongCountsAndMemberNumbersAreFound)
{
    const SecureCase& c = GetParam();
    auto password = c.encryption == kEncryptNone ? std::vector<std::uint8_t>{} : kPassword;
    struct Fault {
        const char* what;
        TrailerFields trailer;
        int code;
    };
    Fault faults[] = {
        {"member number", {.memberNumber = 2}, code(Msg::MemberNumber)},
        {"original bytes", {.originalBytesBias = 1}, code(Msg::TrailerCounts)},
        {"original records", {.originalRecordsBias = -1}, code(Msg::TrailerCounts)},
        {"archive bytes", {.archiveBytesBias = 2}, code(Msg::TrailerCounts)},
        {"archive records", {.archiveRecordsBias = 1}, code(Msg::TrailerCounts)},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        SecureArchive a = make_secure(c, f.trailer);
        EXPECT_EQ(walk::read_records(a.records, with_password(a, password)).rc, f.code);
        // Show level 2 checks the member numbers only.
        auto o = with_password(a, password);
        o.show = 2;
        // At this level the four count faults must pass with 0, and the wrong member number must
        // still give its code.
        EXPECT_EQ(walk::read_records(a.records, o).rc, f.code == code(Msg::MemberNumber) ? code(Msg::MemberNumber) : 0);
    }
}

// The member trailers are all present and only the closing file trailer is left out. Reaching the
// end of the records without it must not count as success.
TEST_P(SecureRoundTrip, MissingFileTrailerIsAFormatError)
{
    const SecureCase& c = GetParam();
    SecureArchive a = make_secure(c, {}, false);
    auto password = c.encryption == kEncryptNone ? std::vector<std::uint8_t>{} : kPassword;
    EXPECT_EQ(walk::read_records(a.records, with_password(a, password)).rc, code(Msg::FormatError));
}

// Each kind of encryption runs with both storage forms, once with check words and once without.
INSTANTIATE_TEST_SUITE_P(Kinds, SecureRoundTrip,
                         testing::Values(SecureCase{StorageForm::LengthPrefixed, 64, false, kEncryptNone},
                                         SecureCase{StorageForm::FixedRecords, 100, true, kEncryptNone},
                                         SecureCase{StorageForm::FixedRecords, 64, false, kEncryptOwn},
                                         SecureCase{StorageForm::LengthPrefixed, 4000, true, kEncryptOwn},
                                         SecureCase{StorageForm::LengthPrefixed, 90, true, kEncryptAes},
                                         SecureCase{StorageForm::FixedRecords, 2048, false, kEncryptAes}));

TEST(SecureArchive, RelaxedChecksAfterASkippedMember)
{
    // Once a member was skipped (relaxed 1, then 2 after the next block) the
    // file trailer's original counts are not compared; its archive counts are.
    const SecureCase kind{StorageForm::LengthPrefixed, 128, false, kEncryptAes};
    // The extra 5 bytes are in the file trailer only. All member trailers are right, so the error
    // expected next comes from the file trailer's comparison.
    SecureArchive a = make_secure(kind, {}, true, {.originalBytesBias = 5});
    auto o = with_password(a, kPassword);
    EXPECT_EQ(walk::read_records(a.records, o).rc, code(Msg::TrailerCounts));
    // The same records are read again, so the relaxed setting alone turns the error into success.
    o.relaxed = 1;
    EXPECT_EQ(walk::read_records(a.records, o).rc, 0);
    SecureArchive b = make_secure(kind, {}, true, {.archiveRecordsBias = 1});
    auto ob = with_password(b, kPassword);
    // Archive counts stay under comparison even here, so one record too many is still reported.
    ob.relaxed = 1;
    EXPECT_EQ(walk::read_records(b.records, ob).rc, code(Msg::TrailerCounts));
    // Without a skipped member a wrong member trailer count is found.
    SecureArchive m = make_secure(kind, {.originalRecordsBias = 3});
    walk::Options om = with_password(m, kPassword);
    EXPECT_EQ(walk::read_records(m.records, om).rc, code(Msg::TrailerCounts));
}

// Three password states must stay distinct from success: none given, a wrong one, and one given
// where nothing is encrypted. The first and the last share the code PasswordQuestion.
TEST(SecureArchive, PasswordStateOfTheFirstBlock)
{
    for (int encryption : {kEncryptOwn, kEncryptAes}) {
        SCOPED_TRACE(encryption);
        SecureArchive a = make_secure({StorageForm::LengthPrefixed, 512, false, encryption});
        // No password: the first encrypted segment asks for one.
        EXPECT_EQ(walk::read_records(a.records, with_password(a, {})).rc, code(Flow::PasswordQuestion));
        // A wrong password is reported as such, never as data.
        EXPECT_EQ(walk::read_records(a.records, with_password(a, walk::bytes_of("falsch"))).rc, code(Msg::WrongPassword));
    }
    // A password for an unencrypted ADC segment is a mismatch as well.
    ArchiveSealer sealer({});
    WriterOptions o;
    o.sealer = &sealer;
    o.familyMarker = kMarkerADC;
    ArchiveWriter w(o);
    // The bytes are held in a named vector so that they are still there when add_member_header
    // uses member.name.
    std::vector<std::uint8_t> name = walk::bytes_of("PLAIN");
    MemberFields member;
    member.name = name;
    ASSERT_EQ(w.add_member_header(member), 0);
    BlockFields block;
    block.method = kMethodADC;
    block.recordCount = 3;
    ASSERT_EQ(w.add_block(block, walk::pattern(100, 1)), 0);
    // The member has no security fields, so no trailers are written between the block and finish.
    ASSERT_EQ(w.finish(), 0);
    walk::Options wo;
    wo.password = kPassword;
    EXPECT_EQ(walk::read_records(w.records(), wo).rc, code(Flow::PasswordQuestion));
}

// Finds the single AES trailer of the given type byte in the records.
std::pair<std::size_t, std::size_t> find_trailer(const std::vector<std::vector<std::uint8_t>>& records, std::uint8_t type)
{
    // Looks for the bytes 0x00, 57 and the type in a row and returns the record index with the
    // position of the type byte. The first match wins. If there is none, the index equals
    // records.size(), which callers must test before using it.
    for (std::size_t r = 0; r < records.size(); ++r)
        for (std::size_t i = 4; i + 2 < records[r].size(); ++i)
            if (records[r][i] == 0x00 && records[r][i + 1] == 57 && records[r][i + 2] == type)
                return {r, i + 2};
    return {records.size(), 0};
}

TEST(SecureArchive, TamperedAesTrailerValues)
{
    // One record holds everything, so the trailers are easy to find.
    SecureArchive a = make_secure({StorageForm::LengthPrefixed, 32760, false, kEncryptAes});
    // The six payloads add up to 2040 bytes, so the whole archive fits in one record of 32760.
    // More or larger blocks could break this.
    ASSERT_EQ(a.records.size(), 1u);
    struct Case {
        std::uint8_t type;
        // Counted from the type byte, which is the position find_trailer returns.
        std::size_t offset;  // in the trailer element
        int code;
    };
    const Case cases[] = {
        {0x2F, kTrailerSize + 5, code(Msg::FileTrailerAuth)},  // w1 of the file trailer
        {0x2F, kTrailerSize + 1, 0},  // w0 of the file trailer is not compared
        {0x2F, 20, 0},                // original bytes: not part of the value
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the changes do not add up.
        auto records = a.records;
        auto [r, at] = find_trailer(records, c.type);
        ASSERT_LT(r, records.size());
        records[r][at + c.offset] ^= 0x01;
        const int rc = walk::read_records(records, with_password(a, kPassword)).rc;
        // Offset 20 lies in a count that is compared with the walk's own totals, so the expected
        // result here is the counter error.
        if (c.offset == 20) {
            // a changed count is caught by the counter check, not by the value
            EXPECT_EQ(rc, code(Msg::TrailerCounts));
        } else {
            EXPECT_EQ(rc, c.code) << c.offset;
        }
    }
    // The last member trailer (type 0x27, found last) with a changed value.
    auto records = a.records;
    // Each match overwrites the one before, so the loop ends on the last member's trailer. 0 can
    // stand for not found because a match is at least 6.
    std::size_t last = 0;
    for (std::size_t i = 4; i + 2 < records[0].size(); ++i)
        if (records[0][i] == 0x00 && records[0][i + 1] == 57 && records[0][i + 2] == 0x27)
            last = i + 2;
    ASSERT_NE(last, 0u);
    // Flips a bit in the value behind the trailer fields. The counts stay right, so only the check
    // of the authentication value can object.
    records[0][last + kTrailerSize + 9] ^= 0x80;
    EXPECT_EQ(walk::read_records(records, with_password(a, kPassword)).rc, code(Msg::MemberTrailerAuth));
}

}  // namespace

namespace {

// Builds a small archive for each case, reads it intact, then flips one bit and expects the code
// of the check that covers that byte.
TEST(SecureArchive, TamperedBlockBytesGiveTheirCodes)
{
    // One ADC block of 300 payload bytes in one record; offsets from the
    // frame's length word.
    struct Case {
        const char* what;
        int encryption;
        std::ptrdiff_t offset;  // >= 0 from the frame start, < 0 from the end marker
        int code;
    };
    const std::ptrdiff_t p = 300;
    // The offsets follow the frame layout: 26 header bytes, 300 payload bytes and a 4-byte check
    // word. So 26 + p is the first byte of the check word, and 26 + p + 4 + 14 = 344 falls in the
    // 30 extra bytes of an AES frame.
    const Case cases[] = {
        {"header byte", kEncryptNone, 9, code(Msg::HeaderCheck)},
        {"end marker", kEncryptNone, -1, code(Msg::FormatError)},
        {"payload byte", kEncryptNone, 26 + p - 10, code(Msg::PayloadCheck)},
        {"payload check word", kEncryptNone, 26 + p, code(Msg::PayloadCheck)},
        {"header byte, own cipher", kEncryptOwn, 12, code(Msg::HeaderCheck)},
        {"payload byte, own cipher", kEncryptOwn, 40, code(Msg::PayloadCheck)},
        {"header byte, AES", kEncryptAes, 5, code(Msg::HeaderCheck)},
        {"AES tail", kEncryptAes, 26 + p + 4 + 14, code(Msg::AesTailCheck)},
        {"payload byte, AES", kEncryptAes, 100, code(Msg::PayloadCheck)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveSealer sealer(c.encryption == kEncryptNone ? std::span<const std::uint8_t>{} : kPassword);
        WriterOptions o;
        // Large enough for the whole archive in one record, so no record boundary falls inside the
        // frame and the offsets hold.
        o.recordLength = 32760;
        o.sealer = &sealer;
        o.familyMarker = kMarkerADC;
        ArchiveWriter w(o);
        std::vector<std::uint8_t> name = walk::bytes_of("T");
        MemberFields m;
        m.name = name;
        m.security = c.encryption == kEncryptAes;  // AES keys follow the member header
        m.encryption = c.encryption;
        ASSERT_EQ(w.add_member_header(m), 0);
        BlockFields b;
        b.method = kMethodADC;
        b.encryption = c.encryption;
        b.recordCount = 2;
        b.originalRecords = 2;
        ASSERT_EQ(w.add_block(b, walk::pattern(static_cast<std::size_t>(p), 77)), 0);
        // Only the AES cases have security fields in the member header, so only they are closed by
        // a member trailer and a file trailer.
        if (m.security) {
            TrailerFields t;
            t.encryption = c.encryption;
            ASSERT_EQ(w.add_member_trailer(t), 0);
            ASSERT_EQ(w.add_file_trailer(t), 0);
        }
        ASSERT_EQ(w.finish(), 0);
        auto records = w.records();
        ASSERT_EQ(records.size(), 1u);
        auto& r = records[0];
        auto marker = std::search(r.begin(), r.end(), std::begin("ZOLT"), std::begin("ZOLT") + 4);
        ASSERT_NE(marker, r.end());
        // The distance from the length word to the end marker: 30 + 300 = 330, or 360 with the AES
        // tail. Stepping back by it from the marker gives the frame start.
        std::size_t n = 30 + static_cast<std::size_t>(p) + (c.encryption == kEncryptAes ? 30 : 0);
        std::size_t frame = static_cast<std::size_t>(marker - r.begin()) - n;
        // The stored length must agree with the computed one, which confirms the frame start
        // before any offset is applied to it.
        ASSERT_EQ(be32(r.data() + frame), n);
        walk::Options wo;
        // One block with 2 original records, matching the counts given to add_block.
        wo.originals = {{2, 0}};
        if (c.encryption != kEncryptNone)
            wo.password = kPassword;
        // Reading the untouched records first shows that the error expected below comes from the
        // changed bit alone.
        ASSERT_EQ(walk::read_records(records, wo).rc, 0) << "intact archive";
        // Negative offsets count forward from the marker, so -1 hits its second byte. For the
        // payload byte case, 26 + 300 - 10 = 316 is added to the frame start.
        std::size_t at = c.offset >= 0 ? frame + static_cast<std::size_t>(c.offset)
                                       : static_cast<std::size_t>(marker - r.begin()) + static_cast<std::size_t>(-c.offset);
        r[at] ^= 0x10;
        EXPECT_EQ(walk::read_records(records, wo).rc, c.code);
    }
}

}  // namespace
