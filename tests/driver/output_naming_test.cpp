/*
 * Checks how name_output turns a source name and a bracketed selector or plain name into an output
 * path, and when same_file_check reports two paths as one file. Each fixture test has its own
 * RunContext, with a temporary directory as output path. The helper form() stores the member
 * number there, calls name_output and returns the part of the target below that directory. Tests
 * that need the mode, the return code or the pattern call name_output directly. Results stay in
 * the shared context, so they are read before the next call.
 */
#include "driver/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/run_context.h"
#include "support/codes.h"
#include "support/heap.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

class NameOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
        ctx->settings.outPath.set(dir.path().string());
    }
    void TearDown() override { heap_free(ctx); }

    // The formed name relative to the output directory, or "" when not selected.
    std::string form(const char* source, const char* selector, std::int32_t number = 1, bool fromArchive = true)
    {
        // The number is not an argument of name_output: selectors such as [#] and [#2] get it from
        // the context, so it has to be set before the call.
        ctx->member.memberNumber = number;
        std::int32_t mode = 99;
        // Any nonzero return gives "", so a case that expects "" does not tell an unselected
        // member from an error.
        if (name_output(ctx, source, selector, &mode, fromArchive) != 0)
            return "";
        // The comparison works on the path text alone, so the target need not exist; a target
        // outside the directory would show up with leading ".." parts.
        return fs::path(ctx->output.outTarget).lexically_relative(dir.path()).string();
    }

    testutil::TempDir dir;
    RunContext* ctx = nullptr;
};

TEST_F(NameOutputTest, Selectors)
{
    // A pattern is matched from the start of the whole source name and keeps its directories:
    // [*.csv] gives x/data.csv. With a leading slash only the last component is matched and the
    // directories are dropped: [/rep] gives rep.txt, while [/b] does not select abc.txt, because b
    // is not at its start.
    struct Case {
        const char* source;
        const char* selector;
        std::int32_t number;
        const char* expected;  // "" = not selected
    } cases[] = {
        {"dir\\sub\\a.txt", "[#]", 7, "Member#0007"},
        {"dir\\sub\\a.txt", "[]", 1, "a.txt"},
        {"", "[]", 3, "Member#0003"},
        {"dir\\sub\\a.txt", "[*]", 1, "dir/sub/a.txt"},
        {"a.txt", "[#2=b.txt]", 2, "b.txt"},
        {"a.txt", "[#2=b.txt]", 1, ""},
        {"a.txt", "[#2]", 2, "a.txt"},
        {"#0ABC.DAT", "[#0]", 1, "#0ABC.DAT"},  // no number of at least 1: a name prefix
        {"a.txt", "[#0]", 1, ""},
        {"#xyz", "[#x]", 1, "#xyz"},
        {"#9x", "[#x]", 9, ""},
        {"#-1.txt", "[#-1]", 1, "#-1.txt"},
        {"# 1.txt", "[# 1]", 1, "# 1.txt"},  // the number must follow the '#' directly
        {"a.txt", "[# 1]", 1, ""},
        {"#+2", "[#+2]", 2, "#+2"},
        {"a.txt", "[#+2]", 2, ""},
        {"#0=a", "[#0=b]", 1, ""},  // the whole text is the prefix, no rename
        {"#0=b.txt", "[#0=b]", 1, "#0=b.txt"},
        {"x/data.csv", "[*.csv]", 1, "x/data.csv"},
        {"x/data.txt", "[*.csv]", 1, ""},
        {"x/report1", "[?port]", 1, "x/report1"},
        {"x/y/rep.txt", "[/rep]", 1, "rep.txt"},
        {"x/y/abc.txt", "[/*.txt]", 1, "abc.txt"},
        {"x/y/abc.txt", "[/?bc]", 1, "abc.txt"},
        {"x/y/abc.txt", "[/b]", 1, ""},
        {"PAY.A.B", "[PAY]", 1, "PAY.A.B"},
        {"OTHER", "[PAY]", 1, ""},
        {"a.b.c", "[.=_]", 1, "a_b_"},
        {"abc", "[x=y]", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form(c.source, c.selector, c.number), c.expected) << c.source << " " << c.selector;
}

TEST_F(NameOutputTest, RenameRuleWorksOnTheArchivePath)
{
    // SetUp filled the output path; with it cleared, the expected name stays beside the archive,
    // with only .zlt replaced.
    ctx->settings.outPath.clear();
    std::string archive = dir.file("data.zlt");
    std::int32_t mode = 0;
    ASSERT_EQ(name_output(ctx, archive.c_str(), "[.zlt=.txt]", &mode, false), 0);
    EXPECT_EQ(mode, -3);
    EXPECT_EQ(std::string(ctx->output.outPattern.c_str()), dir.file("data.txt"));
}

TEST_F(NameOutputTest, PlainNameAndCleaning)
{
    // Starts at the value a rename rule reports, so the 0 below proves that the call itself sets
    // the mode.
    std::int32_t mode = -3;
    ASSERT_EQ(name_output(ctx, "ignored", "out<1>|x.txt", &mode, false), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(fs::path(ctx->output.outPattern.c_str()).filename(), "out_1__x.txt");
    // The source holds two backslashes in a row: the colon and one backslash become underscores,
    // the other backslash becomes the separator.
    EXPECT_EQ(form("a:b\\\\c", "[*]"), "a_b_/c");
}

TEST_F(NameOutputTest, ArchiveNamesStayInsideTheOutputDirectory)
{
    testutil::LogCapture log;
    EXPECT_EQ(form("/etc/passwd", "[*]"), "etc/passwd");
    EXPECT_EQ(form("..\\..\\evil.txt", "[*]"), "__/__/evil.txt");
    EXPECT_EQ(form("a/../../b", "[*]"), "a/__/__/b");
    EXPECT_EQ(form("..", "[]"), "__");
    EXPECT_NE(log.text().find("*WARN*  371"), std::string::npos);
    // A name that names no file is written under the member's number, with
    // the warning.
    auto warnings = [&log] {
        // Counts over the whole log so far, so callers compare the count before and after a single
        // call.
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.text().find("*WARN*  371", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    const char* nameless[][3] = {{".", "[*]", "Member#0004"},     {"/", "[*]", "Member#0004"},
                                 {"", "[*]", "Member#0004"},      {"dir/", "[*]", "dir/Member#0004"},
                                 {"x/./", "[*]", "x/Member#0004"}, {"dir/", "[]", "Member#0004"}};
    for (const auto& n : nameless) {
        std::size_t before = warnings();
        EXPECT_EQ(form(n[0], n[1], 4), n[2]) << n[0] << " " << n[1];
        EXPECT_EQ(warnings(), before + 1) << n[0];
    }
    // The output directory is the base the name stays beneath; directories
    // below it are left to the output's open, which creates them without
    // following links.
    EXPECT_EQ(form("d1/d2/f.txt", "[*]"), "d1/d2/f.txt");
    // outBaseLength counts the directory without the slash that follows it in outTarget.
    EXPECT_EQ(std::string(ctx->output.outTarget, static_cast<std::size_t>(ctx->output.outBaseLength)), dir.path().string());
    EXPECT_FALSE(fs::exists(dir.path() / "d1"));
}

TEST_F(NameOutputTest, FullNamesLongerThanALengthByteAndTheStandardOutput)
{
    // A member name of 250 characters below a deep directory: the full name
    // passes 255 characters and is kept whole.
    std::string member = "sub/" + std::string(250, 'm');
    // The member has 4 + 250 = 254 characters, so the directory and its slash take the full name
    // past 255.
    EXPECT_EQ(form(member.c_str(), "[*]"), member);
    EXPECT_EQ(std::string(ctx->output.outTarget), dir.path().string() + "/" + member);
    // The name alone is already kTargetRoom characters long, before the directory is added.
    std::string tooLong(OutputState::kTargetRoom, 'x');
    std::int32_t mode = 0;
    EXPECT_EQ(name_output(ctx, tooLong.c_str(), "[*]", &mode, true), zc::system_error(ENAMETOOLONG));
    // An empty output name or "-" without a selector is the standard output.
    for (const char* standard : {"", "-"}) {
        SCOPED_TRACE(standard);
        mode = 99;
        EXPECT_EQ(name_output(ctx, "archive.zlt", standard, &mode, false), 0);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(ctx->output.outTarget[0], '\0');
        EXPECT_TRUE(ctx->output.outPattern.empty());
    }
    // A member named "-" is a file like any other.
    EXPECT_EQ(form("-", "[*]"), "-");
    // Only a lone "-" means the standard output; a longer name that begins with it is a file name.
    EXPECT_EQ(form("archive.zlt", "-x", 1, false), "-x");
}

TEST(SameFileCheck, Cases)
{
    testutil::TempDir dir;
    std::string a = dir.file("a.zlt");
    testutil::write_text(a, "x");
    // A hard link gives the same file a second name, which a comparison of path texts could not
    // detect.
    fs::create_hard_link(a, dir.file("link.zlt"));
    // Two empty paths are equal as text, yet they do not count as the same file.
    EXPECT_EQ(same_file_check("", ""), 0);
    EXPECT_EQ(same_file_check(a.c_str(), a.c_str()), 85);
    EXPECT_EQ(same_file_check((dir.path() / "." / "a.zlt").c_str(), a.c_str()), 85);
    EXPECT_EQ(same_file_check(dir.file("link.zlt").c_str(), a.c_str()), 85);
    // b.txt was never created: a path without a file behind it gives 0, not an error.
    EXPECT_EQ(same_file_check(dir.file("b.txt").c_str(), a.c_str()), 0);
}

}  // namespace
