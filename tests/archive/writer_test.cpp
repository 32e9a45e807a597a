// Properties of the writer's output that other readers of the file rely on.
#include <gtest/gtest.h>

#include "archive/read/record_source.h"
#include "archive/write/writer.h"
#include "archive_walk.h"
#include "support/heap.h"

using namespace archive;

namespace {

// Makes a small archive of three members with the same name and four blocks each, and returns its
// records after finish(). The seed shifts the sizes so that fields land at different places in the
// records: the attribute size asked for is (seed + m) % 50, so 0 to 49. The checks are EXPECT
// because ASSERT returns without a value, which a function returning a vector cannot do.
std::vector<std::vector<std::uint8_t>> write_sample(StorageForm storage, std::size_t recordLength, bool checkWords,
                                                    std::uint32_t seed)
{
    WriterOptions o;
    o.storage = storage;
    o.recordLength = recordLength;
    o.checkWords = checkWords;
    ArchiveWriter w(o);
    std::vector<std::uint8_t> name = walk::bytes_of("SAMPLE");
    for (std::uint32_t m = 0; m < 3; ++m) {
        MemberFields layout;
        layout.name = name;
        std::vector<std::uint8_t> attrs = walk::pattern((seed + m) % 50, seed);
        layout.attributes = attrs;
        EXPECT_EQ(w.add_member_header(layout), 0);
        for (std::uint32_t b = 0; b < 4; ++b) {
            // recordCount matches the two pieces handed over. With seed 5 the first pieces are
            // asked for with 35, 48, 61 and 74 bytes, the second ones with 0 to 3, so block 0 also
            // covers an empty record.
            BlockFields block;
            block.recordCount = 2;
            EXPECT_EQ(w.add_block(block, walk::pieces({walk::pattern((seed * 7 + b * 13) % 300, b), walk::pattern(b, m)})), 0);
        }
    }
    EXPECT_EQ(w.finish(), 0);
    return w.records();
}

TEST(Writer, FixedRecordsNeverLookLikeRecordsWithADescriptor)
{
    // A record whose length field equals its flags + 4 would be taken for a
    // record behind a 4-byte descriptor by the plain-file reader.
    int records = 0;
    // 136 record lengths with 6 seeds give 816 archives, so the content crosses record borders at
    // many different offsets.
    for (std::size_t length = 64; length < 200; ++length) {
        for (std::uint32_t seed = 0; seed < 6; ++seed) {
            auto recs = write_sample(StorageForm::FixedRecords, length, false, seed);
            for (const auto& r : recs) {
                ASSERT_EQ(r.size(), length);
                // Compares the two 16-bit fields at the start of the record: 100 followed by 96
                // would fail. The length and the seed in the message are enough to rebuild the
                // archive.
                ASSERT_NE(be16(r.data()), be16(r.data() + 2) + 4) << length << " " << seed;
                ++records;
            }
            // The same records must also read back without an error, so the property above is not
            // bought with an unreadable archive.
            ASSERT_EQ(walk::read_records(recs).rc, 0) << length << " " << seed;
        }
    }
    // Keeps the test from passing on loops that hardly checked anything.
    EXPECT_GT(records, 1000);
}

TEST(Writer, StorageFormIsRecognisedFromTheFirstBytes)
{
    // Byte 3 of a length-prefixed file is the low byte of the first record's
    // length field; it must never read as the flags of a fixed-length file.
    // Full first records (short record lengths) and short ones (long names
    // in long records) of every length.
    for (std::size_t length = 64; length < 900; length += 1) {
        for (bool check : {false, true}) {
            WriterOptions o;
            o.storage = StorageForm::LengthPrefixed;
            // Below 600 the loop value is the record length itself. From 600 on the record length
            // stays at 4000 and the loop value sets the name length instead.
            o.recordLength = length < 600 ? length : 4000;
            o.checkWords = check;
            ArchiveWriter w(o);
            // Names run from 1 to 40 bytes in the first range (64 gives 25). In the second they
            // grow by one each step: 600 gives 1 and 854 gives 255.
            std::vector<std::uint8_t> name(length < 600 ? length % 40 + 1 : length - 600 + 1, 'N');
            // From 855 on the name would have 256 bytes or more, which add_member_header refuses,
            // so these rounds have nothing to check.
            if (name.size() > 255)
                continue;
            MemberFields layout;
            layout.name = name;
            ASSERT_EQ(w.add_member_header(layout), 0);
            ASSERT_EQ(w.finish(), 0);
            auto image = w.image();
            StorageDetection d = detect_storage(image);
            ASSERT_EQ(d.rc, 0);
            ASSERT_EQ(d.form, StorageForm::LengthPrefixed) << length;
        }
    }
    // The opposite direction: a fixed-length file must be recognised as one, and the detection
    // must also recover the record length of 100.
    for (bool check : {false, true}) {
        WriterOptions o;
        o.storage = StorageForm::FixedRecords;
        o.recordLength = 100;
        o.checkWords = check;
        ArchiveWriter w(o);
        std::vector<std::uint8_t> name = walk::bytes_of("F");
        MemberFields layout;
        layout.name = name;
        ASSERT_EQ(w.add_member_header(layout), 0);
        ASSERT_EQ(w.finish(), 0);
        StorageDetection d = detect_storage(w.image());
        EXPECT_EQ(d.form, StorageForm::FixedRecords);
        EXPECT_EQ(d.recordLength, 100u);
    }
}

TEST(Writer, RefusesWhatTheFormatCannotHold)
{
    WriterOptions o;
    ArchiveWriter w(o);
    // One byte more than the longest name that the detection test above writes successfully.
    std::vector<std::uint8_t> longName(256, 'n');
    MemberFields layout;
    layout.name = longName;
    // Each refusal in this test is expected as zc::kNoMemory, whatever the reason for it.
    EXPECT_EQ(w.add_member_header(layout), zc::kNoMemory);
    BlockFields cx8;
    cx8.recordCount = 256;  // one count byte
    EXPECT_EQ(w.add_block(cx8, walk::pieces({{1}})), zc::kNoMemory);
    BlockFields variant;
    variant.method = kMethodDC8Variant;
    variant.recordCount = 0;  // a length below 256 would read as "no block"
    EXPECT_EQ(w.add_block(variant, walk::pattern(10, 1)), zc::kNoMemory);
    BlockFields adc;
    adc.method = kMethodADC;  // no sealer
    EXPECT_EQ(w.add_block(adc, walk::pattern(10, 1)), zc::kNoMemory);
    EXPECT_EQ(w.add_skip_element({}), zc::kNoMemory);  // binary form
    // The limits of the character form need a writer of their own, since the storage form is set
    // by the options at construction.
    WriterOptions co;
    co.storage = StorageForm::CharacterLines;
    ArchiveWriter cw(co);
    BlockFields cx7;
    cx7.method = kMethodCX7;
    EXPECT_EQ(cw.add_block(cx7, walk::pieces({std::vector<std::uint8_t>(2521, 'x')})), zc::kNoMemory);
    EXPECT_EQ(cw.add_block(cx7, walk::pieces({{}})), zc::kNoMemory);
    MemberFields secure;
    secure.security = true;
    EXPECT_EQ(cw.add_member_header(secure), zc::kNoMemory);
    EXPECT_EQ(cw.add_member_trailer(), zc::kNoMemory);
}

TEST(Writer, TimestampIsPackedDecimal)
{
    // The digits can be read straight off the bytes: after the leading nibble A come 2026, then
    // 349, then 07, 25 and 09, two digits to a byte.
    auto t = pack_timestamp(2026, 349, 7, 25, 9);
    const std::array<std::uint8_t, 7> expected = {0xA2, 0x02, 0x63, 0x49, 0x07, 0x25, 0x09};
    EXPECT_EQ(t, expected);
}

TEST(ControlBlock, EveryFailedAllocationIsReportedAndReleased)
{
    WriterOptions o;
    ArchiveWriter w(o);
    std::vector<std::uint8_t> name = walk::bytes_of("HEAP");
    MemberFields layout;
    layout.name = name;
    ASSERT_EQ(w.add_member_header(layout), 0);
    ASSERT_EQ(w.finish(), 0);
    // Moves the failure one allocation further each round until the open succeeds, so each
    // allocation before that point has failed once.
    for (long n = 1; n <= 8; ++n) {
        // A new source for each round, so that a failed open cannot influence the next one.
        MemoryRecordSource source(w.records());
        ArchiveControl* c = nullptr;
        heap_fail_at(n);
        int rc = archive_control_open(c, source, {});
        // Switched off before anything else runs, so that the checks and the close below do not
        // meet the injected failure.
        heap_fail_at(0);
        if (rc == 0) {
            EXPECT_EQ(archive_read_element(c), 0);
            archive_control_close(c);
            break;
        }
        EXPECT_EQ(rc, zc::kNoMemory) << n;
        // A failed open must leave the pointer null: the caller then has nothing to close.
        EXPECT_EQ(c, nullptr);
    }
}

}  // namespace
