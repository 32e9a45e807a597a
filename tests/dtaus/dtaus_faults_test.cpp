// Broken DTAUS input on both sides: sequence, lengths, count fields,
// digits and packed fields, codes, truncation. Every fault gives 50 and a
// log line, and the file stays refused afterwards.
#include <gtest/gtest.h>

#include "dtaus_test_util.h"

using namespace dtaus_test;

namespace {

Payment with_extensions(int n)
{
    Payment p;
    p.extensions = n;
    return p;
}

// Works on a copy, so the shared a, c and e records stay intact and calls can be nested. The text
// overwrites bytes in place and never grows the record: off plus the text length must stay within
// it, as nothing here checks that.
Bytes set(Bytes record, std::size_t off, const std::string& text)
{
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(off));
    return record;
}

// The disk layouts are written block by block, so a C record of three blocks becomes three entries
// here. Counts such as taken refer to these entries, not to logical records.
std::vector<Bytes> cat_blocks(std::initializer_list<Bytes> records)
{
    std::vector<Bytes> out;
    for (const Bytes& r : records)
        for (Bytes& b : blocks_of(r))
            out.push_back(b);
    return out;
}

// ------------------------------------------------------------------ writer

// Each record is taken (0) until the first fault; it and every later one
// are refused with Msg::TransferLayout.
struct WriterCase {
    const char* name;
    std::int32_t format;
    std::vector<Bytes> records;
    // Counted in written blocks. A fault that shows only once a C record is complete lets its
    // earlier blocks pass: A plus two of three C blocks gives 3. Must not exceed records.size(),
    // or results_of fills past its end.
    std::size_t taken;  // records taken before the first fault
    std::int32_t close = code(Msg::TransferLayout);  // a file after its E record closes with 0
};

// Starts with every result refused and then clears the first taken entries, which encodes the rule
// that no record is accepted again after a fault. With 3 records and taken 1 the result is 0, 50,
// 50.
std::vector<std::int32_t> results_of(const WriterCase& c)
{
    std::vector<std::int32_t> results(c.records.size(), code(Msg::TransferLayout));
    std::fill(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(c.taken), 0);
    return results;
}

std::vector<WriterCase> writer_cases()
{
    const Bytes a = disk_a();
    // 187 + 29 * 6 = 361 bytes of fields. The second block has room for two parts and each later
    // block for four, so six parts end exactly with the third block.
    const Bytes c = disk_c(with_extensions(6));  // 3 blocks
    const Bytes e = disk_e({with_extensions(6)});
    const Bytes e0 = disk_e({});  // the E record of a file without C records
    // Valid tape bodies come from the writer itself, so each broken copy below differs from a good
    // record in one byte. Index 0 is A, 1 is C and 2 is E; offsets count from the type letter,
    // without the length field.
    const std::vector<Bytes> tape = tape_bodies(write_all(kDt, cat_blocks({a, c, e})).file);
    Bytes tapeBadPacked = tape[1];
    tapeBadPacked[51] = 0x0A;  // C12: a nibble above 9
    Bytes tapeNegative = tape[1];
    // The amount has 11 digits and a sign in the six bytes 51 to 56, so the low nibble of byte 56
    // is the sign. The digits remain valid and only the sign can cause the refusal.
    tapeNegative[56] = 0x4D;   // C12: sign D
    Bytes tapeCountOff = tape[1];
    // Six parts make a body of 146 + 29 * 6 = 320 bytes, while a count of 5 calls for 291.
    tapeCountOff[145] = 0x5C;  // C18 = 5 for a record with 6 parts
    // Some values sit just beyond a limit: 0651 is 187 + 29 * 16, a well-formed length for one
    // part too many, and 0190 lies between two valid lengths. The 600-byte tape record exceeds 146
    // + 29 * 15 = 581. The wrong C18 and the blank within the digits are refused at the third C
    // block, when the record is complete, hence taken 3.
    return {
        {"C before A", kD, cat_blocks({c}), 0},
        {"second A", kD, cat_blocks({a, a}), 1},
        {"record after E", kD, cat_blocks({a, e0, a}), 2, 0},
        {"E right after A is fine", kD, cat_blocks({a, e0}), 2, 0},
        {"block of 127 bytes", kD, {Bytes(a.begin(), a.end() - 1)}, 0},
        {"two blocks in one record", kD, {concat({a, e})}, 0},
        {"A length field not 0128", kD, {set(a, 0, "0129")}, 0},
        {"C length not 187 + 29n", kD, cat_blocks({a, set(c, 0, "0190")}), 1},
        {"C length beyond 15 parts", kD, cat_blocks({a, set(c, 0, "0651")}), 1},
        {"C18 does not match C1", kD, cat_blocks({a, set(c, 185, "05")}), 3},
        {"no type letter", kD, cat_blocks({a, set(c, 4, "X")}), 1},
        {"digits mixed with blanks", kDt, cat_blocks({a, set(c, 79, "0000 012345")}), 3},
        {"ASCII-to-EBCDIC with EBCDIC input", kDtAe, cat_blocks({to_ebcdic(a)}), 0},
        {"EBCDIC-to-ASCII with ASCII input", kDEa0, cat_blocks({a}), 0},
        {"tape A of 145 bytes", kTd, {Bytes(tape[0].begin(), tape[0].end() - 1)}, 0},
        {"tape record longer than 581", kTd, {tape[0], Bytes(600, 0xC3)}, 1},
        {"tape C length off its count", kTd, {tape[0], tapeCountOff}, 1},
        {"tape bad packed digit", kTd, {tape[0], tapeBadPacked}, 1},
        {"tape negative amount", kTd, {tape[0], tapeNegative}, 1},
        {"tape empty record", kTd, {tape[0], Bytes{}}, 1},
    };
}

TEST(DtausWriterFaults, SequenceAndLengthFaultsGive50)
{
    for (const WriterCase& c : writer_cases()) {
        // A fresh capture for each case keeps a message from an earlier case from satisfying the
        // check.
        testutil::LogCapture log;
        Written w = write_all(c.format, c.records);
        EXPECT_EQ(w.results, results_of(c)) << c.name;
        EXPECT_EQ(w.close, c.close) << c.name;
        // Derived from taken and not from close, because a record after E is a fault although the
        // file still closes with 0. The comparison below works both ways: the one case without a
        // fault must not log the message.
        const bool faulty = c.taken < c.records.size();
        EXPECT_EQ(log.text().find("DTAUS output") != std::string::npos, faulty) << c.name << ": " << log.text();
    }
}

// Fifteen parts need six blocks: two parts in the second, four in each of the next three and one
// in the last. Only five are written, each correct in itself, so the gap can first be noticed at
// the close.
TEST(DtausWriterFaults, CloseInsideACRecordGives50)
{
    const Bytes c = disk_c(with_extensions(15));
    std::vector<Bytes> records = {disk_a()};
    for (int i = 0; i < 5; ++i)
        records.push_back(Bytes(c.begin() + 128 * i, c.begin() + 128 * (i + 1)));
    Written w = write_all(kDt, records);
    EXPECT_EQ(w.results, std::vector<std::int32_t>(6, 0));
    EXPECT_EQ(w.close, code(Msg::TransferLayout));
    EXPECT_TRUE(w.file.empty());  // an output refused at its close is not put in place
}

TEST(DtausWriterFaults, BlankUnsignedPackedFieldCannotBeWritten)
{
    // A blank C7a would have to be packed without sign, where 0x40 means 40.
    Bytes c = set(disk_c(Payment{}), 44, "  ");
    Written w = write_all(kDtAe, cat_blocks({disk_a(), c}));
    // The blank field lies in the first C block, yet that block is taken. The refusal comes with
    // the second one, which completes the record for conversion.
    EXPECT_EQ(w.results, (std::vector<std::int32_t>{0, 0, code(Msg::TransferLayout)}));
}

// ------------------------------------------------------------------ reader

struct ReaderCase {
    const char* name;
    std::int32_t format;
    Bytes content;
    // Counted in the layout the format delivers. A tape file read as disk yields one record for A
    // and two for this C, so a cut in E gives 3.
    std::size_t delivered;  // records before the 50
    // A fragment of the expected message. It shows that the file was refused for the intended
    // reason, since the result code is the same in every case.
    const char* logged;
};

std::vector<ReaderCase> reader_cases()
{
    const Payment p = with_extensions(2);
    const Bytes a = disk_a();
    const Bytes c = disk_c(p);
    const Bytes e = disk_e({p});
    const Bytes disk = concat({a, c, e});
    // The writer's bodies are wrapped again by tape_file, which puts a four-byte length field
    // before each one. Offsets into tape therefore include these fields.
    const Bytes tape = tape_file(tape_bodies(write_all(kDtAe, blocks_of(disk)).file));
    Bytes tapePad = tape;
    tapePad[2] = 0x12;
    Bytes tapeShortLength = tape;
    // The A record's length is 146 + 4 = 150, or 0x0096. Changing the low byte to 0x10 makes it
    // 16, below the smallest record.
    tapeShortLength[1] = 0x10;
    Bytes tapeBadBank = tape;
    // 150 skips the whole A record, 4 the length field of C, and 7 leads to the second byte of C4,
    // which starts at body offset 6.
    tapeBadBank[150 + 4 + 7] = 0xB0;  // C4 second byte: nibble B
    Bytes threeParts = disk_c(with_extensions(3));
    // The parts start at 187 and 216, 29 bytes apart. Swapping their types gives 02, 01, 03, so
    // each type is valid and only the order is wrong.
    threeParts = set(set(threeParts, 187, "02"), 216, "01");
    // A C record is checked as a whole before its first block is delivered. That is why the cut at
    // 256 bytes, after A and one intact C block, delivers 1 and not 2. The cut at 152 leaves two
    // of the four bytes of the second length field.
    return {
        {"empty file", kD, {}, 0, "ends before its E record"},
        {"cut inside a block", kD, Bytes(disk.begin(), disk.end() - 1), 3, "inside a 128-byte block"},
        {"cut inside a C record", kD, Bytes(disk.begin(), disk.begin() + 200), 1, "inside a 128-byte block"},
        {"cut after a C block", kD, Bytes(disk.begin(), disk.begin() + 256), 1, "inside a C record"},
        {"second logical file", kD, concat({disk, a}), 4, "data after the E record"},
        {"trailing byte", kD, concat({disk, Bytes{0x1A}}), 4, "data after the E record"},
        {"C before A", kD, concat({c, e}), 0, "not an A record"},
        {"E before A", kD, e, 0, "not an A record"},
        {"length field not digits", kD, concat({a, set(c, 0, "01 7"), e}), 1, "four digits"},
        {"C18 off", kD, concat({a, set(c, 185, "01"), e}), 1, "C18"},
        {"file kind", kD, concat({set(a, 5, "XK"), c, e}), 0, "A3"},
        {"blank account", kD, concat({a, set(c, 21, "          "), e}), 1, "field C5"},
        {"extension types out of order", kD, concat({a, threeParts, disk_e({with_extensions(3)})}), 1,
         "extension type"},
        {"EBCDIC file, ASCII-to-EBCDIC format", kDAe, to_ebcdic(disk), 0, "input code"},
        {"tape length pad", kTdEa0, tapePad, 0, "0000 or 4040"},
        {"tape length below 150", kTdEa0, tapeShortLength, 0, "outside 150 to 585"},
        {"tape cut", kTdEa0, Bytes(tape.begin(), tape.end() - 20), 3, "inside a record"},
        {"tape cut in a length field", kTdEa0, Bytes(tape.begin(), tape.begin() + 152), 1, "length field"},
        {"tape bad packed digit", kTdEa0, tapeBadBank, 1, "field C4"},
        {"disk file read as tape", kTdEa0, disk, 0, "0000 or 4040"},
        {"tape file read as disk", kD, tape, 0, "four digits"},
    };
}

TEST(DtausReaderFaults, BrokenFilesGive50AndStayRefused)
{
    for (const ReaderCase& c : reader_cases()) {
        testutil::LogCapture log;
        ReadBack back = read_all(c.format, c.content);
        EXPECT_EQ(back.records.size(), c.delivered) << c.name;
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }
}

// A complete, valid file follows the misplaced C record. A reader that looked for the next A
// record and resumed there would deliver data and fail this test.
TEST(DtausReaderFaults, NothingIsReadAfterAFault)
{
    testutil::TempDir dir;
    const std::string name = dir.file("in");
    testutil::write_file(name, concat({disk_c(Payment{}), disk_file({Payment{}})}));
    PlainAttributes attrs{0, kD, 0, 0, 0};
    std::int32_t result = 0;
    PlainFile* file = open_plain_file(nullptr, result, plain::kModeRead, 0, 0, "=ZOLTIN", name.c_str(), attrs, 0, 0, {});
    ASSERT_NE(file, nullptr);
    Bytes buffer(4096);
    for (int i = 0; i < 3; ++i) {
        // Starts at -1 so that the 0 checked below must have been set by the failed read.
        std::int32_t length = -1;
        EXPECT_EQ(read_record(file, length, buffer), code(Msg::TransferLayout));
        EXPECT_EQ(length, 0);
    }
    // Unlike an output file, an input file closes with 0 even after a fault.
    EXPECT_EQ(close_plain_file(file), 0);
}

TEST(DtausReader, OptionalFieldsMayBeBlank)
{
    // A7 (creation date), A10 (reference) and C3 (first bank) are
    // optional: blanks pass the reader. A10 is unpacked on tape too and
    // stays blanks; A7 and C3 are packed there and become packed zero.
    const Payment p;
    const Bytes a = set(set(disk_a(), 50, "      "), 95, "        ");  // no execution date to compare
    const Bytes disk = concat({set(a, 70, "          "), set(disk_c(p), 5, "        "), disk_e({p})});
    ReadBack back = read_all(kDtAe, disk);
    ASSERT_EQ(back.last(), code(Flow::EndOfData));
    // Three records on tape, although the disk file has four blocks: the two C blocks are joined
    // into one body.
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(Bytes(back.records[0].begin() + 54, back.records[0].begin() + 64), Bytes(10, 0x40));
    EXPECT_EQ(Bytes(back.records[0].begin() + 40, back.records[0].begin() + 44), (Bytes{0x00, 0x00, 0x00, 0x0C}));
    EXPECT_EQ(Bytes(back.records[1].begin() + 1, back.records[1].begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x00, 0x0C}));
    // Disk to disk keeps the blanks.
    ReadBack same = read_all(kD, disk);
    EXPECT_EQ(same.last(), code(Flow::EndOfData));
    EXPECT_EQ(join(same.records), disk);
}

// A cut is reported for each record but is no fault, and reading goes on. The 28 bytes that do not
// fit are dropped: record i still starts at 128 * i, not at the rest of the one before.
TEST(DtausReader, RoomSmallerThanARecordCutsEachOne)
{
    const Payment p;
    const Bytes disk = disk_file({p});
    ReadBack back = read_all(kD, disk, 100);
    EXPECT_EQ(back.results, (std::vector<std::int32_t>{code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), code(Flow::EndOfData)}));
    ASSERT_EQ(back.records.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(back.records[i], Bytes(disk.begin() + 128 * i, disk.begin() + 128 * i + 100));
}

TEST(DtausReader, EbcdicDiskFileKeepsItsCode)
{
    // Without code change the first record's code holds on both sides.
    const Bytes disk = to_ebcdic(disk_file({with_extensions(7)}));
    ReadBack back = read_all(kD, disk);
    EXPECT_EQ(back.last(), code(Flow::EndOfData));
    EXPECT_EQ(join(back.records), disk);
    ReadBack ascii = read_all(kDEa0, disk);
    EXPECT_EQ(join(ascii.records), disk_file({with_extensions(7)}));
}

}  // namespace
