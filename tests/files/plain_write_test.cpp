// The record writer: bytes of every record format, format and attribute
// rules of the open, and its error results.
#include <cerrno>
#include <gtest/gtest.h>

#include "files/basic_io.h"
#include "files/code_tables.h"
#include "plain_test_util.h"

using namespace files_test;

namespace {

// One row runs as one test: a file is opened for writing, the records go in one after another, and
// the closed file is compared byte for byte with expect.
struct WriteCase {
    const char* label;
    std::int32_t format;
    std::int32_t recSize;
    std::uint8_t pad;
    // The pad byte counts only when this is 1. With 0, the "fix pad not given" row passes 0x40 and
    // still expects the record to be filled with 0x00.
    std::uint8_t padGiven;
    std::vector<Bytes> records;
    // The loop over the records indexes this list, so it needs one entry per record. In these rows
    // 0 means written whole, 4 padded to the record size and 111 cut to it.
    std::vector<std::int32_t> results;
    Bytes expect;
    std::int32_t formatBack;  // format written back by the open
};

// Taking a list of Bytes lets a row write its length prefix as a plain brace list next to named
// constants.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kXyz = bytes("xyz");
const Bytes kCrLf{0x0D, 0x0A};

// Several rows pin how the open reduces a format number to the one it writes back: a negative
// number counts by its magnitude (-208 gives 2, as 208 does), while unset and unknown numbers
// become 3, text.
std::vector<WriteCase> write_cases()
{
    // The length prefixes differ in what they count and how they are coded. For the 3 bytes of
    // "xyz", format 0 stores 00 05 because the 2 prefix bytes are included, and 56 stores the same
    // number low byte first. Format 16 counts the data alone, 00 03. Formats 40 and 48 use four
    // digits, 3 + 4 = 7, in ASCII or EBCDIC. Format 32 stores 00 07 and fills the other two prefix
    // bytes with the pad. In "dtext" the delimiter stands between records, with none after the
    // last.
    return {
        {"text", 3, 0, 0, 0, {bytes("ab"), {}}, {0, 0}, cat({bytes("ab"), kCrLf, kCrLf}), 3},
        {"dtext", 12, 0, 0, 0, {bytes("ab"), bytes("cd")}, {0, 0}, cat({bytes("ab"), kCrLf, bytes("cd")}), 12},
        {"fix padded", 1, 10, 0x40, 1, {bytes("abcd")}, {4}, cat({bytes("abcd"), Bytes(6, 0x40)}), 1},
        {"fix cut", 1, 10, 0x40, 1, {bytes("abcdefghijkl")}, {111}, bytes("abcdefghij"), 1},
        {"fix pad not given", 1, 6, 0x40, 0, {bytes("ab")}, {4}, cat({bytes("ab"), Bytes(4, 0x00)}), 1},
        {"var_2b", 0, 0, 0, 0, {kXyz}, {0}, cat({{0x00, 0x05}, kXyz}), 0},
        {"var_intel", 56, 0, 0, 0, {kXyz}, {0}, cat({{0x05, 0x00}, kXyz}), 56},
        {"var2b_data", 16, 0, 0, 0, {kXyz}, {0}, cat({{0x00, 0x03}, kXyz}), 16},
        {"var_ascii", 40, 0, 0, 0, {kXyz}, {0}, cat({bytes("0007"), kXyz}), 40},
        {"var_ebcdic", 48, 0, 0, 0, {kXyz}, {0}, cat({{0xF0, 0xF0, 0xF0, 0xF7}, kXyz}), 48},
        {"var_4b", 32, 0, 0x40, 1, {kXyz}, {0}, cat({{0x00, 0x07, 0x40, 0x40}, kXyz}), 32},
        {"undefined", 2, 0, 0, 0, {kXyz, bytes("ab")}, {0, 0}, bytes("xyzab"), 2},
        {"var_2b_in", 64, 0, 0, 0, {kXyz}, {0}, kXyz, 64},
        {"var_4b_in", 72, 0, 0, 0, {kXyz}, {0}, kXyz, 72},
        {"eaf", 18, 0, 0, 0, {kXyz}, {0}, kXyz, 18},
        {"definitions text 11", -11, 0, 0, 0, {bytes("ab")}, {0}, cat({bytes("ab"), kCrLf}), 3},
        {"asn1 208", 208, 0, 0, 0, {kXyz}, {0}, kXyz, 2},
        {"definitions asn1 -208", -208, 0, 0, 0, {kXyz}, {0}, kXyz, 2},
        {"unset is text", zc::kUnset, 0, 0, 0, {kXyz}, {0}, cat({kXyz, kCrLf}), 3},
        {"unknown is text", 99, 0, 0, 0, {kXyz}, {0}, cat({kXyz, kCrLf}), 3},
        {"8 is variable", 8, 0, 0, 0, {kXyz}, {0}, cat({{0x00, 0x05}, kXyz}), 0},
        {"vfc 24 is variable", 24, 0, 0, 0, {kXyz}, {0}, cat({{0x00, 0x05}, kXyz}), 0},
        {"17 is fix", 17, 4, 0x20, 1, {kXyz}, {4}, bytes("xyz "), 1},
        {"256+9 is fix", 265, 4, 0x20, 1, {kXyz}, {4}, bytes("xyz "), 1},
    };
}

class WriteFormats : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFormats, BytesOfTheRecords)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    auto path = dir.file("out");
    // This must be a variable, because the open changes it in place and the checks below read the
    // changed values.
    PlainAttributes attrs = attributes(c.format, c.recSize);
    Opened o = open_file(plain::kModeWrite, path, attrs, c.pad, c.padGiven);
    ASSERT_NE(o.file, nullptr) << o.result;
    EXPECT_EQ(attrs.recFormat, c.formatBack);
    EXPECT_EQ(attrs.organization, 0);
    for (std::size_t i = 0; i < c.records.size(); ++i)
        EXPECT_EQ(write_record(o.file, c.records[i]), c.results[i]) << "record " << i;
    // Close before reading: the writer buffers, so bytes may still be in memory until then.
    ASSERT_EQ(close_plain_file(o.file), 0);
    EXPECT_EQ(read_file(path), c.expect);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, WriteFormats, ::testing::ValuesIn(write_cases()),
                         [](const auto& test) {
                             // Labels must stay distinct after the replacement below, since
                             // googletest rejects duplicate parameter names.
                             std::string name = test.param.label;
                             // Test names may hold only letters, digits and underscores, so "256+9
                             // is fix" becomes "256_9_is_fix". The cast keeps negative char values
                             // away from isalnum, where they are undefined.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Runs open, write, close and read in one call for tests that care about the resulting bytes.
// attrs is a copy, so the caller sees what the open changed only through back; results is appended
// to, not cleared.
Bytes write_records(PlainAttributes attrs, const std::vector<Bytes>& records, std::uint8_t pad = 0,
                    std::uint8_t padGiven = 0, std::int32_t attrKind = 0, Bytes attrRecord = {},
                    std::vector<std::int32_t>* results = nullptr, PlainAttributes* back = nullptr)
{
    TempDir dir;
    auto path = dir.file("out");
    Opened o = open_file(plain::kModeWrite, path, attrs, pad, padGiven, attrKind, attrRecord);
    // EXPECT with an explicit return, because the ASSERT macros need a function that returns void.
    EXPECT_NE(o.file, nullptr) << o.result;
    if (!o.file)
        return {};
    for (const Bytes& r : records) {
        std::int32_t rc = write_record(o.file, r);
        if (results)
            results->push_back(rc);
    }
    EXPECT_EQ(close_plain_file(o.file), 0);
    if (back)
        *back = attrs;
    return read_file(path);
}

// Member attributes, when given, win over the delimiter argument, and CR LF applies when neither
// source supplies one.
TEST(WriteDelimiter, FromMemberAttributesOrArgument)
{
    struct Case {
        // The top byte is the number of delimiter bytes and the low bytes hold them, first one
        // lowest: 0x02000A0D means two bytes, 0D then 0A.
        std::int32_t argument;
        std::int32_t attrKind;
        // The layout depends on attrKind. Kinds 3 and 4 carry the delimiter in the two bytes after
        // the format, and a zero second byte leaves a delimiter of one byte; kind 5 is text, an
        // "x" followed by hex digits.
        Bytes attrRecord;
        Bytes delimiter;
        std::int32_t back;
    };
    // The last row shows that attributes of kind 1 also displace the argument: the result is CR
    // LF, not the 0x25 that was passed.
    const Case cases[] = {
        {0, 0, {}, kCrLf, 0x02000A0D},
        {0x01000025, 0, {}, {0x25}, 0x01000025},
        {0x02000A0D, 0, {}, kCrLf, 0x02000A0D},
        {0x01000025, 3, {3, 0x0A, 0x00}, {0x0A}, 0x0100000A},
        {0x01000025, 4, {3, 0x0D, 0x25}, {0x0D, 0x25}, 0x0200250D},
        {0x01000025, 5, bytes("x0d25"), {0x0D, 0x25}, 0x0200250D},
        {0x01000025, 5, bytes("x15"), {0x15}, 0x01000015},
        {0x01000025, 1, {3}, kCrLf, 0x02000A0D},  // member attributes without a delimiter
    };
    for (const Case& c : cases) {
        PlainAttributes back{};
        Bytes got = write_records(attributes(3, 0, c.argument), {bytes("ab")}, 0, 0, c.attrKind, c.attrRecord,
                                  nullptr, &back);
        EXPECT_EQ(got, cat({bytes("ab"), c.delimiter})) << c.attrKind;
        EXPECT_EQ(back.delimiter, c.back) << c.attrKind;
    }
    // asn1_stream takes the delimiter as text does.
    EXPECT_EQ(write_records(attributes(224, 0, 0x01000025), {kXyz, {}}), cat({kXyz, {0x25}, {0x25}}));
}

// A record is never split across blocks. If it does not fit in the rest of the current block, that
// rest is padded and the record starts the next one.
TEST(WriteAsn1Blocks, RecordsPackedIntoPaddedBlocks)
{
    std::vector<std::int32_t> results;
    PlainAttributes back{};
    // With blocks of 8, "abc" and "defgh" fill the first exactly. "ij" leaves 6 bytes, too few for
    // the ten digits, so six dots (0x2E) follow; the digits are then cut to 8, which gives 111 for
    // the last record.
    Bytes got = write_records(attributes(216, 0, 0, 8), {bytes("abc"), bytes("defgh"), bytes("ij"),
                                                           bytes("0123456789")},
                              0x2E, 1, 0, {}, &results, &back);
    EXPECT_EQ(got, bytes("abcdefghij......01234567"));
    EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, 0, 111}));
    EXPECT_EQ(back.blockSize, 8);
    // The pad character of member attributes when none is given.
    EXPECT_EQ(write_records(attributes(216, 0, 0, 4), {bytes("a")}, 0, 0, 3, {216, 0x5F, 0}), bytes("a___"));
    // Without a block size the format cannot be written.
    TempDir dir;
    // The block size stays unset here, and the open reports it with the same code as a missing
    // record size.
    PlainAttributes attrs = attributes(216);
    EXPECT_EQ(open_file(plain::kModeWrite, dir.file("x"), attrs).result, code(Msg::NoRecordSize));
}

// The four-digit prefix counts itself, so 9999 is the largest total and 9995 the most data a
// record can carry. The 10000 bytes would need 10004, hence the cut and the result 111.
TEST(WriteLengthFields, RecordsTooLongForTheirPrefixAreCut)
{
    std::vector<std::int32_t> results;
    Bytes big = pattern(10000);
    Bytes got = write_records(attributes(40), {big}, 0, 0, 0, {}, &results);
    ASSERT_EQ(got.size(), 9999u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), bytes("9999"));
    EXPECT_EQ(results, (std::vector<std::int32_t>{111}));
}

// attrs is built anew before each open because the open may have changed it.
TEST(WriteOpen, SizesAndErrors)
{
    TempDir dir;
    auto path = dir.file("x");
    PlainAttributes attrs = attributes(1, 0);
    EXPECT_EQ(open_file(plain::kModeWrite, path, attrs).result, code(Msg::NoRecordSize));
    attrs = attributes(1, 40000);  // above 32768: no size
    EXPECT_EQ(open_file(plain::kModeWrite, path, attrs).result, code(Msg::NoRecordSize));
    attrs = attributes(3);
    EXPECT_EQ(open_file(5, path, attrs).result, code(Msg::BadOpenMode));
    // Starts at 0 so that the -1 checked below must have been set by the call.
    std::int32_t rc = 0;
    attrs = attributes(3);
    EXPECT_EQ(open_plain_file(nullptr, rc, 1, 0, 0, "=ZOLTOUT", path.c_str(), attrs, plain::kDeviceUserIo, 0, {}),
              nullptr);
    EXPECT_EQ(rc, -1);
    attrs = attributes(3);
    // The open does not create missing directories; the system's error comes back in the result.
    Opened o = open_file(plain::kModeWrite, dir.file("missing/dir/x"), attrs);
    EXPECT_EQ(o.file, nullptr);
    EXPECT_EQ(o.result, zc::system_error(ENOENT));

    // Negative format and record size are taken by magnitude, so this opens as format 1 with size
    // 20, and an unset organization becomes 0.
    attrs = attributes(-1, -20, 0, 0);
    attrs.organization = zc::kUnset;
    o = open_file(plain::kModeWrite, path, attrs);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(attrs.recSize, 20);
    EXPECT_EQ(attrs.organization, 0);
    EXPECT_EQ(close_plain_file(o.file), 0);
}

TEST(WriteHandle, ForeignHandlesAnswerMinusOne)
{
    EXPECT_EQ(write_record(nullptr, kXyz), -1);
    EXPECT_EQ(close_plain_file(nullptr), -1);
    // A zeroed object that no open has produced. The close has to turn it down before freeing
    // anything, since it lives on the stack.
    PlainFile fake{};
    EXPECT_EQ(write_record(&fake, kXyz), -1);
    EXPECT_EQ(close_plain_file(&fake), -1);
}

TEST(WriteAppend, Mode9KeepsTheContent)
{
    TempDir dir;
    auto path = dir.file("a.txt");
    write_file(path, bytes("old\r\n"));
    PlainAttributes attrs = attributes(3);
    Opened o = open_file(plain::kModeAppend, path, attrs);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(write_record(o.file, bytes("new")), 0);
    EXPECT_EQ(close_plain_file(o.file), 0);
    // The new record follows the old content directly, with nothing inserted between them.
    EXPECT_EQ(read_file(path), bytes("old\r\nnew\r\n"));
    // Mode 1 replaces it.
    attrs = attributes(3);
    o = open_file(plain::kModeWrite, path, attrs);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(write_record(o.file, bytes("x")), 0);
    EXPECT_EQ(close_plain_file(o.file), 0);
    EXPECT_EQ(read_file(path), bytes("x\r\n"));
}

TEST(WriteStdout, EmptyNameWritesStandardOutput)
{
    TempDir dir;
    auto path = dir.file("stdout");
    // A name that starts with a blank counts as empty, whatever follows the blank.
    for (const char* name : {"", " blank"}) {
        {
            // The inner block bounds the redirection, so the file is read only after it has ended.
            // Both passes use the same path and expect a single line, so the second must not add
            // to the first.
            RedirectFd out(1, path, true);
            PlainAttributes attrs = attributes(3);
            Opened o = open_file(plain::kModeWrite, name, attrs);
            ASSERT_NE(o.file, nullptr);
            EXPECT_STREQ(o.file->name, "STDOUT$");
            EXPECT_EQ(write_record(o.file, bytes("to stdout")), 0);
            EXPECT_EQ(close_plain_file(o.file), 0);
        }
        EXPECT_EQ(read_file(path), bytes("to stdout\r\n"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);  // nothing but the redirected output
    }
}

TEST(WriteFailures, SystemErrorsOfWriteAndClose)
{
    TempDir dir;
    SysRecorder rec;
    // Format 2 adds neither prefix nor delimiter, so the amount buffered is exactly the sum of the
    // records.
    PlainAttributes attrs = attributes(2);
    Opened o = open_file(plain::kModeWrite, dir.file("f"), attrs);
    ASSERT_NE(o.file, nullptr);
    // The size is chosen against the writer's buffer: three blocks fit without a system write, and
    // the fourth, 120000 bytes in total, forces one, where the injected error can show.
    Bytes block = pattern(30000);
    EXPECT_EQ(write_record(o.file, block), 0);
    EXPECT_EQ(write_record(o.file, block), 0);
    EXPECT_EQ(write_record(o.file, block), 0);  // 90000 buffered
    rec.fail_write(1, ENOSPC);
    EXPECT_EQ(write_record(o.file, block), zc::system_error(ENOSPC));
    rec.fail_write(1, ENOSPC, true);
    EXPECT_EQ(close_plain_file(o.file), zc::system_error(ENOSPC));  // the handle is freed all the same
    rec.fail_write(0, 0);
}

// The open accepts these formats and keeps their numbers; the layout is checked at the first write
// and again at the close, so a caller must look at both results.
TEST(WriteTransferFormats, RecordsOutsideTheLayoutAreRefused)
{
    TempDir dir;
    for (std::int32_t format : {80, 96, 104, 112, 200}) {
        PlainAttributes attrs = attributes(format);
        Opened o = open_file(plain::kModeWrite, dir.file("d"), attrs);
        ASSERT_NE(o.file, nullptr) << format;
        EXPECT_EQ(attrs.recFormat, format);
        EXPECT_EQ(write_record(o.file, bytes("A record")), code(Msg::TransferLayout));
        EXPECT_EQ(close_plain_file(o.file), code(Msg::TransferLayout));  // no E record
    }
}

// Looks into the handle right after the open, before a record is written, to check the character
// codes chosen for each direction of conversion.
TEST(WriteTransferFormats, StatePreparedByTheOpen)
{
    TempDir dir;
    struct Case {
        std::int32_t format;
        // inA and outA are the codes of 'A' on the input and output side, 0x41 in ASCII and 0xC1
        // in EBCDIC. byte4A is what the table makes of 0x4A, a telling byte because it is 'J' in
        // ASCII but a German umlaut in German EBCDIC.
        std::uint8_t inA, outA, blank, zero, byte4A;
    };
    const Case cases[] = {
        {96, 0x41, 0x41, 0x20, 0x30, 0x4A},   // dtaus_d: identity
        {128, 0x41, 0x41, 0x00, 0x30, 0x4A},  // dtaus_dt: blank 0
        {104, 0x41, 0xC1, 0x40, 0xF0, 0xD1},  // _ae: 'J' to EBCDIC
        {112, 0xC1, 0x41, 0x20, 0x30, 0x5B},  // _ea0: German letters to 7 bits
        {120, 0xC1, 0x41, 0x20, 0x30, 0x8E},  // _ea1: 8-bit codes
    };
    for (const Case& c : cases) {
        PlainAttributes attrs = attributes(c.format);
        Opened o = open_file(plain::kModeWrite, dir.file("d"), attrs);
        ASSERT_NE(o.file, nullptr);
        // A reference into the handle, valid only until the close below, so the checks come first.
        const DtausState& d = o.file->dtaus;
        EXPECT_EQ(d.inLetters[0], c.inA) << c.format;
        EXPECT_EQ(d.outLetters[0], c.outA) << c.format;
        EXPECT_EQ(d.blank, c.blank) << c.format;
        EXPECT_EQ(d.digitZero, c.zero) << c.format;
        EXPECT_EQ(d.table[0x4A], c.byte4A) << c.format;
        // The result is left unchecked because no record was written and only the prepared state
        // matters here.
        close_plain_file(o.file);
    }
}

}  // namespace
