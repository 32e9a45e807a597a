/*
 * Pins down the exact form of what the log functions write: prefix, tags, number columns, dumps,
 * tables and delimiters. Each test opens a capture, makes a few calls and compares the captured
 * text or lines; after_prefix cuts off the part that changes with the clock. The line counter
 * outlives a single call, so tests that check it set it or read it first.
 */
#include "messages/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "messages/catalogue.h"
#include "test_util.h"

namespace {

// The prefix is 28 characters long: 19 of date and time, a blank, four hexadecimal digits and four
// decimal digits of the line counter. The counter therefore starts at offset 24, which the
// substr(24, 4) checks rely on.
const std::regex kPrefix(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [0-9a-f]{4}\d{4})");

std::string after_prefix(const std::string& line)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, kPrefix)) << line;
    return m.suffix();
}

TEST(Log, PrefixTagsAndCounter)
{
    testutil::LogCapture log;
    // The first line prints the counter as set and each prefixed line adds one, so four lines lead
    // from 10041 to 10045; only the printed form wraps.
    log_set_line_counter(10041);
    log_text("plain %d\n", 7);
    msg_report(kMsgWarn, Msg::RecordPadded);
    // Display texts are built in, so the line's form shows without a catalogue.
    msg_detail::report_v(kMsgError, code(Echo::ZoltFile), "x.zlt");
    msg_detail::report_v(7, code(Echo::Show), "all");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(24, 4), "0041");  // counter modulo 10000
    EXPECT_EQ(lines[1].substr(24, 4), "0042");
    EXPECT_EQ(after_prefix(lines[0]), " plain 7");
    // Only the tag and the number column are compared: the tag fills seven characters and the
    // number is right-aligned in four, so 4 gets three blanks in front where 2011 gets none.
    EXPECT_EQ(after_prefix(lines[1]).substr(0, 14), " *WARN*    4: ");
    EXPECT_EQ(after_prefix(lines[2]), " *ERROR*2011: zoltfile=x.zlt");
    EXPECT_EQ(after_prefix(lines[3]), " ?? show=all");
    EXPECT_EQ(log_line_counter(), 10045u);
}

TEST(Log, UnprefixedOperations)
{
    testutil::LogCapture log;
    unsigned before = log_line_counter();
    log_raw("raw %s", "text");
    msg_plain(Echo::RecSize, 80);
    EXPECT_EQ(log.text(), "raw textrecsize=80\n");
    EXPECT_EQ(log_line_counter(), before);
}

TEST(Log, BareMessagesLeaveConversionsOut)
{
    testutil::LogCapture log;
    msg_report_bare(kMsgError, 2011);   // "zoltfile=%s"
    msg_info_bare(2021);                // "inrecdelim=%02x"
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(after_prefix(lines[0]), " *ERROR*2011: zoltfile=");
    EXPECT_EQ(after_prefix(lines[1]), " inrecdelim=");
}

TEST(Log, DumpChoosesTextEbcdicOrHex)
{
    struct Case {
        std::string data;
        std::string shown;
    };
    std::string ebcdicLetters;
    for (int i = 0; i < 50; ++i)
        ebcdicLetters.push_back(static_cast<char>(0xC1 + i % 9));  // A..I
    std::string ascii;
    for (int i = 0; i < 50; ++i)
        ascii.push_back(static_cast<char>('A' + i % 9));
    const Case cases[] = {
        {"123456789", "313233343536373839"},         // short blocks are always hexadecimal
        {std::string(50, 'x'), std::string(50, 'x')},  // printable text as it is
        {ebcdicLetters, ascii},                       // EBCDIC text translated
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 11), "0102030405060708090A0B"},
    };
    for (const auto& c : cases) {
        testutil::LogCapture log;
        log_dump(c.data.data(), static_cast<int>(c.data.size()));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(after_prefix(lines[0]), " " + c.shown);
    }
    testutil::LogCapture log;
    log_dump(nullptr, 5);
    log_dump("abc", 0);
    EXPECT_EQ(log.text(), "");
}

TEST(Log, DumpMarksUnprintableBytesInText)
{
    testutil::LogCapture log;
    std::string data(40, 'a');
    data[5] = '\x01';  // 1 of 40 unprintable: still text
    log_dump(data.data(), 40);
    EXPECT_EQ(after_prefix(log.lines().at(0)), " aaaaa." + std::string(34, 'a'));
}

TEST(Log, TableLayout)
{
    testutil::LogCapture log;
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    log_table("Heading:", table);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "Heading:");
    EXPECT_EQ(lines[1], "      00:ff 01:fe 02:fd 03:fc 04:fb 05:fa 06:f9 07:f8");
    EXPECT_EQ(lines[32], "      f8:07 f9:06 fa:05 fb:04 fc:03 fd:02 fe:01 ff:00");
}

TEST(Log, DelimiterByClass)
{
    testutil::LogCapture log;
    msg_delim(Echo::RecDelim, 0x0100000Au);     // one byte: line feed
    // The low byte is written first: 0x0A0D comes out as 0d0a.
    msg_delim(Echo::RecDelim, 0x02000A0Du);     // two bytes: CR then LF
    msg_delim(Echo::OutRecDelim, 0);            // 0 stands for CR LF
    msg_delim_raw(Echo::RecDelim, 0x01000025u);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(after_prefix(lines[0]), " recdelim=0a");
    EXPECT_EQ(after_prefix(lines[1]), " recdelim=0d0a");
    EXPECT_EQ(after_prefix(lines[2]), " outrecdelim=0d0a");
    EXPECT_EQ(lines[3], "recdelim=25");
}

TEST(Log, SystemText)
{
    testutil::LogCapture log;
    msg_system(2);
    msg_system(0);
    msg_system(987654);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(after_prefix(lines[0]), " *ERROR*   2: No such file or directory");
    EXPECT_EQ(after_prefix(lines[1]), " Success");
    EXPECT_EQ(after_prefix(lines[2]), " *ERROR*987654: unkown error");
}

TEST(Log, RedirectAppendsAndResetsCounter)
{
    testutil::TempDir dir;
    std::string path = dir.file("run.log");
    testutil::write_text(path, "earlier\n");
    testutil::LogCapture log;
    log_set_line_counter(77);
    ASSERT_EQ(log_redirect(path.c_str()), 0);
    EXPECT_EQ(log_line_counter(), 1u);
    log_text("after\n");
    // The file has to be closed before it is read back, or buffered output could be missing.
    log_set_stream(nullptr);  // closes the redirected stream
    std::string text = testutil::read_text(path);
    ASSERT_EQ(text.rfind("earlier\n", 0), 0u);
    // The old text takes 8 bytes and the counter sits 24 into the new line; 0001 shows that the 77
    // set before was dropped.
    EXPECT_EQ(text.substr(8 + 24, 4), "0001");
    EXPECT_NE(text.find(" after\n"), std::string::npos);
    EXPECT_EQ(log_redirect(dir.file("no/such/dir/x.log").c_str()), -1);
}

}  // namespace
