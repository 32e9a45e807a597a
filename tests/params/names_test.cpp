// The wildcard iterator, pattern matching and deleting files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "param_fixture.h"
#include "params/names.h"

namespace {

// Runs the name functions against real files in the fixture's directory. The iterator keeps its
// place in two variables of the caller, a record pointer and a state. The call with state 0 only
// classifies the pattern, later calls deliver one name each until 2 is returned, and a call with
// kIteratorEnd releases the record and clears the pointer. expand wraps that whole sequence, so
// the tests can compare plain lists.
std::vector<std::string> expand(const std::string& pattern)
{
    std::vector<std::string> found;
    WildcardIterator* it = nullptr;
    std::int32_t state = 0;
    LName name{};
    // Delivers no file yet, so the result is not collected; it only says whether the pattern holds
    // wildcards.
    next_file(it, state, pattern, name);
    int rc;
    while ((rc = next_file(it, state, pattern, name)) == 0) found.emplace_back(name.view());
    EXPECT_EQ(rc, 2);
    state = kIteratorEnd;
    EXPECT_EQ(next_file(it, state, pattern, name), 0);
    EXPECT_EQ(it, nullptr);
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
}

// The whole name has to match, so "*.dat" refuses a.dat.bak. A star may stand for nothing, but a
// question mark needs exactly one character, which is why "a?c" refuses "ac".
TEST(WildcardMatch, CaseBlindStarAndQuestionMark)
{
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.dat", "a.dat", true}, {"*.dat", "b.DAT", true}, {"*.dat", "a.dat.bak", false},
        {"a?c", "abc", true}, {"a?c", "ac", false}, {"*", "", true}, {"**x", "abx", true},
        {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false}, {"ABC", "abc", true},
    };
    for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(ParamTest, WildcardIteratorPassesOverHiddenDirectoriesAndShortcuts)
{
    file("a.dat", "a");
    file("b.DAT", "b");
    file(".c.dat", "c");
    // A directory whose name fits the pattern; it must not turn up in the results.
    std::filesystem::create_directory(dir_ / "d.dat");
    file("e.lnk", "e");
    file("f.txt", "f");
    // The iterator returns resolved paths, so the expected names need the resolved directory as
    // well, in case the temporary directory is reached through a link.
    const std::string base = std::filesystem::canonical(dir_).string();
    EXPECT_EQ(expand((dir_ / "*.dat").string()),
              (std::vector<std::string>{base + "/a.dat", base + "/b.DAT"}));
    EXPECT_EQ(expand((dir_ / "*").string()),
              (std::vector<std::string>{base + "/a.dat", base + "/b.DAT", base + "/f.txt"}));
    // Without wildcards: the file itself, hidden or not; never a shortcut.
    EXPECT_EQ(expand((dir_ / ".c.dat").string()), (std::vector<std::string>{base + "/.c.dat"}));
    EXPECT_EQ(expand((dir_ / "e.lnk").string()), std::vector<std::string>{});
    EXPECT_EQ(expand((dir_ / "E.LNK").string()), std::vector<std::string>{});
    EXPECT_EQ(expand((dir_ / "none.dat").string()), std::vector<std::string>{});
    // A directory that does not exist is no error of its own: the search ends with 2, which expand
    // checks.
    EXPECT_EQ(expand((dir_ / "nodir" / "*.dat").string()), std::vector<std::string>{});
}

TEST_F(ParamTest, WildcardIteratorStatesAndOwnership)
{
    WildcardIterator* it = nullptr;
    std::int32_t state = 0;
    LName name{};
    // 1 reports wildcards and 0 a plain name. Either way the state moves to 3, ready for the first
    // search call.
    EXPECT_EQ(next_file(it, state, "x/*.dat", name), 1);
    EXPECT_EQ(state, 3);
    state = 0;
    EXPECT_EQ(next_file(it, state, "x/a.dat", name), 0);
    EXPECT_EQ(state, 3);

    file("a.dat", "a");
    const std::string pattern = (dir_ / "*.dat").string();
    // The state is still 3 from the call above, so this one starts the search at once and creates
    // the record.
    ASSERT_EQ(next_file(it, state, pattern, name), 0);
    WildcardIterator* other = it;  // the same record in another variable
    // The record is tied to the variable it was created through; a copy of the pointer is refused
    // with -1. Ending the walk therefore has to go through the original variable.
    EXPECT_EQ(next_file(other, state, pattern, name), -1);
    state = kIteratorEnd;
    EXPECT_EQ(next_file(it, state, pattern, name), 0);
    EXPECT_EQ(it, nullptr);
}

TEST_F(ParamTest, DeleteFilesByPatternAndList)
{
    file("a.zlt", "a");
    file("b.zlt", "b");
    file("keep.txt", "k");
    LName single{};
    single.set((dir_ / "*.zlt").string());
    EXPECT_EQ(delete_files(single, nullptr, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.zlt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.zlt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "keep.txt"));

    file("c.zlt", "c");
    const std::string request = "deco,zoltf=(" + (dir_ / "c.zlt").string() + "," + (dir_ / "keep.txt").string() + ")";
    ASSERT_EQ(parse(request), 0);
    ASSERT_EQ(ctx_->settings.inNameCount, 2);
    EXPECT_EQ(delete_files(ctx_->settings.archiveName, ctx_->settings.inNameList, ctx_->settings.inNameCount), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "c.zlt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "keep.txt"));
}

}  // namespace
