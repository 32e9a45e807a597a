// The published sample files (tests/data/dtaus-samples): the disk/tape
// pair converted both ways, the valid files read with their control
// totals, the invalid ones refused.
#include <gtest/gtest.h>

#include "dtaus_test_util.h"

using namespace dtaus_test;

namespace {

const char* const kDiskBlankDate = "dtaus0_illegal_create_date_with_legal_transaction";
const char* const kTapeBlankDate = "dtaus_illegal_create_date_with_legal_transaction";
const char* const kValidOne = "dtaus0_valid_header_checksum_and_transaction";
const char* const kValidExt = "dtaus0_valid_header_checksum_and_transaction_ext";
const char* const kValidEmpty = "dtaus0_valid_header_and_checksum";
const char* const kMissingE = "dtaus0_legal_header_and_transaction_but_missing_checksum";

// The sample writer leaves the reserved E5 field of the tape E record as
// seven zero bytes; the published layout (and this converter) write packed
// zero with its sign, 00 .. 0C. Offset of that sign byte in the tape file:
// E record at 300, length field 4, E5 at 10 for 7 bytes.
constexpr std::size_t kTapeE5Sign = 300 + 4 + 10 + 6;
// The blank creation date of the pair: tape A7 at 44 (length field
// included; 4 bytes packed), disk A7 at 50 (6 digits).
constexpr std::size_t kTapeA7 = 44;
constexpr std::size_t kDiskA7 = 50;
const Bytes kPackedZeroDate{0x00, 0x00, 0x00, 0x0C};

// Sample files 1 and 2 end their E record with 51 zero bytes where the
// layout has blank fillers, and sample 2 has "00" in the unused slot
// positions of block 6, which holds only the 15th extension part and
// blanks after it. A converter regenerates the blanks.
Bytes with_blank_fillers(Bytes disk)
{
    std::fill(disk.end() - 51, disk.end(), 0x20);
    if (disk.size() == 1024)  // A, C with 15 parts (blocks at 128 .. 895), E
        std::fill(disk.begin() + 128 + 5 * 128 + 29, disk.begin() + 128 + 6 * 128, 0x20);
    return disk;
}

Bytes with_bytes(Bytes file, std::size_t at, const Bytes& bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

TEST(DtausSamplePair, DiskToTapeGivesTheTapeSample)
{
    // Byte for byte the tape sample, except where that sample breaks the
    // layout: its blank creation date (blanks in a packed field) comes out
    // as packed zero, and its unsigned E5 with the sign C.
    const Bytes disk = sample(kDiskBlankDate);
    const Bytes tape = sample(kTapeBlankDate);
    ASSERT_EQ(disk.size(), 512u);
    ASSERT_EQ(tape.size(), 450u);
    ASSERT_EQ(Bytes(tape.begin() + kTapeA7, tape.begin() + kTapeA7 + 4), Bytes(4, 0x40));
    ASSERT_EQ(tape[kTapeE5Sign], 0x00);
    Bytes expected = with_bytes(tape, kTapeA7, kPackedZeroDate);
    expected[kTapeE5Sign] = 0x0C;
    Written w = write_all(kDtAe, blocks_of(disk));
    EXPECT_EQ(w.results, std::vector<std::int32_t>(4, 0));
    EXPECT_EQ(w.close, 0);
    EXPECT_EQ(w.file, expected);
    ReadBack back = read_all(kDtAe, disk);
    EXPECT_EQ(back.last(), code(Flow::EndOfData));
    EXPECT_EQ(tape_file(back.records), expected);
}

TEST(DtausSamplePair, TapeToDiskGivesTheDiskSample)
{
    // With its creation date as packed zero the tape sample gives the disk
    // sample, the date as zeros.
    const Bytes disk = sample(kDiskBlankDate);
    std::vector<Bytes> bodies = tape_bodies(with_bytes(sample(kTapeBlankDate), kTapeA7, kPackedZeroDate));
    ASSERT_EQ(bodies.size(), 3u);
    for (const Bytes& b : bodies)
        EXPECT_EQ(b.size(), 146u);
    Written w = write_all(kTdEa0, bodies);
    EXPECT_EQ(w.results, std::vector<std::int32_t>(3, 0));
    EXPECT_EQ(w.close, 0);
    EXPECT_EQ(w.file, with_bytes(disk, kDiskA7, bytes("000000")));
}

TEST(DtausSamplePair, TapeToTapeAndDiskToDiskKeepTheFiles)
{
    const Bytes tape = with_bytes(sample(kTapeBlankDate), kTapeA7, kPackedZeroDate);
    Written t = write_all(kT, tape_bodies(tape));
    EXPECT_EQ(t.close, 0);
    ASSERT_EQ(t.file.size(), tape.size());
    Bytes expected = tape;
    expected[kTapeE5Sign] = 0x0C;
    EXPECT_EQ(t.file, expected);

    const Bytes disk = sample(kDiskBlankDate);
    Written d = write_all(kD, blocks_of(disk));
    EXPECT_EQ(d.close, 0);
    EXPECT_EQ(d.file, disk);
}

TEST(DtausSamplePair, BlanksInThePackedCreationDateAreRefused)
{
    // The tape sample as it is: reader and writer refuse its A7.
    testutil::LogCapture log;
    ReadBack tape = read_all(kTdEa0, sample(kTapeBlankDate));
    EXPECT_EQ(tape.results, std::vector<std::int32_t>{code(Msg::TransferLayout)});
    Written w = write_all(kTdEa0, tape_bodies(sample(kTapeBlankDate)));
    EXPECT_EQ(w.results, (std::vector<std::int32_t>{code(Msg::TransferLayout), code(Msg::TransferLayout), code(Msg::TransferLayout)}));
    EXPECT_TRUE(w.file.empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("DTAUS input"), std::string::npos) << text;
    EXPECT_NE(text.find("DTAUS output"), std::string::npos) << text;
    EXPECT_NE(text.find("record 1, field A7"), std::string::npos) << text;
    // The disk sample's blank date is an unpacked optional field: read as
    // it is.
    ReadBack disk = read_all(kD, sample(kDiskBlankDate));
    EXPECT_EQ(disk.last(), code(Flow::EndOfData));
    EXPECT_EQ(join(disk.records), sample(kDiskBlankDate));
}

struct ValidSample {
    const char* name;
    std::size_t blocks;
};

TEST(DtausSamples, ValidFilesReadWithTheirTotals)
{
    for (const ValidSample& s : {ValidSample{kValidOne, 4}, ValidSample{kValidExt, 8}, ValidSample{kValidEmpty, 2}}) {
        const Bytes disk = sample(s.name);
        ReadBack back = read_all(kD, disk);
        ASSERT_EQ(back.records.size(), s.blocks) << s.name;
        EXPECT_EQ(back.last(), code(Flow::EndOfData)) << s.name;
        for (const Bytes& r : back.records)
            EXPECT_EQ(r.size(), 128u) << s.name;
        const Bytes expected = s.name == kValidEmpty ? disk : with_blank_fillers(disk);
        EXPECT_EQ(join(back.records), expected) << s.name;
    }
}

TEST(DtausSamples, WrongControlTotalsAreRefused)
{
    // E record at block 3 of sample 1: E4 at 10, E6 at 30, E7 at 47, E8 at 64.
    struct Case {
        const char* field;
        std::size_t offset;
    };
    for (const Case& c : {Case{"E4", 10 + 6}, Case{"E6", 30 + 16}, Case{"E7", 47 + 16}, Case{"E8", 64 + 12}}) {
        testutil::LogCapture log;
        Bytes disk = sample(kValidOne);
        disk[3 * 128 + c.offset] = static_cast<std::uint8_t>(disk[3 * 128 + c.offset] == '9' ? '8' : disk[3 * 128 + c.offset] + 1);
        ReadBack back = read_all(kD, disk);
        EXPECT_EQ(back.records.size(), 3u) << c.field;  // A and the two blocks of C
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << c.field;
        EXPECT_NE(log.text().find(std::string("field ") + c.field), std::string::npos) << log.text();
    }
}

TEST(DtausSamples, FileWithoutERecordIsRefused)
{
    testutil::LogCapture log;
    const Bytes disk = sample(kMissingE);
    ReadBack back = read_all(kD, disk);
    EXPECT_EQ(back.records.size(), 7u);  // A and the six blocks of C
    EXPECT_EQ(back.last(), code(Msg::TransferLayout));
    EXPECT_NE(log.text().find("ends before its E record"), std::string::npos) << log.text();

    // The writer refuses it at close.
    Written w = write_all(kD, blocks_of(disk));
    EXPECT_EQ(w.results, std::vector<std::int32_t>(7, 0));
    EXPECT_EQ(w.close, code(Msg::TransferLayout));
}

TEST(DtausSamples, ExtensionSampleThroughTapeAndBack)
{
    // Read as tape records (EBCDIC), then write those back to an ASCII disk.
    const Bytes disk = sample(kValidExt);
    ReadBack tape = read_all(kDtAe, disk);
    ASSERT_EQ(tape.last(), code(Flow::EndOfData));
    ASSERT_EQ(tape.records.size(), 3u);
    EXPECT_EQ(tape.records[0].size(), 146u);
    EXPECT_EQ(tape.records[1].size(), 146u + 15 * 29);
    EXPECT_EQ(tape.records[2].size(), 146u);
    const Bytes& c = tape.records[1];
    EXPECT_EQ(c[0], 0xC3);                     // EBCDIC C
    EXPECT_EQ(c[144], 0x01);                   // C18 = 15, packed
    EXPECT_EQ(c[145], 0x5C);
    EXPECT_EQ(c[146], 0xF0);                   // extension 1: type 01
    EXPECT_EQ(c[147], 0xF1);
    EXPECT_EQ(c[146 + 14 * 29 + 1], 0xF3);     // extension 15: type 03
    Written back = write_all(kTdEa0, tape.records);
    EXPECT_EQ(back.close, 0);
    EXPECT_EQ(back.file, with_blank_fillers(disk));
}

}  // namespace
