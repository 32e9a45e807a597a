// The record reader: every record format, archive detection and archive
// records, and the results for truncated, overlong and broken input.
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include "messages/log.h"
#include "plain_test_util.h"

using namespace files_test;

namespace {

// Feeds hand-made bytes to the record reader and compares the result code and the data of each
// record. cat joins the content, ReadFixture writes it to a temporary directory and opens it, and
// expect_records reads it record by record. Opening may fill in attributes such as delimiter,
// record size or detected format, so tests look at the fixture's copy afterwards. Some codes, such
// as LineTooLong and RecordCutToSize, come along with data, which is why both halves are compared.
// The round trip at the end takes its input from the writer instead.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A file with the given content opened for reading.
class ReadFixture {
public:
    // open_file gets the fixture's own copy of the attributes, so what it fills in can be read
    // through attrs(). After a failed open file() is null and open_result() holds the reason.
    ReadFixture(const Bytes& content, PlainAttributes attrs) : attrs_(attrs)
    {
        write_file(dir_.file("in"), content);
        Opened o = open_file(plain::kModeRead, dir_.file("in"), attrs_);
        file_ = o.file;
        result_ = o.result;
    }
    // Runs before the members are destroyed, so the file is closed while its directory is still
    // there. After a failed open there is nothing to close.
    ~ReadFixture()
    {
        if (file_)
            close_plain_file(file_);
    }
    PlainFile* file() const { return file_; }
    std::int32_t open_result() const { return result_; }
    const PlainAttributes& attrs() const { return attrs_; }
    // room is the size of the caller's buffer. A longer record is cut or comes in pieces,
    // depending on the format.
    ReadResult next(std::size_t room = 4096) { return next_record(file_, room); }

private:
    TempDir dir_;
    PlainAttributes attrs_;
    PlainFile* file_ = nullptr;
    std::int32_t result_ = 0;
};

using testutil::LogCapture;

// Result 0 with no bytes is an empty record; the end of the file is a code of its own.
struct Expected {
    std::int32_t result;
    Bytes record;
};

// Reads just as many records as are listed. A test that wants to show that nothing follows has to
// list EndOfData itself.
void expect_records(ReadFixture& f, const std::vector<Expected>& expected, std::size_t room = 4096)
{
    ASSERT_NE(f.file(), nullptr) << f.open_result();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ReadResult r = f.next(room);
        EXPECT_EQ(r.result, expected[i].result) << "record " << i;
        EXPECT_EQ(r.record, expected[i].record) << "record " << i;
    }
}

// ------------------------------------------------------------------ text

TEST(ReadText, LinesWithTheTwoByteDelimiter)
{
    LogCapture log;
    // The single \r in the third line is data, because only the full pair ends a line. The last
    // line has no delimiter and is still delivered with 0, but message 105 is logged as a warning.
    ReadFixture f(bytes("ab\r\n\r\nc\rd\r\nlast"), attributes(3));
    // The top byte gives the number of delimiter bytes, here 2, and the bytes themselves follow
    // from the lowest up: 0x0D, then 0x0A. In the same way 0x01000025 is the single byte 0x25.
    EXPECT_EQ(f.attrs().delimiter, 0x02000A0D);
    expect_records(f, {{0, bytes("ab")}, {0, {}}, {0, bytes("c\rd")}, {0, bytes("last")}, {code(Flow::EndOfData), {}}, {code(Flow::EndOfData), {}}});
    std::string text = log.text();
    EXPECT_NE(text.find("105"), std::string::npos) << text;
    EXPECT_NE(text.find("WARN"), std::string::npos) << text;
}

TEST(ReadText, CompleteLastLineGivesNoWarning)
{
    LogCapture log;
    // Half a delimiter at the end of the file is data, so the \r stays in the record.
    ReadFixture f(bytes("a\r\nb\r"), attributes(3));
    expect_records(f, {{0, bytes("a")}, {0, bytes("b\r")}, {code(Flow::EndOfData), {}}});
    // A capture of its own, so that what the first file logged cannot reach the check below.
    LogCapture quiet;
    ReadFixture g(bytes("a\r\n"), attributes(3));
    expect_records(g, {{0, bytes("a")}, {code(Flow::EndOfData), {}}});
    EXPECT_EQ(quiet.text().find("105"), std::string::npos);
}

TEST(ReadText, OneByteDelimiterAndEmptyFile)
{
    ReadFixture f(bytes("x\x25yz\x25"), attributes(3, 0, 0x01000025));
    expect_records(f, {{0, bytes("x")}, {0, bytes("yz")}, {code(Flow::EndOfData), {}}});
    // An empty file has no lines at all: the first read gives the end and not an empty record.
    ReadFixture empty({}, attributes(3));
    expect_records(empty, {{code(Flow::EndOfData), {}}});
}

TEST(ReadText, LineLongerThanTheRoomComesInPieces)
{
    // With room for 4 bytes "abcdefg" comes as "abcd" with LineTooLong and then as "efg" with 0.
    // The second line fills the room exactly and is not too long, since its delimiter needs no
    // room.
    ReadFixture f(bytes("abcdefg\r\nabcd\r\nxyz"), attributes(3));
    expect_records(f, {{code(Msg::LineTooLong), bytes("abcd")}, {0, bytes("efg")}, {0, bytes("abcd")}, {0, bytes("xyz")}, {code(Flow::EndOfData), {}}},
                   4);
}

TEST(ReadText, LinesAcrossBufferRefills)
{
    // Delimiters straddle the 4096-byte read buffer.
    Bytes content;
    std::vector<Expected> expected;
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 0 to 36 and start again. The 500 lines hold 8829 bytes and their
        // delimiters 1000, which is more than two buffers, and the changing lengths move the
        // delimiters to different places.
        Bytes line = pattern(static_cast<std::size_t>(i % 37), static_cast<std::uint32_t>(i));
        // Turning the bytes into letters keeps 0x0D and 0x0A out of the lines, where they would
        // split a record.
        for (auto& b : line)
            b = static_cast<std::uint8_t>('a' + b % 26);
        content = cat({content, line, {0x0D, 0x0A}});
        expected.push_back({0, line});
    }
    expected.push_back({code(Flow::EndOfData), {}});
    ReadFixture f(content, attributes(3));
    expect_records(f, expected);
}

TEST(ReadText, NulFollowsTheLineWhenThereIsRoom)
{
    ReadFixture f(bytes("ab\r\n"), attributes(3));
    // Filled with 0xEE beforehand, so a 0 behind the line must have been written by the reader.
    // The length does not count it.
    Bytes buffer(8, 0xEE);
    std::int32_t length = 0;
    ASSERT_EQ(read_record(f.file(), length, buffer), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(buffer[2], 0);
}

TEST(ReadText, StandardInputFromAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "one\r\ntwo\r\n", 10), 10);
    // The reader sees the end of a pipe only when its writing side is closed; with this end open,
    // the last read would wait.
    close(fds[1]);
    // Descriptor 0 belongs to the whole process, so it is kept here and put back at the end of the
    // test.
    int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    PlainAttributes attrs = attributes(3);
    // An empty name stands for standard input, which then carries the name STDIN$.
    Opened o = open_file(plain::kModeRead, "", attrs);
    ASSERT_NE(o.file, nullptr);
    EXPECT_STREQ(o.file->name, "STDIN$");
    EXPECT_EQ(next_record(o.file).record, bytes("one"));
    EXPECT_EQ(next_record(o.file).record, bytes("two"));
    EXPECT_EQ(next_record(o.file).result, code(Flow::EndOfData));
    EXPECT_EQ(close_plain_file(o.file), 0);
    dup2(saved, 0);
    close(saved);
}

// -------------------------------------------------------- length prefixes

struct PrefixCase {
    // The label also becomes part of the test's name, through case_name.
    const char* label;
    std::int32_t format;
    Bytes content;
    std::vector<Expected> expected;
};

// The formats differ in what the prefix counts. For three bytes of content format 0 has 5 and
// format 32 has 7, prefix included, while format 16 has 3, the content alone. Formats 40 and 48
// write the length as four digits, and format 56 puts the low byte first. Formats 64 and 72 hand
// the prefix over as part of the record.
std::vector<PrefixCase> prefix_cases()
{
    // In format 0 a length of 2 is an empty record, while 1 is less than the prefix itself and
    // gives TransferLayout. A file that ends too early gives RecordCutToSize with the bytes that
    // were there, possibly none.
    const Bytes xyz = bytes("xyz");
    return {
        {"variable", 0, cat({{0, 5}, xyz, {0, 2}, {0, 4}, bytes("ab")}), {{0, xyz}, {0, {}}, {0, bytes("ab")}, {code(Flow::EndOfData), {}}}},
        {"var2b_data", 16, cat({{0, 3}, xyz, {0, 0}}), {{0, xyz}, {0, {}}, {code(Flow::EndOfData), {}}}},
        {"var_intel", 56, cat({{5, 0}, xyz}), {{0, xyz}, {code(Flow::EndOfData), {}}}},
        {"var_4b", 32, cat({{0, 7, 0x40, 0x40}, xyz, {0, 5, 0xAA, 0xBB}, bytes("q")}), {{0, xyz}, {0, bytes("q")}, {code(Flow::EndOfData), {}}}},
        {"var_ascii", 40, cat({bytes("0007"), xyz}), {{0, xyz}, {code(Flow::EndOfData), {}}}},
        {"var_ebcdic", 48, cat({{0xF0, 0xF0, 0xF0, 0xF7}, xyz}), {{0, xyz}, {code(Flow::EndOfData), {}}}},
        {"var_ascii read as ebcdic", 48, cat({bytes("0006"), bytes("ab")}), {{0, bytes("ab")}, {code(Flow::EndOfData), {}}}},
        {"var_2b_in", 64, cat({{0, 5}, xyz}), {{0, cat({{0, 5}, xyz})}, {code(Flow::EndOfData), {}}}},
        {"var_4b_in", 72, cat({{0, 7, 1, 2}, xyz}), {{0, cat({{0, 7, 1, 2}, xyz})}, {code(Flow::EndOfData), {}}}},
        {"record runs past the end", 0, cat({{0, 9}, xyz}), {{code(Msg::RecordCutToSize), xyz}, {code(Flow::EndOfData), {}}}},
        {"prefix cut by the end", 0, cat({{0, 5}, xyz, {0}}), {{0, xyz}, {code(Msg::RecordCutToSize), {}}, {code(Flow::EndOfData), {}}}},
        {"length below its prefix", 0, cat({{0, 1}, xyz}), {{code(Msg::TransferLayout), {}}}},
        {"var_4b length below its prefix", 32, {0, 2, 0, 0}, {{code(Msg::TransferLayout), {}}}},
    };
}

class ReadPrefixed : public ::testing::TestWithParam<PrefixCase> {};

// Runs once for each entry of prefix_cases, always with the default room, so records are cut here
// by the file and not by the buffer.
TEST_P(ReadPrefixed, Records)
{
    const PrefixCase& c = GetParam();
    ReadFixture f(c.content, attributes(c.format));
    expect_records(f, c.expected);
}

// GoogleTest allows letters, digits and underscores in these names, so "prefix cut by the end"
// becomes "prefix_cut_by_the_end". Labels have to differ in more than the replaced characters, as
// duplicate names are refused. The cast keeps isalnum defined for negative char values.
std::string case_name(std::string name)
{
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadPrefixed, ::testing::ValuesIn(prefix_cases()),
                         [](const auto& test) { return case_name(test.param.label); });

TEST(ReadPrefixed, LongRecordIsCutAndTheNextStartsInPlace)
{
    Bytes big = pattern(5000, 2);
    Bytes content = cat({{0x13, 0x8A}, big, {0, 5}, bytes("xyz")});  // 0x138A = 5002
    ReadFixture f(content, attributes(0));
    // 100 bytes are delivered and the other 4900 are skipped. Otherwise the next read would take
    // content for a length.
    expect_records(f, {{code(Msg::RecordCutToSize), Bytes(big.begin(), big.begin() + 100)}, {0, bytes("xyz")}, {code(Flow::EndOfData), {}}}, 100);
    // A prefixed record delivered with its prefix is cut the same way.
    ReadFixture g(cat({{0, 7}, bytes("abcde"), {0, 3}, bytes("z")}), attributes(64));
    // The prefix uses up room as well: of 4 bytes, 2 go to the prefix and 2 remain for the
    // content.
    expect_records(g, {{code(Msg::RecordCutToSize), cat({{0, 7}, bytes("ab")})}, {0, cat({{0, 3}, bytes("z")})}}, 4);
}

// ------------------------------------------------------ fix and undefined

TEST(ReadFixed, RecordsOfTheRecordSize)
{
    Bytes data = pattern(25, 3);
    auto part = [&](std::size_t from, std::size_t n) { return Bytes(data.begin() + from, data.begin() + from + n); };
    ReadFixture fix(data, attributes(1, 10));
    // 25 bytes make two records of 10 and a rest of 5, which is delivered but marked as cut.
    expect_records(fix, {{0, part(0, 10)}, {0, part(10, 10)}, {code(Msg::RecordCutToSize), part(20, 5)}, {code(Flow::EndOfData), {}}});
    ReadFixture cut(data, attributes(1, 10));
    // Just 4 bytes of each record fit, yet the reader moves on by the full record size, so the
    // second one starts at offset 10 and not at 4.
    expect_records(cut, {{code(Msg::RecordCutToSize), part(0, 4)}, {code(Msg::RecordCutToSize), part(10, 4)}}, 4);
    ReadFixture noSize(data, attributes(1, 0));
    // Without a record size there is no way to divide a fixed file, so the open itself is refused.
    EXPECT_EQ(noSize.file(), nullptr);
    EXPECT_EQ(noSize.open_result(), code(Msg::NoRecordSize));
}

TEST(ReadFixed, UndefinedPieces)
{
    Bytes data = pattern(1000, 4);
    // 1000 bytes give pieces of 512 and 488. Unlike in the fixed format, the short last piece is a
    // normal record with result 0.
    ReadFixture sized(data, attributes(2, 512));
    expect_records(sized, {{0, Bytes(data.begin(), data.begin() + 512)}, {0, Bytes(data.begin() + 512, data.end())},
                           {code(Flow::EndOfData), {}}});
    ReadFixture unsized(data, attributes(2));
    // With no size given, the open fills in 512, and the pieces come out the same.
    EXPECT_EQ(unsized.attrs().recSize, 512);
    expect_records(unsized, {{0, Bytes(data.begin(), data.begin() + 512)}, {0, Bytes(data.begin() + 512, data.end())},
                             {code(Flow::EndOfData), {}}});
}

// ------------------------------------------------------------------ errors

TEST(ReadOpen, ErrorsAndUnreadableFormats)
{
    TempDir dir;
    PlainAttributes attrs = attributes(3);
    Opened o = open_file(plain::kModeRead, dir.file("missing"), attrs);
    EXPECT_EQ(o.file, nullptr);
    // A failed system call is reported as its errno value passed through system_error, not as one
    // of the Msg codes.
    EXPECT_EQ(o.result, zc::system_error(ENOENT));

    write_file(dir.file("f"), bytes("abc"));
    attrs = attributes(3);
    attrs.organization = 1;
    EXPECT_EQ(open_file(plain::kModeRead, dir.file("f"), attrs).result, code(Msg::BadOrganization));

    // A record format that cannot be read does not stop the open; the first read reports it.
    for (std::int32_t format : {99, 81, 230}) {
        ReadFixture f(bytes("0010AAAAAA"), attributes(format));
        ASSERT_NE(f.file(), nullptr) << format;
        EXPECT_EQ(f.next().result, code(Msg::BadRecordFormat)) << format;
    }
}

TEST(ReadOpen, SystemReadErrorIsReported)
{
    // Declared before the fixture, so it is in place when the file is opened and still there when
    // the file is closed.
    SysRecorder rec;
    ReadFixture f(bytes("abc\r\n"), attributes(3));
    // Set after the open, so 1 means the read that the first record asks for.
    rec.fail_read(1, EIO);
    EXPECT_EQ(f.next().result, zc::system_error(EIO));
}

TEST(ReadOpen, WriteHandleCannotBeRead)
{
    TempDir dir;
    PlainAttributes attrs = attributes(3);
    Opened o = open_file(plain::kModeWrite, dir.file("w"), attrs);
    ASSERT_NE(o.file, nullptr);
    // Using a handle in the wrong direction gives a plain -1 and no message code.
    EXPECT_EQ(next_record(o.file).result, -1);
    close_plain_file(o.file);
}

// ------------------------------------------------------- archive records

// A binary archive record: length L, flags with the check-word bit, content
// and a check word (not verified here).
Bytes archive_record(std::size_t contentSize, std::uint32_t seed)
{
    Bytes content = pattern(contentSize, seed);
    // The length leaves out its own two bytes: 30 bytes of content give 34, and the whole record
    // takes 36.
    std::size_t length = contentSize + 4;  // flags, content, check word
    return cat({{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0x80, 0x04}, content,
                {0x12, 0x34}});
}

// Fewer than 18 bytes are refused as no archive. From 18 on the open succeeds even if the form is
// not recognised, and replaces format 256 and the record size with what it found.
TEST(ReadArchive, DetectionOnTheFirstEighteenBytes)
{
    struct Case {
        const char* label;
        Bytes content;
        std::int32_t result, format, recSize;
    };
    Bytes rec = archive_record(30, 1);  // L = 34
    // The prefix counts itself: 36 bytes of record and 2 of prefix make 38.
    Bytes prefixed = cat({{0, 38}, rec});
    // The letters A to P stand for the digits 0 to 15, so ABD is 0x013 = 19. That many bytes
    // follow the fourth character, which makes 19 + 4 = 23 for the record.
    Bytes charAscii = cat({bytes("ABDf"), Bytes(19, 'x'), {0x0D, 0x0A}});
    Bytes charEbcdic = cat({{0xC1, 0xC2, 0xC4, 0x86}, Bytes(19, 0xE7)});
    // Changed in two places so that it fits none of the known beginnings. It is then opened with
    // format 1 and a record size of 32760.
    Bytes unknown = archive_record(40, 4);
    unknown[3] = 0x08;  // the first element starts further in
    unknown[5] = 0x55;
    const Case cases[] = {
        {"fixed records", rec, 0, 1, 36},
        {"length prefixed", prefixed, 0, 0, 38},
        {"character form ascii", charAscii, 0, 3, 0x013 + 4},
        {"character form ebcdic", charEbcdic, 0, 3, 0x013 + 4},
        {"unknown", unknown, 0, 1, 32760},
        {"short", Bytes(17, 0x11), code(Msg::NotArchive), 256, 0},
        {"empty", {}, code(Msg::NotArchive), 256, 0},
    };
    for (const Case& c : cases) {
        ReadFixture f(c.content, attributes(256));
        EXPECT_EQ(f.open_result(), c.result) << c.label;
        if (c.result != 0)
            continue;
        EXPECT_EQ(f.attrs().recFormat, c.format) << c.label;
        EXPECT_EQ(f.attrs().recSize, c.recSize) << c.label;
        // The inspection consumed nothing: the first record is whole.
        ReadResult r = f.next(70000);
        EXPECT_EQ(r.result, 0) << c.label;
        // The 18 inspected bytes must at least be there. This also keeps the comparison below from
        // passing on an empty record.
        EXPECT_GE(r.record.size(), 18u) << c.label;
        // In format 0 the content starts with a two-byte prefix that is not delivered, so the
        // comparison begins behind it.
        EXPECT_TRUE(std::equal(r.record.begin(), r.record.end(),
                               c.content.begin() + (c.format == 0 ? 2 : 0)))
            << c.label;
    }
}

TEST(ReadArchive, BinaryRecordsPaddingAndDescriptors)
{
    Bytes r1 = archive_record(30, 1), r2 = archive_record(100, 2), r3 = archive_record(7, 3);
    // The single 0x1A behind the last record is padding and gives no record, and asking again
    // after the end gives the end again.
    ReadFixture plain(cat({r1, r2, r3, {0x1A}}), attributes(256));
    expect_records(plain, {{0, r1}, {0, r2}, {0, r3}, {code(Flow::EndOfData), {}}, {code(Flow::EndOfData), {}}});

    // Puts a two-byte length in front that includes itself, so r1 with its 36 bytes gets 38.
    auto described = [](const Bytes& r) {
        std::size_t d = r.size() + 2;
        return cat({{static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)}, r});
    };
    ReadFixture prefixed(cat({described(r1), described(r2), {0x40, 0x40, 0x40}}), attributes(256));
    EXPECT_EQ(prefixed.attrs().recFormat, 0);
    expect_records(prefixed, {{0, r1}, {0, r2}, {code(Flow::EndOfData), {}}});
}

TEST(ReadArchive, TailsOfTheFile)
{
    Bytes r1 = archive_record(30, 1);
    struct Case {
        const char* label;
        Bytes tail;
        std::vector<Expected> expected;
    };
    // Padding has to be told from a damaged record. In these cases a run of one repeated byte ends
    // the file quietly, while differing bytes are handed out as a cut record. For a single byte
    // the value decides: 0x00 and 0xFF are padding, 0x31 is not.
    const Case cases[] = {
        {"one 0x00", {0x00}, {{code(Flow::EndOfData), {}}}},
        {"one 0xFF", {0xFF}, {{code(Flow::EndOfData), {}}}},
        {"one other byte", {0x31}, {{code(Msg::RecordCutToSize), {0x31}}}},
        {"three equal", {0x07, 0x07, 0x07}, {{code(Flow::EndOfData), {}}}},
        {"two different", {0x01, 0x02}, {{code(Msg::RecordCutToSize), {0x01, 0x02}}}},
        {"cut-off run of 0xFF", Bytes(50, 0xFF), {{code(Flow::EndOfData), {}}}},
        {"cut-off zeros", Bytes(50, 0x00), {{code(Flow::EndOfData), {}}}},
        {"cut-off record", Bytes(r1.begin(), r1.begin() + 20), {{code(Msg::RecordCutToSize), Bytes(r1.begin(), r1.begin() + 20)}}},
    };
    for (const Case& c : cases) {
        // r1 stands in front so that the open recognises the form and the tail is met in the
        // middle of reading.
        ReadFixture f(cat({r1, c.tail}), attributes(256));
        ASSERT_NE(f.file(), nullptr) << c.label;
        EXPECT_EQ(f.next().record, r1) << c.label;
        for (const Expected& e : c.expected) {
            ReadResult r = f.next();
            EXPECT_EQ(r.result, e.result) << c.label;
            EXPECT_EQ(r.record, e.record) << c.label;
        }
    }
}

TEST(ReadArchive, LostStructureIsFoundAgain)
{
    // Fixed-length storage leaves zeros behind each record; a record with
    // a one-byte high length follows them.
    Bytes r1 = archive_record(30, 1), r2 = archive_record(300, 2), r3 = archive_record(20, 3);
    // r2 has length 304 = 0x0130 and starts with 0x01 behind nine zeros. Nine is odd, so a search
    // in steps of two would read 00 01 and miss it. Before r3 the bytes 00 05 11 have to be passed
    // over as well. The skipped bytes are not reported.
    Bytes content = cat({r1, Bytes(9, 0x00), r2, Bytes(3, 0x00), {0x00, 0x05, 0x11}, r3});
    ReadFixture f(content, attributes(256));
    expect_records(f, {{0, r1}, {0, r2}, {0, r3}, {code(Flow::EndOfData), {}}});
}

TEST(ReadArchive, SearchForLostStructureIsBounded)
{
    // Up to twice the longest record is searched; past that the file has no
    // record structure any more (50), however long it goes on.
    Bytes r1 = archive_record(30, 1), r2 = archive_record(20, 2);
    // 100000 zeros are still within the limit and r2 is found, while the 140000 below are beyond
    // it.
    ReadFixture near(cat({r1, Bytes(100000, 0x00), r2}), attributes(256));
    expect_records(near, {{0, r1}, {0, r2}, {code(Flow::EndOfData), {}}});
    ReadFixture far(cat({r1, Bytes(140000, 0x00), r2}), attributes(256));
    // The result is TransferLayout and not EndOfData, so a caller can tell lost structure from a
    // file that simply ended.
    expect_records(far, {{0, r1}, {code(Msg::TransferLayout), {}}});
    // The same for line ends and blanks between character-form records.
    Bytes line = cat({bytes("ABDf"), Bytes(19, 'x')});
    ReadFixture blanks(cat({line, Bytes(140000, ' '), line}), attributes(256));
    expect_records(blanks, {{0, line}, {code(Msg::TransferLayout), {}}});
}

TEST(ReadArchive, RecordLongerThanTheRoom)
{
    Bytes r1 = archive_record(300, 1), r2 = archive_record(10, 2);
    ReadFixture f(cat({r1, r2}), attributes(256));
    // r1 takes 306 bytes, of which 64 are delivered. The other 242 are skipped, so that r2 starts
    // at its own length.
    expect_records(f, {{code(Msg::RecordCutToSize), Bytes(r1.begin(), r1.begin() + 64)}, {0, r2}, {code(Flow::EndOfData), {}}}, 64);
}

TEST(ReadArchive, CharacterFormAscii)
{
    Bytes first = cat({bytes("ABDf"), Bytes(19, 'x')});  // 0x013 + 1 bytes behind the letters
    Bytes second = cat({bytes("AAPb"), Bytes(15, 'y')});  // P = 15
    // Line ends and blanks between records are skipped. The 0x1A ends the data here, so the text
    // behind it is never delivered.
    Bytes content = cat({first, {0x0D, 0x0A}, second, {0x0D, 0x0A, 0x20}, {0x1A}, bytes("ignored")});
    ReadFixture f(content, attributes(256));
    expect_records(f, {{0, first}, {0, second}, {code(Flow::EndOfData), {}}});
}

TEST(ReadArchive, CharacterFormEbcdic)
{
    // J..P are 0xD1..0xD7 in EBCDIC: C1 D1 D2 = 0, 9, 10.
    Bytes first = cat({{0xC1, 0xD1, 0xD2, 0x86}, Bytes(0x09A, 0xE7)});
    Bytes second = cat({{0xC1, 0xC1, 0xC9, 0x82}, Bytes(8, 0xC1)});  // I = 8
    // The records are separated by 0x0D 0x25, where 0x25 is the EBCDIC line feed, and the
    // separators do not appear in the records.
    Bytes content = cat({first, {0x0D, 0x25}, second, {0x0D, 0x25}});
    ReadFixture f(content, attributes(256));
    // 0x09A is 154, so the record size is 158, the four leading characters included.
    EXPECT_EQ(f.attrs().recSize, 0x09A + 4);
    expect_records(f, {{0, first}, {0, second}, {code(Flow::EndOfData), {}}});
}

TEST(ReadArchive, CharacterFormBrokenAndCut)
{
    Bytes first = cat({bytes("ABDf"), Bytes(19, 'x')});
    // Z lies outside A to P, so the length cannot be read and the next record cannot be found.
    ReadFixture bad(cat({first, {0x0D, 0x0A}, bytes("AZAf----")}), attributes(256));
    expect_records(bad, {{0, first}, {code(Msg::TransferLayout), {}}});
    // AAP announces 15 bytes behind the b, but the file ends after 2. What is there is delivered
    // as a cut record.
    ReadFixture cut(cat({first, {0x0D, 0x0A}, bytes("AAPb12")}), attributes(256));
    expect_records(cut, {{0, first}, {code(Msg::RecordCutToSize), bytes("AAPb12")}, {code(Flow::EndOfData), {}}});
    // Here even the length letters are incomplete, and the two bytes still come out as a cut
    // record. No line end stands between the records, so none is required.
    ReadFixture letters(cat({first, bytes("AA")}), attributes(256));
    expect_records(letters, {{0, first}, {code(Msg::RecordCutToSize), bytes("AA")}});
}

}  // namespace

namespace {

TEST(ReadRoundTrip, WrittenRecordsReadBackWhole)
{
    // Records up to a few read buffers long, written by the writer.
    for (std::int32_t format : {0, 16, 32, 40, 48, 56}) {
        TempDir dir;
        std::vector<Bytes> records;
        // The lengths (i * 997) % 9000 are spread out: 0 for i = 0, 8973 for 9 and 970 for 10.
        // They stay below 9000, so with a prefix of 4 they still fit the four digits of formats 40
        // and 48.
        for (std::uint32_t i = 0; i < 120; ++i)
            records.push_back(pattern((i * 997) % 9000, i));
        PlainAttributes out = attributes(format);
        Opened w = open_file(plain::kModeWrite, dir.file("rt"), out);
        ASSERT_NE(w.file, nullptr);
        for (const Bytes& r : records)
            ASSERT_EQ(write_record(w.file, r), 0);
        // The file counts as written only when the close has returned 0, so reading starts after
        // it.
        ASSERT_EQ(close_plain_file(w.file), 0);

        PlainAttributes in = attributes(format);
        Opened r = open_file(plain::kModeRead, dir.file("rt"), in);
        ASSERT_NE(r.file, nullptr);
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The room of 9000 is larger than any of the records, so a cut here would be an error
            // of the reader or writer.
            ReadResult got = next_record(r.file, 9000);
            ASSERT_EQ(got.result, 0) << format << " record " << i;
            ASSERT_EQ(got.record, records[i]) << format << " record " << i;
        }
        // Nothing may follow the last record, so the writer has added no bytes of its own that
        // read as another one.
        EXPECT_EQ(next_record(r.file).result, code(Flow::EndOfData));
        close_plain_file(r.file);
    }
}

}  // namespace
