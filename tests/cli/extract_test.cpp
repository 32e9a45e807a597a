// zolt x: output directory, single output, record forms, translation,
// member patterns, password options and the request they make.
#include <filesystem>
#include <regex>

#include "cli_fixture.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Runs zolt x in the fixture's work directory and judges each run by its exit status, standard
// error and the files it leaves. Archive and output names reach the command as arguments, and
// path() gives the place where the test then reads the result. The expected contents are rebuilt
// from the fixture's members, so the tests depend on the archives holding exactly those records in
// that order. For the thread test, files_under and report_of turn a run into an Outcome that is
// free of times and thread counts, and a run with one thread is the reference for the others.
class Extract : public CliTest {};

TEST_F(Extract, EveryMemberUnderItsNameInTheOutputDirectory)
{
    // The relative "out" is resolved against the work directory given to zolt, which is why
    // path("out/...") finds the files. With -f text each record ends in a single line feed;
    // without -f the tests further down expect carriage return and line feed.
    Result r = zolt({"x", plain, "-d", "out", "-f", "text", "-q"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // -q: no report
    EXPECT_EQ(testutil::read_text(path("out/DIR/ALPHA.TXT")), as_text(members.alpha, "\n"));
    EXPECT_EQ(testutil::read_text(path("out/GAMMA.TXT")), as_text(members.gamma, "\n"));
    // The slash in a member name makes a subdirectory, so DIR has to be created below out. For
    // this member only its existence is checked, not its content.
    EXPECT_TRUE(fs::exists(path("out/DIR/BETA.DAT")));
}

TEST_F(Extract, WithoutDirectoryIntoTheCurrentOne)
{
    // No -d: the names are resolved against the directory zolt is started in, and DIR is created
    // there as well.
    Result r = zolt({"x", plain, "-q"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("GAMMA.TXT")));
    EXPECT_TRUE(fs::exists(path("DIR/ALPHA.TXT")));
}

// Each case runs into a directory of its own, out0, out1 and so on, so that a file written for one
// pattern cannot satisfy the check of another.
TEST_F(Extract, MemberPatternsSelectMembers)
{
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::string> written;
    };
    // A trailing slash takes what lies below DIR, and #3 takes the third member by its number.
    // *ETA* fits BETA but neither ALPHA nor GAMMA. Two patterns add up, whatever their order:
    // GAMMA.TXT with #1 gives members 1 and 3.
    const Case cases[] = {
        {{"DIR/"}, {"DIR/ALPHA.TXT", "DIR/BETA.DAT"}},
        {{"DIR/B*"}, {"DIR/BETA.DAT"}},
        {{"*.TXT"}, {"DIR/ALPHA.TXT", "GAMMA.TXT"}},
        {{"*ETA*"}, {"DIR/BETA.DAT"}},
        {{"#3"}, {"GAMMA.TXT"}},
        {{"GAMMA.TXT", "#1"}, {"DIR/ALPHA.TXT", "GAMMA.TXT"}},
        {{"*"}, {"DIR/ALPHA.TXT", "DIR/BETA.DAT", "GAMMA.TXT"}},
    };
    const std::vector<std::string> all = {"DIR/ALPHA.TXT", "DIR/BETA.DAT", "GAMMA.TXT"};
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = "out" + std::to_string(n++);
        std::vector<std::string> args = {"x", plain, "-d", dir, "-q"};
        // The patterns follow the options as plain arguments; "x", the archive and -d come before
        // them in every case.
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        Result r = zolt(args, work.path());
        EXPECT_EQ(r.status, 0) << c.patterns[0] << "\n" << r.err;
        for (const std::string& name : all) {
            bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            // Checks both directions: a selected member must be there and one not selected must be
            // absent, so a pattern that takes too much fails too.
            EXPECT_EQ(fs::exists(path(dir + "/" + name)), expected) << c.patterns[0] << ": " << name;
        }
    }
}

TEST_F(Extract, PatternThatSelectsNothingFails)
{
    Result r = zolt({"x", plain, "-d", "out", "-q", "NOSUCH"}, work.path());
    EXPECT_EQ(r.status, 1);
    // The closing line with the engine's code comes out in spite of -q. Code 104 belongs to status
    // 1, not to the usage errors of status 2.
    EXPECT_EQ(last_line(r.err), "zolt: return code 104");
}

TEST_F(Extract, OneOutputFileGathersAllMembersOfAllArchives)
{
    Result r = zolt({"x", plain, cx8, "-o", "all.txt", "-f", "text", "-q"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The first member's text serves as a marker: it begins the part that each archive adds to the
    // file.
    std::string one = as_text(members.alpha, "\n");
    std::string text = testutil::read_text(path("all.txt"));
    // Every member of both archives, in order: the second archive is appended.
    ASSERT_GT(text.size(), 2 * one.size());
    // The file must begin with the first archive's first member. The search below starts behind
    // that copy, so it finds only a second one, which shows that the second archive was added and
    // did not replace the first.
    EXPECT_EQ(text.substr(0, one.size()), one);
    EXPECT_NE(text.find(one, one.size()), std::string::npos);
}

// Appending starts with the first archive that wrote the file: a file that
// -n keeps, or that a failed archive left unchanged, gets nothing appended.
TEST_F(Extract, OneOutputFileTakesOnlyWhatThisRunWrote)
{
    // What one complete archive gives with -f text: its three members in archive order, with
    // nothing between them.
    const std::string all = as_text(members.alpha, "\n") + as_text(members.beta, "\n") + as_text(members.gamma, "\n");
    // In the first case -n keeps the existing file, so neither archive may touch it, and that
    // still counts as success. In the second the damaged archive fails without changing the file;
    // the next one must then replace "earlier" and not append to it. The status stays 3 although
    // the last archive succeeded.
    const struct {
        std::vector<std::string> archives;
        std::vector<std::string> options;
        int status;
        std::string expected;
    } cases[] = {
        {{plain, cx8}, {"-n"}, 0, "earlier\n"},
        {{damaged, plain}, {}, 3, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archives[0]);
        // Written anew for each case, as both need the old line: one to find it kept, the other to
        // find it gone.
        testutil::write_text(path("one.txt"), "earlier\n");
        std::vector<std::string> args = {"x"};
        args.insert(args.end(), c.archives.begin(), c.archives.end());
        args.insert(args.end(), {"-o", "one.txt", "-f", "text", "-q"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = zolt(args, work.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string text = testutil::read_text(path("one.txt"));
        EXPECT_EQ(text.size(), c.expected.size());
        // Compared with == inside EXPECT_TRUE, and only 40 characters are printed, so that a
        // failure does not put both whole texts into the log.
        EXPECT_TRUE(text == c.expected) << text.substr(0, 40);
    }
}

TEST_F(Extract, RecordForms)
{
    struct Case {
        std::string form;
        std::string member;
        std::string expected;
    };
    // Fixed form has no line ends: each record is filled with blanks to 300 bytes, so a record of
    // 5 bytes gets 295 blanks and the 40 records of this member take 12000 bytes.
    std::string fixed;
    for (const sample::Record& rec : members.alpha) {
        std::string line(rec.begin(), rec.end());
        line.resize(300, ' ');
        fixed += line;
    }
    const Case cases[] = {
        {"text", "DIR/ALPHA.TXT", as_text(members.alpha, "\n")},
        {"fix:300", "DIR/ALPHA.TXT", fixed},
    };
    for (const Case& c : cases) {
        // Every case writes the same o.dat. Without -n the later run replaces what the earlier one
        // left, so no cleanup is needed between them.
        Result r = zolt({"x", plain, "-o", "o.dat", "-f", c.form, "-q", }, work.path());
        ASSERT_EQ(r.status, 0) << c.form << r.err;
        std::string all = testutil::read_text(path("o.dat"));
        // All members go into the one file; the expected text covers the first of them, so only
        // the beginning is compared.
        EXPECT_EQ(all.substr(0, c.expected.size()), c.expected) << c.form;
    }
}

TEST_F(Extract, TranslatesWithTheShippedCodeTable)
{
    // Translates from EBCDIC to ASCII with a table chosen by name: the byte 0xC1, for instance,
    // has to come out as 'A', 0x41.
    Result r = zolt({"x", ebcdic, "-d", "out", "-f", "text", "--translate", "e/a", "--code-table", "cp273", "-q"},
                    work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::read_text(path("out/DIR/ALPHA.TXT")), as_text(members.alpha, "\n"));
    // The counter-check: without translation the same member must differ from the ASCII text.
    // Otherwise the match above would prove nothing about the table.
    Result none = zolt({"x", ebcdic, "-d", "raw", "-f", "text", "--translate", "none", "-q"}, work.path());
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(testutil::read_text(path("raw/DIR/ALPHA.TXT")), as_text(members.alpha, "\n"));
}

TEST_F(Extract, PasswordFileTakesTheFirstLineAsItStands)
{
    // The password holds a comma, '=' and ')': it must reach the engine whole.
    testutil::write_text(path("pw"), std::string(kPassword) + "\nsecond line\n");
    // Uses -v because the request is echoed in the full report, which the checks below search. If
    // the second line of the file were taken into the password, the run would end with status 4.
    Result r = zolt({"x", aes, "-d", "out", "--password-file", "pw", "-v"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::read_text(path("out/GAMMA.TXT")), as_text(members.gamma, "\r\n"));
    // The full report echoes the request with the password masked.
    EXPECT_NE(r.err.find("Parameter:"), std::string::npos);
    // The masked item must be present as well: the two checks that follow would also pass on a
    // report that left the password out altogether.
    EXPECT_NE(r.err.find("pax=*"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    EXPECT_EQ(r.err.find("7333637265742c"), std::string::npos);  // nor in hexadecimal
}

TEST_F(Extract, PasswordFileWithCarriageReturnLineEnd)
{
    // The carriage return has to be dropped with the line feed. Kept as part of the password it
    // would give a wrong key and status 4 instead of 0.
    testutil::write_text(path("pw"), std::string(kPassword) + "\r\n");
    EXPECT_EQ(zolt({"x", aes, "-d", "out", "--password-file", "pw", "-q"}, work.path()).status, 0);
}

TEST_F(Extract, KeyExitGivesTheKey)
{
    testutil::write_text(path("key"), kPassword);
    // The exit is a shared library from the directory of the test binaries, passed by its path. No
    // password option is given, so a readable result means that the key came from the exit.
    std::string exitLibrary = std::string(ZOLT_TEST_BIN_DIR) + "/zoltkme.so";
    Result r = zolt({"x", aes, "-d", "out", "-q", "--key-exit", exitLibrary, "--key-parm", "keyfile=" + path("key")},
                    work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::read_text(path("out/GAMMA.TXT")), as_text(members.gamma, "\r\n"));
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// The files under a directory, by their path relative to it.
std::map<std::string, std::string> files_under(const std::string& dir)
{
    // A map keeps the files sorted by path, so two runs compare equal whatever order the directory
    // is read in.
    std::map<std::string, std::string> out;
    // A run that wrote nothing may leave no directory; the iterator below would throw on it, so
    // the result is an empty map.
    if (!fs::exists(dir))
        return out;
    // Directories are walked but not recorded: an empty one makes no difference to the result.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[fs::relative(e.path(), dir).string()] = testutil::read_text(e.path().string());
    return out;
}

// The report without what differs from run to run: the time and number in
// front of each line, the times taken, and the threads item of the request.
std::string report_of(const std::string& err)
{
    // The stamp is matched only at the start of the text or after a line feed, and $1 puts that
    // line feed back, so lines stay separate. The optional comma goes with the threads item:
    // "a,threads=8,b" becomes "a,b", the same as for any other number.
    static const std::regex stamp("(^|\n)[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [0-9a-f]{8} ");
    static const std::regex times("Elapsed time :[^\n]*");
    static const std::regex threads(",?threads=[0-9]+");
    return std::regex_replace(std::regex_replace(std::regex_replace(err, stamp, "$1"), times, ""), threads, "");
}

// What one extraction leaves behind: exit status, cleaned report, and file contents by relative
// path. The test compares the fields one at a time, so a failure tells which of them depends on
// the threads.
struct Outcome {
    int status;
    std::string report;
    std::map<std::string, std::string> files;
    bool operator==(const Outcome&) const = default;
};

// -j: the same files, exit status and report for any number of threads, a
// damaged archive's too; t and l say the same.
TEST_F(Extract, ThreadsGiveTheSameFilesAndReport)
{
    testutil::write_text(path("pw"), std::string(kPassword) + "\n");
    for (const std::string& archive : {plain, aes, cx8, damaged, checked}) {
        SCOPED_TRACE(archive);
        std::vector<std::string> password;
        // Only the encrypted archive gets the password option; for the others the list stays empty
        // and adds no arguments.
        if (archive == aes)
            password = {"--password-file", "pw"};
        // Takes the arguments by value, so adding the password changes only this call's copy.
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), password.begin(), password.end());
            return zolt(args, work.path());
        };
        auto extract = [&](const std::string& threads) {
            // Emptied before each run: a file left by the previous thread count would otherwise
            // hide one that this run failed to write.
            fs::remove_all(path("out"));
            const Result r = run({"x", archive, "-d", "out", "-f", "text", "-v", "-j", threads});
            return Outcome{r.status, report_of(r.err), files_under(path("out"))};
        };
        const Outcome one = extract("1");
        const Result list = run({"l", archive, "-j", "1"});
        const Result test = run({"t", archive, "-j", "1"});
        // Guards the comparisons below, which would also hold between empty results. The damaged
        // archive has to leave some files too.
        EXPECT_FALSE(one.files.empty());
        EXPECT_NE(one.report.find("Records written"), std::string::npos);
        for (const std::string threads : {"2", "8", "0"}) {
            const Outcome more = extract(threads);
            EXPECT_EQ(more.status, one.status) << threads;
            EXPECT_EQ(more.report, one.report) << threads;
            EXPECT_TRUE(more.files == one.files) << threads;
            EXPECT_EQ(run({"l", archive, "-j", threads}).out, list.out) << threads;
            const Result moreTest = run({"t", archive, "-j", threads});
            EXPECT_EQ(moreTest.status, test.status) << threads;
            EXPECT_EQ(moreTest.out, test.out) << threads;
        }
    }
    // Thread counts outside the accepted range are usage errors, for x and t alike: 65 is too many
    // and -1 too few, while 0 is accepted above.
    EXPECT_EQ(zolt({"x", plain, "-d", "out", "-j", "65"}, work.path()).status, 2);
    EXPECT_EQ(zolt({"t", plain, "-j", "-1"}, work.path()).status, 2);
}

}  // namespace
}  // namespace cli
