// Writer -> reader round trips over every storage form.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/write/archive_sealer.h"
#include "archive/read/plain_record_source.h"
#include "archive/write/writer.h"
#include "archive_walk.h"
#include "files/plain_file.h"

using namespace archive;

namespace {

// One block as written, and what the reader must hand on.
struct PlannedBlock {
    // These fields go to add_block unchanged, except for the charset, which write_plan fills in
    // just before the call.
    BlockFields layout;
    std::vector<std::uint8_t> content;
    // Equal to content for CX8 and ADC blocks. For DC8 blocks dc8_block puts a two-byte length in
    // front, so the two differ.
    std::vector<std::uint8_t> expected;  // decoder form
};

struct PlannedMember {
    std::string name;
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint8_t> userData;
    bool hasUserData = false;
    int organisation = 0;
    std::uint8_t recordFormatByte = 0x80;
    std::uint8_t marker = kMarkerNone;
    // Compared with methodAtHeader in expect_plan; a negative value skips that comparison. The
    // right value depends on the markers of earlier members as well as on this member's own.
    int expectedStartMethod = kMethodCX8;
    std::vector<PlannedBlock> blocks;
};

// Joins the parts with walk::pieces and expects the same bytes back. The original byte count is
// simply 100 per record, so a count of 3 gives 300, whatever the real length of the parts.
PlannedBlock cx8_block(int method, std::vector<std::vector<std::uint8_t>> parts, std::uint32_t count,
                       std::vector<std::uint8_t> bitmap = {}, bool restore = false)
{
    PlannedBlock b;
    b.layout.method = method;
    b.layout.recordCount = count;
    b.layout.restoreOrder = restore;
    b.layout.blockSizeIndex = 10;
    b.content = walk::pieces(parts);
    b.expected = b.content;
    b.layout.originalRecords = count;
    b.layout.originalBytes = 100 * count;
    b.content.shrink_to_fit();
    // The static list outlives this call, so a bitmap field that merely refers to the bytes stays
    // valid after the return. When the list grows, the inner vectors are moved and their heap
    // buffers keep their addresses.
    static std::vector<std::vector<std::uint8_t>> bitmaps;
    bitmaps.push_back(std::move(bitmap));
    b.layout.bitmap = bitmaps.back();
    return b;
}

// The size must fit in 16 bits, because the expected form starts with the size as two bytes, high
// byte first. A size of 300 gives 0x01 0x2C and then the 300 content bytes, 302 in all.
PlannedBlock dc8_block(int method, std::size_t size, std::uint32_t count)
{
    PlannedBlock b;
    b.layout.method = method;
    b.layout.recordCount = count;
    b.layout.blockSizeIndex = 12;
    b.content = walk::pattern(size, static_cast<std::uint32_t>(size));
    b.expected = {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    b.expected.insert(b.expected.end(), b.content.begin(), b.content.end());
    b.layout.originalRecords = 4;
    b.layout.originalBytes = 4000;
    return b;
}

// The second pattern argument mixes size and count, so the three blocks of one member get
// different arguments: 512, 5 and 7095. The original length is set to three times the stored size.
PlannedBlock adc_block(std::size_t size, std::uint32_t count, int encryption = kEncryptNone)
{
    PlannedBlock b;
    b.layout.method = kMethodADC;
    b.layout.recordCount = count;
    b.layout.encryption = encryption;
    b.layout.origLength = static_cast<std::uint32_t>(size * 3);
    b.layout.lengthSectionSize = 17;
    b.content = walk::pattern(size, static_cast<std::uint32_t>(size + count));
    b.expected = b.content;
    b.layout.originalRecords = count;
    b.layout.originalBytes = size * 3;
    return b;
}

// The order of the members is part of the test, since the start method expected for one member can
// follow from a marker on an earlier one. Moving or inserting a member means working out
// expectedStartMethod again for those after it.
std::vector<PlannedMember> binary_plan()
{
    std::vector<PlannedMember> plan(4);
    plan[0].name = "ALPHA.DATA";
    plan[0].attributes = walk::pattern(20, 1);
    plan[0].userData = walk::bytes_of("user data!");
    plan[0].hasUserData = true;
    plan[0].organisation = 2;
    plan[0].recordFormatByte = 0x91;
    // Covers an empty piece between filled ones, a bitmap and the restore flag in one block. The
    // piece lengths 127 here and 128 in the next block lie on both sides of a seven-bit limit.
    plan[0].blocks.push_back(cx8_block(kMethodCX8, {walk::pattern(5, 2), walk::pattern(200, 3), {}, walk::pattern(127, 4)},
                                       3, {0x01, 0xA0}, true));
    plan[0].blocks.push_back(cx8_block(kMethodVR8, {walk::pattern(128, 5)}, 1));
    // The record count is 0 because expect_plan wants 0 back for this method; the variant block
    // below carries a real count of 7.
    plan[0].blocks.push_back(dc8_block(kMethodDC8, 300, 0));
    plan[0].blocks.push_back(dc8_block(kMethodDC8Variant, 40, 7));
    plan[1].name = "BETA";
    plan[1].marker = kMarkerADC;
    plan[1].expectedStartMethod = kMethodADC;
    plan[1].blocks.push_back(adc_block(500, 12));
    plan[1].blocks.push_back(adc_block(4, 1));
    // 4095 is the largest count that fits in twelve bits. The 3000 content bytes are also far
    // longer than the shortest record length tested, 64.
    plan[1].blocks.push_back(adc_block(3000, 4095));
    plan[2].name = "GAMMA";
    plan[2].organisation = 5;
    plan[2].recordFormatByte = 0x40;
    plan[2].expectedStartMethod = kMethodADC;  // the ADC marker stays in force
    plan[2].blocks.push_back(adc_block(64, 2));
    plan[3].name = "DELTA";
    plan[3].marker = kMarkerDC8Variant;
    plan[3].expectedStartMethod = kMethodDC8Variant;
    plan[3].blocks.push_back(dc8_block(kMethodDC8Variant, 1000, 1));
    plan.emplace_back();
    plan[4].name = "EPSILON";
    // The start method falls back to CX8 here and not to ADC, although BETA's ADC marker was still
    // in force for GAMMA.
    plan[4].expectedStartMethod = kMethodCX8;  // the variant marker holds for one member
    plan[4].blocks.push_back(cx8_block(kMethodCX8, {walk::pattern(3000, 9)}, 200));
    return plan;
}

// Feeds the plan to the writer in the order it needs: a member header, that member's blocks, and
// finish once at the end. It returns void because the ASSERT macros need that.
void write_plan(ArchiveWriter& w, std::vector<PlannedMember>& plan, int headerCharset, int charset)
{
    for (auto& m : plan) {
        MemberFields layout;
        layout.name = {reinterpret_cast<const std::uint8_t*>(m.name.data()), m.name.size()};
        layout.headerCharset = headerCharset;
        layout.attributes = m.attributes;
        layout.userData = m.userData;
        layout.hasUserData = m.hasUserData;
        layout.organisation = m.organisation;
        layout.recordFormatByte = m.recordFormatByte;
        layout.recordSize = 80;
        layout.blockSize = 27920;
        layout.originHardware = 0x01;
        layout.originSystem = 0x02;
        layout.marker = m.marker;
        ASSERT_EQ(w.add_member_header(layout), 0) << m.name;
        for (auto& b : m.blocks) {
            // Changes the plan itself, hence the non-const reference. expect_plan gets the same
            // charset as an argument and does not read it from the layout.
            b.layout.charset = charset;
            ASSERT_EQ(w.add_block(b.layout, b.content), 0) << m.name;
        }
    }
    ASSERT_EQ(w.finish(), 0);
}

// Compares one walk with the plan, field by field. The result code and the sizes are checked with
// ASSERT because the loops index both sides in step and would run past the end on a mismatch.
void expect_plan(const walk::Result& r, const std::vector<PlannedMember>& plan, int headerCharset, int charset)
{
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.members.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto& got = r.members[i];
        const auto& want = plan[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_TRUE(got.view.usable);
        EXPECT_EQ(got.view.charset, headerCharset);
        EXPECT_EQ(got.view.organisation, want.organisation);
        EXPECT_EQ(got.view.recordFormatByte, want.recordFormatByte);
        EXPECT_EQ(got.view.recordSize, 80u);
        EXPECT_EQ(got.view.blockSize, 27920u);
        EXPECT_EQ(got.view.originHardware, 0x01);
        EXPECT_EQ(got.view.originSystem, 0x02);
        EXPECT_EQ(got.attributes, want.attributes);
        // The flag is compared apart from the bytes, so a member without user data is told from
        // one whose user data is empty.
        EXPECT_EQ(got.view.hasUserData, want.hasUserData);
        EXPECT_EQ(got.userData, want.userData);
        if (want.expectedStartMethod >= 0) {
            EXPECT_EQ(got.methodAtHeader, want.expectedStartMethod);
        }
        ASSERT_EQ(got.blocks.size(), want.blocks.size());
        for (std::size_t k = 0; k < want.blocks.size(); ++k) {
            const auto& gb = got.blocks[k];
            const auto& wb = want.blocks[k];
            SCOPED_TRACE(k);
            EXPECT_EQ(gb.method, wb.layout.method);
            EXPECT_EQ(gb.charset, charset);
            EXPECT_EQ(gb.content, wb.expected);
            EXPECT_EQ(gb.restoreOrder, wb.layout.restoreOrder);
            // A DC8 block must report 0 whatever its layout says, while the variant and the other
            // methods must return the count that was written.
            std::int32_t count = wb.layout.method == kMethodDC8 ? 0 : static_cast<std::int32_t>(wb.layout.recordCount);
            EXPECT_EQ(gb.recordCount, count);
            EXPECT_EQ(gb.bitmap, std::vector<std::uint8_t>(wb.layout.bitmap.begin(), wb.layout.bitmap.end()));
        }
    }
}

struct StorageCase {
    StorageForm storage;
    std::size_t recordLength;
    bool checkWords;
    int headerCharset;
};

// Yields names such as Fixed64NoCheckAscii. They must be unique within the suite and hold only
// letters and digits for GoogleTest; the test also uses them to keep the temporary files of
// different cases apart.
std::string case_name(const testing::TestParamInfo<StorageCase>& info)
{
    const auto& c = info.param;
    std::string s = c.storage == StorageForm::FixedRecords ? "Fixed" : "Prefixed";
    s += std::to_string(c.recordLength);
    s += c.checkWords ? "Check" : "NoCheck";
    s += c.headerCharset == kCharsetAscii ? "Ascii" : "Ebcdic";
    return s;
}

class BinaryRoundTrip : public testing::TestWithParam<StorageCase> {};

TEST_P(BinaryRoundTrip, RecordsImageAndFileGiveTheWrittenArchive)
{
    const StorageCase& c = GetParam();
    // No password, as the plan has only unencrypted blocks. The options keep a pointer to the
    // sealer, so it is declared before the writer and outlives it.
    ArchiveSealer sealer({});
    WriterOptions o;
    o.storage = c.storage;
    o.recordLength = c.recordLength;
    o.checkWords = c.checkWords;
    o.sealer = &sealer;
    ArchiveWriter w(o);
    auto plan = binary_plan();
    // Blocks get the charset opposite to the header's, so a reader that confused the two would
    // fail in expect_plan.
    int charset = c.headerCharset == kCharsetAscii ? kCharsetEbcdic : kCharsetAscii;
    write_plan(w, plan, c.headerCharset, charset);
    // With fixed records the last record must be as long as the first, even if the data does not
    // fill it.
    if (c.storage == StorageForm::FixedRecords) {
        for (const auto& rec : w.records())
            ASSERT_EQ(rec.size(), w.records().front().size());
    }

    expect_plan(walk::read_records(w.records()), plan, c.headerCharset, charset);
    auto image = w.image();
    expect_plan(walk::read_image(image), plan, c.headerCharset, charset);

    // Through the plain-file reader, which chooses the storage by itself.
    auto path = std::filesystem::temp_directory_path() / ("zolt_rt_" + case_name({c, 0}) + ".zlt");
    ASSERT_EQ(w.write_file(path.string()), 0);
    std::int32_t rc = 0;
    PlainAttributes attrs{};
    // No storage form is passed in, so the value of recFormat checked below shows what was
    // recognised: 1 for fixed records, 0 for length-prefixed ones.
    PlainFile* file = open_archive_file(path.c_str(), rc, attrs);
    ASSERT_NE(file, nullptr) << std::hex << rc;
    EXPECT_EQ(attrs.recFormat, c.storage == StorageForm::FixedRecords ? 1 : 0);
    PlainFileRecordSource source(file);
    expect_plan(walk::read_all(source), plan, c.headerCharset, charset);
    // The source reads through this file, so closing has to wait until read_all is done. Removal
    // comes last because some systems refuse to delete an open file.
    close_plain_file(file);
    std::filesystem::remove(path);
}

// Within each storage form, the four combinations of check words and header charset occur once
// each, at record lengths from 64 to 32760.
INSTANTIATE_TEST_SUITE_P(
    Forms, BinaryRoundTrip,
    testing::Values(StorageCase{StorageForm::FixedRecords, 64, false, kCharsetAscii},
                    StorageCase{StorageForm::FixedRecords, 64, true, kCharsetEbcdic},
                    StorageCase{StorageForm::FixedRecords, 333, false, kCharsetEbcdic},
                    StorageCase{StorageForm::FixedRecords, 4096, true, kCharsetAscii},
                    StorageCase{StorageForm::LengthPrefixed, 64, false, kCharsetEbcdic},
                    StorageCase{StorageForm::LengthPrefixed, 77, true, kCharsetAscii},
                    StorageCase{StorageForm::LengthPrefixed, 262, false, kCharsetAscii},
                    StorageCase{StorageForm::LengthPrefixed, 32760, true, kCharsetEbcdic}),
    case_name);

}  // namespace
