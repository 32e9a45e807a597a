// Formatters, display names, separator texts and the defaults listing.
#include <gtest/gtest.h>

#include <string>

#include "driver/report.h"
#include "param_fixture.h"

namespace {

// Checks what users get to read. The formatters and name tables are called directly and compared
// as strings. The listing tests parse a request, fill in by hand the fields a run would set, call
// a show function and search the captured log. As that log only grows, a test for a missing line
// has to come before any step that prints it.
TEST(ReportFormatters, Counts)
{
    EXPECT_STREQ(format_count2(1, 5), "2.000.000.005");
    EXPECT_STREQ(format_count(0), "0");
    EXPECT_STREQ(format_count(999), "999");
    EXPECT_STREQ(format_count(1000), "1.000");
    EXPECT_STREQ(format_count(1234567), "1.234.567");
    EXPECT_STREQ(format_count(2147483647), "2.147.483.647");
    EXPECT_STREQ(format_count2(3, 1999999999), "7.999.999.999");
}

TEST(ReportFormatters, Times)
{
    constexpr std::int64_t ms = 10000;  // 100-nanosecond units per millisecond
    EXPECT_STREQ(format_time(3600000 * ms), "1:00:00.000");
    // Zero hours are left out but their colon stays, so shorter times begin with ':'.
    EXPECT_STREQ(format_time(999 * ms), ":00:00.999");
    EXPECT_STREQ(format_time(65123 * ms), ":01:05.123");
    EXPECT_STREQ(format_time(0), ":00:00.000");
    // Hours do not wrap at a day: 25 hours plus 61.001 seconds is 25:01:01.001.
    EXPECT_STREQ(format_time((25 * 3600000ll + 61001) * ms), "25:01:01.001");
}

TEST(ReportFormatters, Ratio)
{
    // The result is the share saved, in percent: 25 left of 100 gives 75.00. Each size is a pair
    // like that of format_count2, so (1, 0) against (2, 0) is half.
    EXPECT_STREQ(format_ratio(0, 25, 0, 100), "75.00");
    EXPECT_STREQ(format_ratio(0, 1, 0, 3), "66.67");
    EXPECT_STREQ(format_ratio(1, 0, 2, 0), "50.00");
    // A zero on either side gives an empty text; with a zero original size there would be nothing
    // to divide by.
    EXPECT_STREQ(format_ratio(0, 0, 0, 100), "");
    EXPECT_STREQ(format_ratio(0, 5, 0, 0), "");
}

TEST(ReportNames, OriginsAndRecordFormats)
{
    EXPECT_STREQ(origin_name(0xE000), "WINDOWS 9x/NT/200x/XP");
    EXPECT_STREQ(origin_name(0x0099), "0099");
    EXPECT_STREQ(origin_name(0x0412), "INTEL 80386 UNIX");
    EXPECT_STREQ(origin_name(0x0216), "MOTOROLA 88000 SYSTEM V");
    EXPECT_STREQ(origin_name(0x0101), "IBM OS-MVS");
    EXPECT_STREQ(origin_name(0x0903), "DEC");  // hardware table
    EXPECT_STREQ(origin_name(0x0000), "unknown");
    EXPECT_STREQ(record_format_name(0), "variable");
    EXPECT_STREQ(record_format_name(9), "fix");
    EXPECT_STREQ(record_format_name(128), "dtaus_dt");  // the keyword orecf=dtaus_dt
    EXPECT_STREQ(record_format_name(5), "***unknown***");
    EXPECT_STREQ(lookup_name(kMethodNames, 3), "ADC");
    EXPECT_STREQ(lookup_name(kDeviceNames, 6), "$RECEIVE");
}

TEST(ReportTexts, Separators)
{
    EXPECT_EQ(std::string(report_text(4)), std::string(70, '+'));
    EXPECT_EQ(std::string(report_text(5)), std::string(70, '-'));
    EXPECT_EQ(std::string(report_text(6)), std::string(70, '='));
    EXPECT_EQ(std::string(report_text(9)), std::string(41, '-'));
    EXPECT_EQ(std::string(report_text(10)), std::string(41, '+'));
    EXPECT_EQ(std::string(report_text(11)), std::string(41, '='));
    // The member number is filled up with zeros to four digits, so 12 becomes #0012.
    EXPECT_STREQ(report_text(7, 12), "---------------------------- Member #0012 ----------------------------");
    EXPECT_STREQ(report_text(8, 3), "------------- Member #0003 --------------");
    // Only the fixed 17-character label is compared, since the text behind it is not fixed by this
    // test.
    EXPECT_EQ(std::string(report_text(2)).substr(0, 17), "ZoltSys        : ");
    EXPECT_EQ(std::string(report_text(12)).substr(0, 17), "ZoltSys        : ");
    EXPECT_NE(std::string(os_description()).find(' '), std::string::npos);
}

// The table line shows the direction of the conversion: ASCII 41, the letter A, becomes EBCDIC c1.
TEST_F(ParamTest, DefaultsListingOfTheShippedDefinitions)
{
    ASSERT_EQ(show_defaults(), 0);
    const std::string text = log();
    for (const char* line : {"Default Code Table ascii_ebcic:\n", "Default Code Table ebcic_ ascii:\n",
                             "      40:7c 41:c1 42:c2", "mode=ADC\n", "outrecformat=text\n", "show=all\n",
                             "attributes=all\n", "cryptmode=none\n", "maxbuffer=65536\n", "outrecdelim=0d0a\n",
                             "padchar=20\n", "recformat=variable\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Without a loaded record there is nothing to list, and the call reports -1. TearDown clears
    // the same setting again, which does no harm.
    definitions_set_loaded(nullptr);
    EXPECT_EQ(show_defaults(), -1);
}

TEST_F(ParamTest, OutputAttributesByShowLevel)
{
    ASSERT_EQ(parse("deco,zolto=out.txt,orecf=text,suppress,show=statistic"), 0);
    start_run_state(ctx_);
    ctx_->counts.outRecords = 1234;
    ctx_->counts.outBytes = 5000;
    show_output_attributes(ctx_);
    show_output_statistics(ctx_);
    std::string text = log();
    EXPECT_NE(text.find("zoltout=out.txt\n"), std::string::npos);
    EXPECT_EQ(text.find("outrecformat="), std::string::npos);  // show 3: the 2013 line only
    EXPECT_NE(text.find("Records written:       1.234\n"), std::string::npos);
    EXPECT_NE(text.find("Bytes written:         5.000\n"), std::string::npos);

    ASSERT_EQ(parse("deco,zolto=out.txt,orecf=text,suppress"), 0);
    start_run_state(ctx_);
    show_output_attributes(ctx_);
    text = log();
    EXPECT_NE(text.find("outrecformat=text\n"), std::string::npos);
    EXPECT_NE(text.find("outrecdelim=0d0a\n"), std::string::npos);
    EXPECT_NE(text.find("options=suppress\n"), std::string::npos);
    EXPECT_NE(text.find("trimchar=20\n"), std::string::npos);
}

TEST_F(ParamTest, DecompressParametersBlock)
{
    std::string table(256, '\0');
    // Maps each byte to itself, so the table converts nothing until the next line changes one
    // entry.
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<char>(i);
    // C1 is the letter A in EBCDIC and 41 the same letter in ASCII. This single entry makes the
    // table look like an EBCDIC to ASCII one, which the warning below reports.
    table[0xC1] = 0x41;
    const std::string name = file("cp.tab", table);
    ASSERT_EQ(parse("deco,translate=tab2,codetable=" + name), 0);
    show_decompress_parameters(ctx_);
    const std::string text = log();
    EXPECT_NE(text.find(" decompress\n"), std::string::npos);
    EXPECT_NE(text.find("translate=tab2\n"), std::string::npos);
    EXPECT_NE(text.find("codetable=" + name + "\n"), std::string::npos);
    EXPECT_NE(text.find("*WARN* EBCDIC:ASCII\n"), std::string::npos);
}

TEST_F(ParamTest, MemberDisplayShowsArchiveOnce)
{
    ASSERT_EQ(parse("deco,zoltf=arch.zlt,comment=(hello world, this is a comment)"), 0);
    start_run_state(ctx_);
    ctx_->member.memberNumber = 1;
    ctx_->member.memberName.set("MEMBER.ONE");
    ctx_->member.memberOrigin[0] = 0x01;  // IBM
    ctx_->member.memberOrigin[1] = 0x01;  // OS-MVS
    ctx_->member.memberRecFormat = 1;
    ctx_->member.memberRecSize = 80;
    ctx_->member.memberOrganization = 0;
    show_member(ctx_);
    ctx_->member.memberNumber = 2;
    show_member(ctx_);
    const std::string text = log();
    EXPECT_EQ(text.find("zoltfile=arch.zlt"), text.rfind("zoltfile=arch.zlt"));
    EXPECT_NE(text.find("------------- Member #0002 --------------\n"), std::string::npos);
    EXPECT_NE(text.find("Written on: IBM OS-MVS\n"), std::string::npos);
    EXPECT_NE(text.find("inrecformat=fix\n"), std::string::npos);
    EXPECT_NE(text.find("inrecsize=80\n"), std::string::npos);
    EXPECT_NE(text.find("hello world"), std::string::npos);
    EXPECT_EQ(ctx_->archive.commentLen, 0);  // shown once
}

}  // namespace
