// Member selection and output naming of a decompression run, the run's
// final codes, and hostile member names.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_util.h"

namespace {

namespace fs = std::filesystem;
using namespace archive;

// The whole text becomes one record without a line end, so each "\r\n" the tests expect is added
// by the decompression run. Every member made here has the same record format.
PackMember member(const std::string& name, const std::string& text)
{
    PackMember m;
    m.name = name;
    m.recordFormat = 3;
    m.records.push_back(sample::Record(text.begin(), text.end()));
    return m;
}

class Selection : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with a fresh archive and an empty output
    // directory.
    void SetUp() override
    {
        archivePath = dir.file("data.zlt");
        // The order given here fixes the member numbers: 1 is dir\sub\a.txt, 2 is b.txt and 3 is
        // c.log. Only the first has a path, written with backslashes.
        e2e::pack(archivePath, PackOptions{}, {member("dir\\sub\\a.txt", "one"), member("b.txt", "two"),
                                               member("c.log", "three")});
        fs::create_directory(out());
    }
    std::string out() const { return dir.file("out"); }
    e2e::RunResult unpack(const std::string& zolto, const std::string& more = "")
    {
        return e2e::run("deco,zoltf=" + archivePath + ",zolto=" + zolto + ",opath=" + out() + ",show=error" + more);
    }
    // Names are relative to the output directory and use forward slashes, also where the member
    // name in the archive has backslashes.
    std::string read(const std::string& name) const { return testutil::read_text(dir.file("out/" + name)); }

    testutil::TempDir dir;
    std::string archivePath;
};

TEST_F(Selection, MemberNumbers)
{
    // A bare '#' names each output after its member number, padded to four digits, so member 1
    // becomes Member#0001 and its own name plays no part.
    ASSERT_EQ(unpack("[#]").rc, 0);
    EXPECT_EQ(read("Member#0001"), "one\r\n");
    EXPECT_EQ(read("Member#0002"), "two\r\n");
    EXPECT_EQ(read("Member#0003"), "three\r\n");
}

TEST_F(Selection, NamesWithAndWithoutPath)
{
    // Empty brackets drop the path, so dir\sub\a.txt is written as a.txt. With '*' the path is
    // kept: the backslashes become directory levels, which the run has to create since only the
    // output directory exists.
    ASSERT_EQ(unpack("[]").rc, 0);
    EXPECT_EQ(read("a.txt"), "one\r\n");
    ASSERT_EQ(unpack("[*]").rc, 0);
    EXPECT_EQ(read("dir/sub/a.txt"), "one\r\n");
    EXPECT_EQ(read("c.log"), "three\r\n");
}

TEST_F(Selection, OneMemberByNumber)
{
    // Member 2 is b.txt. It must appear under the new name only, hence the check that no b.txt was
    // written beside it.
    ASSERT_EQ(unpack("[#2=picked.txt]").rc, 0);
    EXPECT_EQ(read("picked.txt"), "two\r\n");
    EXPECT_FALSE(fs::exists(dir.file("out/b.txt")));
    // The archive has three members, so number 7 selects nothing, and an empty selection is a
    // failure with its own code.
    e2e::RunResult r = unpack("[#7=none.txt]");
    EXPECT_EQ(r.rc, 104);
}

TEST_F(Selection, SelectorsByName)
{
    ASSERT_EQ(unpack("[*.txt]").rc, 0);
    EXPECT_TRUE(fs::exists(dir.file("out/b.txt")));
    EXPECT_FALSE(fs::exists(dir.file("out/c.log")));
}

// '#' without a member number of at least 1 selects names beginning with
// the selector's text, like any other name prefix.
TEST_F(Selection, HashWithoutAMemberNumberIsANamePrefix)
{
    // The names in the fixture's archive have no '#', so this test packs its own, with b.txt as a
    // member that neither selector may pick.
    const std::string hashes = dir.file("hashes.zlt");
    e2e::pack(hashes, PackOptions{}, {member("#0ABC.DAT", "zero"), member("#xy.txt", "ex"), member("b.txt", "two")});
    const struct {
        const char* selector;
        const char* into;
        const char* written;
    } cases[] = {{"[#0]", "out/zero", "#0ABC.DAT"}, {"[#x]", "out/ex", "#xy.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // Each selector writes to its own directory, so the listing below shows what that run
        // alone produced.
        const std::string into = dir.file(c.into);
        fs::create_directory(into);
        e2e::RunResult r = e2e::run("deco,zoltf=" + hashes + ",zolto=" + c.selector + ",opath=" + into + ",show=error");
        ASSERT_EQ(r.rc, 0) << r.log;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(into))
            names.push_back(e.path().filename().string());
        // Comparing the full list also catches a member written in excess, which a check for one
        // existing file would miss. With one expected name, the unspecified order of the directory
        // iterator does not matter.
        EXPECT_EQ(names, std::vector<std::string>{c.written});
    }
    // "#0X" shares only "#0" with #0ABC.DAT, so the prefix matches no member and the run ends like
    // one with an absent number.
    EXPECT_EQ(e2e::run("deco,zoltf=" + hashes + ",zolto=[#0X],opath=" + out() + ",show=error").rc, 104);
}

TEST_F(Selection, RenameRuleOnTheArchiveName)
{
    // The rule works on the archive's name: data.zlt becomes data.txt in the same directory, as no
    // output path is given. All members go to that one file, in archive order.
    e2e::RunResult r = e2e::run("deco,zoltf=" + archivePath + ",zolto=[.zlt=.txt],show=error");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("data.txt")), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(Selection, Errors)
{
    e2e::RunResult unbalanced = unpack("[abc");
    EXPECT_EQ(unbalanced.rc, 92);
    EXPECT_NE(unbalanced.log.find(archivePath), std::string::npos);  // message 1110 names the archive
    // Naming the archive as its own output is refused, whereas a pattern that matches no archive
    // gives 31, or 0 once user_io is added.
    EXPECT_EQ(e2e::run("deco,zoltf=" + archivePath + ",zolto=" + archivePath).rc, 85);
    EXPECT_EQ(e2e::run("deco,zoltf=" + dir.file("none*.zlt") + ",zolto=x").rc, 31);
    EXPECT_EQ(e2e::run("deco,zoltf=" + dir.file("none*.zlt") + ",zolto=x,user_io").rc, 0);
    // Two output names in parentheses for a single input do not pair up.
    EXPECT_EQ(e2e::run("deco,zoltf=" + archivePath + ",zolto=(" + dir.file("o1") + "," + dir.file("o2") + ")").rc,
              102);
}

TEST_F(Selection, AttributesOnlyWritesNothing)
{
    // The selection would write all members, but showing attributes only lists them in the log, so
    // the output directory stays empty.
    e2e::RunResult r = e2e::run("deco,zoltf=" + archivePath + ",zolto=[*],opath=" + out() + ",show=attributes");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_NE(r.log.find("c.log"), std::string::npos);
}

TEST_F(Selection, SuppressTrailingTrimCharacters)
{
    std::string path = dir.file("t.zlt");
    // Trailing blanks go: "abc   " is written as "abc". The record of four blanks becomes empty
    // but still gets its line end, which is the second "\r\n" expected below.
    e2e::pack(path, PackOptions{}, {member("t", "abc   "), member("u", "    ")});
    e2e::RunResult r = e2e::run("deco,zoltf=" + path + ",zolto=" + dir.file("t.txt") + ",orecf=text,suppress");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("t.txt")), "abc\r\n\r\n");
}

TEST(HostileArchive, MemberNamesStayInsideTheOutputDirectory)
{
    testutil::TempDir dir;
    std::string path = dir.file("evil.zlt");
    // One name climbs out with "..", the other is absolute. Each ".." is written as "__" and the
    // leading slash is dropped, so both files land below the output directory. The run still ends
    // with 0 and leaves a warning in the log.
    e2e::pack(path, PackOptions{}, {member("../../escaped.txt", "x"), member("/etc/zolt-test-abs", "y")});
    fs::create_directory(dir.file("out"));
    e2e::RunResult r = e2e::run("deco,zoltf=" + path + ",zolto=[*],opath=" + dir.file("out"));
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_TRUE(fs::exists(dir.file("out/__/__/escaped.txt")));
    EXPECT_TRUE(fs::exists(dir.file("out/etc/zolt-test-abs")));
    EXPECT_FALSE(fs::exists(dir.file("escaped.txt")));
    EXPECT_FALSE(fs::exists("/etc/zolt-test-abs"));
    EXPECT_NE(r.log.find("*WARN*  371"), std::string::npos);
}

}  // namespace

namespace {

TEST(DeleteAfterRun, ArchiveDeletedOnlyAfterSuccess)
{
    testutil::TempDir dir;
    std::string path = dir.file("once.zlt");
    e2e::pack(path, PackOptions{}, {member("m", "text")});
    // The failing run must come first, since the successful one removes the archive. It fails
    // because the output is the archive itself.
    e2e::RunResult failed = e2e::run("deco,zoltf=" + path + ",zolto=" + path + ",delete");
    EXPECT_EQ(failed.rc, 85);
    EXPECT_TRUE(fs::exists(path));  // a failed run keeps its archive
    e2e::RunResult r = e2e::run("deco,zoltf=" + path + ",zolto=" + dir.file("once.txt") + ",delete");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(testutil::read_text(dir.file("once.txt")), "text\r\n");
}

}  // namespace
