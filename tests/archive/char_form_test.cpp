// The character form (CX7): letter digits, per-record character set,
// header continuation, pieces across records, both character sets.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/read/plain_record_source.h"
#include "archive/write/writer.h"
#include "archive_walk.h"
#include "files/plain_file.h"

using namespace archive;

namespace {

// One member as the test wants it written and read back. The same plan drives the writer and the
// comparison, so a change to it needs no second edit.
struct CharMember {
    std::string name;
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint8_t> userData;
    std::vector<std::vector<std::vector<std::uint8_t>>> blocks;  // pieces per block
};

std::vector<CharMember> char_plan()
{
    std::vector<CharMember> plan(3);
    plan[0].name = "REPORT.LIST";
    plan[0].attributes = walk::pattern(12, 7);
    plan[0].userData = walk::bytes_of("abc");
    // The first block mixes lengths 10, 2520, 0 and 5. 2520 is the longest piece the reader
    // accepts, and an empty piece is allowed because it is not the first of its block.
    plan[0].blocks = {{walk::pattern(10, 1), walk::pattern(2520, 2), {}, walk::pattern(5, 3)}, {walk::pattern(1, 4)}};
    // Attributes and user data long enough for three header elements.
    plan[1].name = "BIG.HEADER";
    plan[1].attributes = walk::pattern(2100, 8);
    plan[1].userData = walk::pattern(3000, 9);
    plan[1].blocks = {{walk::pattern(700, 5)}};
    // No attributes, user data or blocks: the reader must deliver a member with nothing after its
    // header.
    plan[2].name = "EMPTY";
    return plan;
}

// Returns void because the ASSERT macros leave the function with a plain return. The order of
// calls is the order in the archive: header, skip element, blocks, and finish once at the end.
void write_char_plan(ArchiveWriter& w, const std::vector<CharMember>& plan, int headerCharset)
{
    std::uint32_t n = 0;
    for (const auto& m : plan) {
        MemberFields layout;
        layout.name = {reinterpret_cast<const std::uint8_t*>(m.name.data()), m.name.size()};
        layout.headerCharset = headerCharset;
        layout.attributes = m.attributes;
        layout.userData = m.userData;
        layout.hasUserData = !m.userData.empty();
        layout.organisation = 6;
        layout.recordFormatByte = 0x88;
        layout.recordSize = 133;
        ASSERT_EQ(w.add_member_header(layout), 0);
        // The comparison has no entry for this element, so the reader must pass over it without
        // delivering anything.
        ASSERT_EQ(w.add_skip_element(walk::bytes_of("")), 0);
        for (const auto& pieces : m.blocks) {
            BlockFields b;
            b.method = kMethodCX7;
            b.recordCount = static_cast<std::uint32_t>(pieces.size());
            // n counts blocks across all members, starting at 1, so the flag is false for block 1,
            // true for block 2 and false for block 3. The same number goes into the second bitmap
            // byte and ties each bitmap to its block.
            b.restoreOrder = (++n % 2) == 0;
            b.blockSizeIndex = 9;
            std::vector<std::uint8_t> bitmap = {0x01, static_cast<std::uint8_t>(n)};
            b.bitmap = bitmap;
            ASSERT_EQ(w.add_block(b, walk::pieces(pieces)), 0);
        }
    }
    ASSERT_EQ(w.finish(), 0);
}

// Takes the character set of the control characters, not the one given for the header: the view
// must report the former whatever headerCharset was. n is counted just as in write_char_plan, or
// the restoreOrder and bitmap checks would drift apart.
void expect_char_plan(const walk::Result& r, const std::vector<CharMember>& plan, int charset)
{
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.members.size(), plan.size());
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(plan[i].name);
        const auto& got = r.members[i];
        EXPECT_EQ(got.name, plan[i].name);
        EXPECT_EQ(got.view.charset, charset);
        EXPECT_EQ(got.view.organisation, 6);
        EXPECT_EQ(got.view.recordFormatByte, 0x88);
        EXPECT_EQ(got.view.recordSize, 133u);
        EXPECT_EQ(got.attributes, plan[i].attributes);
        EXPECT_EQ(got.userData, plan[i].userData);
        EXPECT_EQ(got.methodAtHeader, kMethodCX7);
        ASSERT_EQ(got.blocks.size(), plan[i].blocks.size());
        for (std::size_t k = 0; k < plan[i].blocks.size(); ++k) {
            ++n;
            const auto& b = got.blocks[k];
            EXPECT_EQ(b.method, kMethodCX7);
            EXPECT_EQ(b.charset, charset);
            EXPECT_EQ(b.blockSize, block_size_of_index(9));
            // The reader turns letter-digit lengths into two-byte binary ones, so the content is
            // compared with the output of pieces() and not with the characters in the record.
            EXPECT_EQ(b.content, walk::pieces(plan[i].blocks[k]));
            EXPECT_EQ(b.recordCount, static_cast<std::int32_t>(plan[i].blocks[k].size()));
            EXPECT_EQ(b.restoreOrder, n % 2 == 0);
            EXPECT_EQ(b.bitmap, (std::vector<std::uint8_t>{0x01, static_cast<std::uint8_t>(n)}));
        }
    }
}

// headerCharset goes to the writer alone; the expectations depend on charset. recordLength decides
// how often elements are split.
struct CharCase {
    int charset;
    int headerCharset;
    std::size_t recordLength;
};

class CharRoundTrip : public testing::TestWithParam<CharCase> {};

// The same plan is read back through three sources: the record list, the image in memory and a
// file on disk. All must give equal results.
TEST_P(CharRoundTrip, RecordsImageAndFileGiveTheWrittenArchive)
{
    const CharCase& c = GetParam();
    WriterOptions o;
    o.storage = StorageForm::CharacterLines;
    o.charset = c.charset;
    o.recordLength = c.recordLength;
    ArchiveWriter w(o);
    auto plan = char_plan();
    write_char_plan(w, plan, c.headerCharset);
    // With two records or fewer, little would be shown about elements running across record
    // borders.
    ASSERT_GT(w.records().size(), 2u);
    for (const auto& rec : w.records())
        EXPECT_EQ(record_charset(rec[0]), c.charset);
    expect_char_plan(walk::read_records(w.records()), plan, c.charset);
    auto image = w.image();
    expect_char_plan(walk::read_image(image), plan, c.charset);

    // The parameters are part of the name, so the four cases do not overwrite one another's file
    // when they run in parallel.
    auto path = std::filesystem::temp_directory_path() /
                ("zolt_cx7_" + std::to_string(c.charset) + std::to_string(c.headerCharset) + std::to_string(c.recordLength));
    ASSERT_EQ(w.write_file(path.string()), 0);
    std::int32_t rc = 0;
    PlainAttributes attrs{};
    PlainFile* file = open_archive_file(path.c_str(), rc, attrs);
    ASSERT_NE(file, nullptr) << std::hex << rc;
    EXPECT_EQ(attrs.recFormat, 3);
    PlainFileRecordSource source(file);
    expect_char_plan(walk::read_all(source), plan, c.charset);
    // The source reads through this file, so it is closed only after read_all has returned and
    // before the path is removed.
    close_plain_file(file);
    std::filesystem::remove(path);
}

// Covers the four pairings of the two sets. Length 16 forces many splits, while 4095 is 0xFFF, the
// largest count three letter digits can hold.
INSTANTIATE_TEST_SUITE_P(Sets, CharRoundTrip,
                         testing::Values(CharCase{kCharsetAscii, kCharsetAscii, 16}, CharCase{kCharsetAscii, kCharsetEbcdic, 80},
                                         CharCase{kCharsetEbcdic, kCharsetAscii, 80},
                                         CharCase{kCharsetEbcdic, kCharsetEbcdic, 4095}));

// Builds one character-form record: three letter digits, content, check.
std::vector<std::uint8_t> char_record(int charset, std::span<const std::uint8_t> content)
{
    // For 2000 characters n is 0x7D0, giving the ASCII digits H, N, A and the check character A,
    // which repeats the low digit. Content must not exceed 4095 characters, as higher bits are
    // dropped.
    const CharTables& t = char_tables(charset);
    std::size_t n = content.size();
    std::vector<std::uint8_t> r;
    r.reserve(n + 4);
    r.push_back(t.digit[(n >> 8) & 0xF]);
    r.push_back(t.digit[(n >> 4) & 0xF]);
    r.push_back(t.digit[n & 0xF]);
    for (std::uint8_t c : content)
        r.push_back(c);
    r.push_back(t.digit[n & 0xF]);
    return r;
}

TEST(CharForm, EachRecordStatesItsOwnCharacterSet)
{
    // The same archive in ASCII and EBCDIC; records taken alternately from
    // both read as one archive, the element stream running across them.
    std::vector<std::vector<std::uint8_t>> sets[2];
    for (int charset : {kCharsetEbcdic, kCharsetAscii}) {
        WriterOptions o;
        o.storage = StorageForm::CharacterLines;
        o.charset = charset;
        // Short records split the header and the pieces, so the change of character set falls
        // inside elements and not just between them.
        o.recordLength = 16;
        ArchiveWriter w(o);
        MemberFields layout;
        std::vector<std::uint8_t> name = {0x41, 0x42};  // the name stays as written
        layout.name = name;
        ASSERT_EQ(w.add_member_header(layout), 0);
        BlockFields b;
        b.method = kMethodCX7;
        b.recordCount = 2;
        ASSERT_EQ(w.add_block(b, walk::pieces({walk::pattern(40, 1), walk::pattern(30, 2)})), 0);
        ASSERT_EQ(w.finish(), 0);
        // The character set constant is also the index, which works only while the two constants
        // are 0 and 1.
        sets[charset] = w.records();
    }
    // Record i of one set can replace record i of the other only if both archives were cut at the
    // same places.
    ASSERT_EQ(sets[0].size(), sets[1].size());
    std::vector<std::vector<std::uint8_t>> mixed;
    for (std::size_t i = 0; i < sets[0].size(); ++i)
        mixed.push_back(sets[i % 2][i]);
    // Block pieces carry raw characters, so only the control characters
    // differ between the two: the mixed archive must read like either.
    auto r = walk::read_records(mixed);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_EQ(r.members[0].name, "AB");
    ASSERT_EQ(r.members[0].blocks.size(), 1u);
    EXPECT_EQ(r.members[0].blocks[0].content, walk::pieces({walk::pattern(40, 1), walk::pattern(30, 2)}));
}

TEST(CharForm, FullHeaderElementContinuesOnlyWhenEndingInABlank)
{
    const CharTables& t = char_tables(kCharsetAscii);
    // A header of 4091 characters ending in a non-blank is complete; one
    // whose last character is a blank continues in an untyped element.
    WriterOptions o;
    o.storage = StorageForm::CharacterLines;
    o.recordLength = 4095;
    // Name 2 characters; attributes fill the rest: 61 + 2 + 2*A = 4091 -> A = 2014.
    MemberFields layout;
    std::vector<std::uint8_t> name = walk::bytes_of("NM");
    layout.name = name;
    // The 61 is 3 lead characters plus 58 digits for 29 fixed bytes. With 2 for the name and 4028
    // for the attributes that makes 4091.
    std::vector<std::uint8_t> attributes(2014, 0x5A);
    layout.attributes = attributes;
    ArchiveWriter w(o);
    ASSERT_EQ(w.add_member_header(layout), 0);
    ASSERT_EQ(w.finish(), 0);
    // 4091 header characters: the writer writes 4090, a blank and a
    // continuation of one character.
    auto r = walk::read_records(w.records());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_EQ(r.members[0].attributes, attributes);

    // Hand-made: one 'f' element of 4091 characters ending in the letter
    // digit 'K' (the pair "FK" = 0x5A): complete without a continuation.
    std::vector<std::uint8_t> chars = {t.zero, t.letterA, t.two};
    // These are bytes 3 to 31 of the binary header, so fixed[i] is byte i + 3. The three lead
    // characters stand in place of bytes 0 to 2.
    std::vector<std::uint8_t> fixed(29, 0);
    fixed[25] = 4;     // byte 28: name offset
    fixed[26] = 2;     // byte 29: name length
    fixed[27] = 0x07;  // bytes 30..31: V = 2 + 2014
    fixed[28] = 0xE0;
    for (std::uint8_t b : fixed) {
        chars.push_back(t.digit[b >> 4]);
        chars.push_back(t.digit[b & 0xF]);
    }
    chars.push_back('N');
    chars.push_back('M');
    for (int i = 0; i < 2014; ++i) {
        chars.push_back(t.digit[0x5]);
        chars.push_back(t.digit[0xA]);
    }
    ASSERT_EQ(chars.size(), 4091u);
    std::vector<std::uint8_t> content;
    // 4091 is 0xFFB, hence the digits F, F, B after the type, and B again as the check character
    // behind the data.
    for (std::uint8_t c : {t.typeHeader, t.digit[0xF], t.digit[0xF], t.digit[0xB]})
        content.push_back(c);
    for (std::uint8_t c : chars)
        content.push_back(c);
    content.push_back(t.digit[0xB]);
    // 4096 characters: two records.
    std::span<const std::uint8_t> all = content;
    // 1 + 3 + 4091 + 1 characters are one more than a record can state, so they are split into
    // 2000 and 2096.
    auto single = walk::read_records({char_record(kCharsetAscii, all.first(2000)), char_record(kCharsetAscii, all.subspan(2000))});
    ASSERT_EQ(single.rc, 0);
    ASSERT_EQ(single.members.size(), 1u);
    EXPECT_EQ(single.members[0].attributes, attributes);
}

}  // namespace
