// EAF framing (length field and type letter) and ASN.1 framing (one BER
// element per record) on the read side, with their error cases.
#include <gtest/gtest.h>

#include "dtaus_test_util.h"
#include "files/code_tables.h"
#include "files/record_formats.h"

using namespace dtaus_test;

namespace {

using recfmt::kAsn1;
using recfmt::kAsn1Blk;
using recfmt::kAsn1Stream;
using recfmt::kEaf;

// Length digits and type letter are converted along with the data, so the record is EBCDIC
// throughout: "0005C" becomes F0 F0 F0 F5 C3.
Bytes ebcdic(const Bytes& ascii)
{
    Bytes out(ascii);
    for (auto& b : out)
        b = codetab::kDtausAsciiToEbcdic[b];
    return out;
}

// ------------------------------------------------------------------- EAF

TEST(EafRead, RecordsDeliveredAsTheyAre)
{
    // The four digits count themselves and the letter: "0010CPAY 2" is 4 + 1 + 5 characters. The
    // smallest record is therefore 5 long.
    const std::vector<Bytes> records = {bytes("0011AGKHEAD"), bytes("0005C"), bytes("0010CPAY 2"), bytes("0007E42")};
    for (bool inEbcdic : {false, true}) {
        std::vector<Bytes> expected;
        for (const Bytes& r : records)
            expected.push_back(inEbcdic ? ebcdic(r) : r);
        // Both passes use the same format code, so the reader has to tell ASCII from EBCDIC by the
        // file itself, and it delivers the bytes unconverted.
        ReadBack back = read_all(kEaf, join(expected));
        EXPECT_EQ(back.records, expected) << inEbcdic;
        EXPECT_EQ(back.last(), code(Flow::EndOfData)) << inEbcdic;
    }
    // The writer writes them unchanged.
    Written w = write_all(kEaf, records);
    EXPECT_EQ(w.file, join(records));
    EXPECT_EQ(w.close, 0);
}

TEST(EafRead, RecordLongerThanTheRoomIsCut)
{
    // With room for 6 bytes the 11- and 8-byte records are cut, yet the next read starts at the
    // following length field, not in the dropped rest. The 5-byte record fits and gives 0.
    ReadBack back = read_all(kEaf, bytes("0011AGKHEAD0008CXYZ0005E"), 6);
    EXPECT_EQ(back.results, (std::vector<std::int32_t>{code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), 0, code(Flow::EndOfData)}));
    EXPECT_EQ(back.records, (std::vector<Bytes>{bytes("0011AG"), bytes("0008CX"), bytes("0005E")}));
}

TEST(EafRead, BrokenFilesGive50)
{
    // delivered counts the records handed out before the fault; logged is a piece of the message
    // expected for it.
    struct Case {
        const char* name;
        const char* content;
        std::size_t delivered;
        const char* logged;
    };
    // A file needs one A record first and one E record last, so even an empty file is refused.
    // "0004C" is below the head of 5 bytes, and "0009CAB" has 7 of its 9 bytes. In the last case
    // the leading ASCII record settles the code, so EBCDIC digits after it are no digits. Its
    // literal is split before E because \xF5E would be read as a single escape.
    const Case cases[] = {
        {"empty", "", 0, "ends before its E record"},
        {"no E", "0005A0006C1", 2, "ends before its E record"},
        {"C first", "0006C10005E", 0, "not an A record"},
        {"second A", "0005A0005A0005E", 1, "A record after"},
        {"after E", "0005A0005E0005A", 2, "data after the E record"},
        {"length not digits", "0005A00x6C10005E", 1, "four digits"},
        {"length below the head", "0005A0004C", 1, "shorter than the record head"},
        {"unknown letter", "0005A0005X", 1, "type letter"},
        {"cut head", "0005A000", 1, "inside a record head"},
        {"cut record", "0005A0009CAB", 1, "inside a record"},
        {"EBCDIC digits in an ASCII file", "0005A\xF0\xF0\xF0\xF5" "E", 1, "four digits"},
    };
    for (const Case& c : cases) {
        // Each case gets its own capture, so a message from an earlier case cannot satisfy the
        // search.
        testutil::LogCapture log;
        ReadBack back = read_all(kEaf, bytes(c.content));
        EXPECT_EQ(back.records.size(), c.delivered) << c.name;
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
        EXPECT_NE(log.text().find("EAF input"), std::string::npos) << c.name;
    }
}

TEST(EafRead, CutRecordThatEndsEarlyIsStill50)
{
    // The part beyond the room is dropped; the file ending inside it is a fault.
    ReadBack back = read_all(kEaf, bytes("0020AGK"), 6);
    // Seven bytes are present, enough to fill the room of 6, but the length field promises 20.
    // Only the last result is checked, so the test leaves open whether a cut record comes first.
    EXPECT_EQ(back.last(), code(Msg::TransferLayout));
}

// ----------------------------------------------------------------- ASN.1

// Elements: short length; constructed with a long-form length; high tag
// number (three tag bytes); zero length.
const Bytes kShort = {0x04, 0x03, 'a', 'b', 'c'};
// 81 says that one length byte follows, here 05, a long form that BER allows even for small
// values. The element is 8 bytes long, and the one inside it must not become a record of its own.
const Bytes kNested = concat({Bytes{0x30, 0x81, 0x05}, kShort});
// The low five bits of 5F are all set, so the tag number continues: 81 has the high bit and goes
// on, 01 ends it, giving 1 * 128 + 1 = 129. With two content bytes the element has 6 bytes.
const Bytes kHighTag = {0x5F, 0x81, 0x01, 0x02, 0xAA, 0xBB};
// Two bytes in all; a zero length is a valid record and not the end of the data.
const Bytes kEmpty = {0x05, 0x00};

// 82 announces two length bytes, high byte first, so size may be at most 65535. A size of 5000 is
// written as 13 88, and the element has 5004 bytes. The content pattern changes from byte to byte,
// which makes shifted data visible.
Bytes long_element(std::size_t size)
{
    Bytes e = {0x04, 0x82, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    for (std::size_t i = 0; i < size; ++i)
        e.push_back(static_cast<std::uint8_t>(i * 7));
    return e;
}

TEST(Asn1Read, OneRecordPerTopLevelElement)
{
    const Bytes big = long_element(5000);
    const std::vector<Bytes> elements = {kShort, kNested, kHighTag, kEmpty, big};
    // The default room of 4096 would cut the 5004-byte element, hence 8192.
    ReadBack back = read_all(kAsn1, join(elements), 8192);
    EXPECT_EQ(back.records, elements);
    EXPECT_EQ(back.last(), code(Flow::EndOfData));

    // Of the lengths 5, 8, 6, 2 and 5004 only the 2 fits into 4 bytes, so the fourth result alone
    // is 0. After each cut the reader must still find the next element.
    ReadBack cut = read_all(kAsn1, join(elements), 4);
    EXPECT_EQ(cut.results, (std::vector<std::int32_t>{code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), code(Msg::RecordCutToSize), 0, code(Msg::RecordCutToSize), code(Flow::EndOfData)}));
    EXPECT_EQ(cut.records[0], Bytes(kShort.begin(), kShort.begin() + 4));
    EXPECT_EQ(cut.records[3], kEmpty);
}

TEST(Asn1Read, BrokenElementsGive50)
{
    struct Case {
        const char* name;
        Bytes content;
        std::size_t delivered;
        const char* logged;
    };
    // The nine length bytes encode the value 1 and a content byte follows, so the refusal rests on
    // their number and not on the value. FF, reserved in BER, falls under the same message. The
    // length 84 7F FF FF FF claims 2147483647 bytes with one present. In the tag 1F 80 the first
    // group is zero, a leading zero that BER forbids.
    const std::vector<Case> cases = {
        {"indefinite length", concat({kShort, Bytes{0x30, 0x80, 0x04, 0x00, 0x00, 0x00}}), 1, "indefinite"},
        {"length past the input", concat({kShort, Bytes{0x04, 0x05, 'a'}}), 1, "past the end of the input"},
        {"long length past the input", Bytes{0x04, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}, 0, "past the end of the input"},
        {"nine length bytes", Bytes{0x04, 0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, "longer than eight bytes"},
        {"reserved length byte", Bytes{0x04, 0xFF}, 0, "longer than eight bytes"},
        {"header cut in the length", Bytes{0x04, 0x82, 0x01}, 0, "inside an element header"},
        {"header cut in the tag", Bytes{0x1F, 0x81}, 0, "inside an element header"},
        {"tag with a zero group", Bytes{0x1F, 0x80, 0x01, 0x00}, 0, "zero group"},
        {"tag too long", Bytes{0x1F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}, 0, "longer than five bytes"},
    };
    for (const Case& c : cases) {
        testutil::LogCapture log;
        ReadBack back = read_all(kAsn1, c.content);
        EXPECT_EQ(back.records.size(), c.delivered) << c.name;
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }
}

// Sets only the block size; read_all fills in the format code itself.
PlainAttributes blocked(std::int32_t blockSize) { return PlainAttributes{0, 0, 0, 0, blockSize}; }

TEST(Asn1Blocks, WriterBlocksReadBack)
{
    // The lengths are 5, 8, 6, 2, 5 and 8. An element that does not fit starts a new block: after
    // 5 + 8 = 13 the next 6 would reach 19, past 16, so three pad bytes follow.
    const std::vector<Bytes> elements = {kShort, kNested, kHighTag, kEmpty, kShort, kNested};
    testutil::TempDir dir;
    const std::string name = dir.file("blk");
    for (std::uint8_t pad : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        // Opened directly because write_all passes neither a pad byte nor a block size; here the
        // last value, 16, is the block size.
        PlainAttributes attrs{0, kAsn1Blk, 0, 0, 16};
        std::int32_t result = 0;
        PlainFile* out =
            open_plain_file(nullptr, result, plain::kModeWrite, pad, 1, "=ZOLTOUT", name.c_str(), attrs, 0, 0, {});
        ASSERT_NE(out, nullptr);
        for (const Bytes& e : elements)
            EXPECT_EQ(write_record(out, e), 0);
        EXPECT_EQ(close_plain_file(out), 0);
        const Bytes file = testutil::read_file(name);
        EXPECT_EQ(file.size(), 48u);  // 5+8 | 6+2+5 | 8, each block padded
        // The reader gets the same pad byte and block size as the writer, since it has to tell
        // padding from the next element.
        ReadBack back = read_all(kAsn1Blk, file, 4096, blocked(16), pad, 1);
        EXPECT_EQ(back.records, elements) << int(pad);
        EXPECT_EQ(back.last(), code(Flow::EndOfData)) << int(pad);
    }
}

TEST(Asn1Blocks, BrokenBlocksGive50)
{
    struct Case {
        const char* name;
        Bytes content;
        std::size_t delivered;
        const char* logged;
    };
    // In the first case the third element starts at 10 and ends at 18; all its bytes are in the
    // file, but the block ends at 16. The second is a full block of 10 + 6 bytes whose third pad
    // byte is 01. The last two have 12 and 10 bytes, as even the final block must be full.
    const std::vector<Case> cases = {
        {"element across the block end", concat({kShort, kShort, kNested}), 2, "past the end of its block"},
        {"garbage in the padding", concat({kShort, kShort, Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00}}), 2,
         "other bytes than the pad"},
        {"last block cut in the padding", concat({kShort, kShort, Bytes{0x00, 0x00}}), 2, "inside a block"},
        {"last block cut after an element", concat({kShort, kShort}), 2, "inside a block"},
    };
    for (const Case& c : cases) {
        testutil::LogCapture log;
        ReadBack back = read_all(kAsn1Blk, c.content, 4096, blocked(16));
        EXPECT_EQ(back.records.size(), c.delivered) << c.name;
        EXPECT_EQ(back.last(), code(Msg::TransferLayout)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }
    // A block size is required.
    ReadBack none = read_all(kAsn1Blk, kShort, 4096, blocked(0));
    // A single result fits a refusal by the open as well as by the first read, since read_all
    // records both in the same way.
    EXPECT_EQ(none.results, std::vector<std::int32_t>{code(Msg::NoRecordSize)});
}

TEST(Asn1Stream, ElementsFollowedByTheDelimiter)
{
    const std::vector<Bytes> elements = {kShort, kHighTag, kEmpty};
    Written w = write_all(kAsn1Stream, elements);
    // The delimiter also follows the last element, and it is CR LF when the attributes name none.
    EXPECT_EQ(w.file, concat({kShort, bytes("\r\n"), kHighTag, bytes("\r\n"), kEmpty, bytes("\r\n")}));
    ReadBack back = read_all(kAsn1Stream, w.file);
    EXPECT_EQ(back.records, elements);
    EXPECT_EQ(back.last(), code(Flow::EndOfData));

    // A one-byte delimiter given with the open.
    const Bytes oneByte = concat({kShort, Bytes{0x25}, kEmpty, Bytes{0x25}});
    // The low byte of the fourth attribute, 25, is the byte that follows each element in oneByte.
    ReadBack nl = read_all(kAsn1Stream, oneByte, 4096, PlainAttributes{0, 0, 0, 0x01000025, 0});
    EXPECT_EQ(nl.records, (std::vector<Bytes>{kShort, kEmpty}));
    EXPECT_EQ(nl.last(), code(Flow::EndOfData));

    // The three inputs lack the delimiter after the last element, stop after its first byte, and
    // have its two bytes in reverse order. The end of the file does not stand in for a delimiter.
    for (const Bytes& broken : {concat({kShort, bytes("\r\n"), kEmpty}), concat({kShort, bytes("\r")}),
                                concat({kShort, bytes("\n\r")})}) {
        testutil::LogCapture log;
        ReadBack b = read_all(kAsn1Stream, broken);
        EXPECT_EQ(b.last(), code(Msg::TransferLayout));
        EXPECT_NE(log.text().find("not followed by the delimiter"), std::string::npos) << log.text();
    }
}

}  // namespace
