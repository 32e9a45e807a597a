// Output files through whole runs: symbolic links in the output directory,
// failed runs that must leave earlier files alone, modes, long names,
// noreplace, standard output into a closed pipe, concurrent runs.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_util.h"
#include "support/codes.h"

namespace {

using namespace archive;
namespace fs = std::filesystem;

constexpr const char* kPassword = "Geheim-42";

// The flag lies in the top four bits, so the two are joined as unsigned values and cast back to
// the signed type of RunResult::rc for the comparison.
std::int32_t output_error(std::int32_t code)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) | zc::kFlagOutput);
}

// Numbers the lines, so \"one\" gives the records \"one 0\", \"one 1\", \"one 2\". Lost, repeated
// or mixed lines therefore show up in a comparison. The records hold no line end; that comes from
// the output options.
PackMember text_member(const std::string& name, const std::string& text, int lines = 3)
{
    PackMember m;
    m.name = name;
    m.recordFormat = 3;
    for (int i = 0; i < lines; ++i) {
        std::string line = text + " " + std::to_string(i);
        m.records.emplace_back(line.begin(), line.end());
    }
    return m;
}

// The delimiter has to match orecdelim=0a in unpack(); change one and the other must follow.
std::string text_of(const PackMember& m) { return e2e::as_text(m.records, "\n"); }

PackOptions encrypted(int encryption = kEncryptAes)
{
    PackOptions o;
    o.encryption = encryption;
    o.password = kPassword;
    return o;
}

// Only builds the request; e2e::run or the zolt program carries it out. The comma before extra is
// already there, so extra starts with an option name, and further options inside it bring their
// own commas.
std::string unpack(const std::string& archivePath, const std::string& extra)
{
    return "deco,zoltf=" + archivePath + ",orecf=text,orecdelim=0a,show=error," + extra;
}

// Lists directories as well as files, relative to dir. The iteration order is unspecified, so the
// names are sorted to make two listings comparable with ==.
std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeOutput, SymbolicLinksInTheOutputDirectoryRefuseTheirMemberOnly)
{
    testutil::TempDir dir;
    const std::vector<PackMember> members = {text_member("KUNDEN.DAT", "customers"),
                                             text_member("BRIEF.TXT", "letter"),
                                             text_member("sub/evil.txt", "evil"), text_member("OK.TXT", "fine")};
    std::string archivePath = dir.file("a.zlt");
    e2e::pack(archivePath, {}, members);
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "elsewhere");
    testutil::write_text(dir.file("victim"), "victim");
    struct Link {
        const char* name;    // in the output directory
        const char* target;  // relative to it
    };
    // A relative target is resolved from the directory that holds the link, so \"../victim\" in
    // out means the victim file beside out. A link can be created without its target, which is how
    // the dangling one comes about.
    const Link links[] = {
        {"KUNDEN.DAT", "../victim"},         // a file outside
        {"BRIEF.TXT", "../created_outside"},  // dangling
        {"sub", "../elsewhere"},             // a directory outside
    };
    for (const Link& l : links)
        fs::create_symlink(l.target, dir.path() / "out" / l.name);

    e2e::RunResult r = e2e::run(unpack(archivePath, "zolto=[*],opath=" + dir.file("out")));
    // One code for the whole run, while each refused member gets its own warning 120 below. OK.TXT
    // comes last in the archive, so finding it written shows that the refusals before it did not
    // end the run.
    EXPECT_EQ(r.rc, output_error(121)) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("victim")), "victim");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(dir.file("created_outside")));
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
    EXPECT_EQ(testutil::read_text(dir.file("out/OK.TXT")), text_of(members[3]));
    for (const char* member : {"KUNDEN.DAT", "BRIEF.TXT", "sub/evil.txt"}) {
        std::string warning = "120: Symbolic link in the output path, output not written: " + dir.file("out") + "/" + member;
        EXPECT_NE(r.log.find(warning), std::string::npos) << member << "\n" << r.log;
        EXPECT_NE(r.log.find(std::string("Member: ") + member), std::string::npos) << member;
    }
}

TEST(SafeOutput, AFailedRunLeavesEarlierFilesAsTheyWere)
{
    testutil::TempDir dir;
    const std::vector<PackMember> members = {text_member("ONE.TXT", "one"), text_member("TWO.TXT", "two")};
    std::string archivePath = dir.file("secret.zlt");
    e2e::pack(archivePath, encrypted(), members);
    struct Case {
        const char* what;
        std::string output;      // zolto and options
        const char* earlier;     // file in the output directory before the run ("": none)
        const char* earlierText;
    };
    // The same wrong password meets each way of writing: a single file replaced, a single file
    // extended, and one file per member with and without something in its place. An empty earlier
    // name selects the fresh directory and, further down, the other expected message.
    const Case cases[] = {
        {"one file", "zolto=good.txt", "good.txt", "good\n"},
        {"one file appended", "zolto=good.txt,append", "good.txt", "good\n"},
        {"file per member", "zolto=[*]", "ONE.TXT", "good\n"},
        {"file per member, fresh directory", "zolto=[*]", "", ""},
    };
    for (const Case& c : cases) {
        testutil::TempDir out;
        if (*c.earlier)
            testutil::write_text(out.file(c.earlier), c.earlierText);
        std::vector<std::string> before = names_in(out.path());
        e2e::RunResult r = e2e::run(unpack(archivePath, c.output + ",opath=" + out.path().string() + ",pas=wrong"));
        EXPECT_EQ(r.rc, 29) << c.what << "\n" << r.log;
        // Comparing full listings catches leftovers of whatever name, also in subdirectories that
        // the run might have made.
        EXPECT_EQ(names_in(out.path()), before) << c.what;  // no 0-byte or temporary files
        if (*c.earlier) {
            EXPECT_EQ(testutil::read_text(out.file(c.earlier)), c.earlierText) << c.what;
            EXPECT_NE(r.log.find("124: Output not written, an earlier file of that name is unchanged: " +
                                 out.file(c.earlier)),
                      std::string::npos)
                << c.what << "\n" << r.log;
        } else {
            // Nothing stood there: the log does not speak of an earlier file.
            EXPECT_NE(r.log.find("126: Output not written: " + out.file("ONE.TXT")), std::string::npos)
                << c.what << "\n" << r.log;
            // The blank in front ties the match to a message number standing on its own, not to
            // the last digits of a longer one.
            EXPECT_EQ(r.log.find(" 124:"), std::string::npos) << c.what << "\n" << r.log;
        }
        // The right password replaces (or extends) the file.
        r = e2e::run(unpack(archivePath, c.output + ",opath=" + out.path().string() + ",pas=" + kPassword));
        // Runs in the same directory as the failed attempt, so that attempt must not have left
        // anything that blocks a later run.
        EXPECT_EQ(r.rc, 0) << c.what << "\n" << r.log;
    }
}

// A limit on the size of files the process writes: the system refuses a
// write past it as it refuses one on a full disk (EFBIG, with SIGXFSZ
// ignored, instead of ENOSPC).
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object should live only around the run it is
    // meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Has to come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // and only with the signal ignored does write() return EFBIG.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit limit = old_;
        // Only the soft limit changes. A process without privileges may raise it again up to the
        // hard limit, which the destructor relies on.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Comes after the limit is lifted, so the default action is never in force while the low
        // limit still is.
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(SafeOutput, AWriteTheSystemRefusesLeavesEarlierFilesAndNothingHalfWritten)
{
    testutil::TempDir dir;
    const std::vector<PackMember> members = {text_member("SMALL.TXT", "small"),
                                             text_member("BIG.TXT", "a line that fills the disk", 4000),
                                             text_member("AFTER.TXT", "after")};
    std::string archivePath = dir.file("big.zlt");
    e2e::pack(archivePath, {}, members);
    struct Case {
        const char* what;
        std::string output;
        const char* earlier;
    };
    const Case cases[] = {
        {"file per member", "zolto=[*]", "BIG.TXT"},
        {"one file", "zolto=one.txt", "one.txt"},
        {"one file appended", "zolto=one.txt,append", "one.txt"},
    };
    for (const Case& c : cases) {
        testutil::TempDir out;
        testutil::write_text(out.file(c.earlier), "earlier\n");
        e2e::RunResult r;
        {
            // SMALL.TXT takes 24 bytes (three lines of 8), far below the limit, while BIG.TXT
            // takes about 126 KB. In the single-file cases both go to one.txt, which passes the
            // limit as well. The inner block lifts the limit before the checks.
            FileSizeLimit full(16384);
            r = e2e::run(unpack(archivePath, c.output + ",opath=" + out.path().string()));
        }
        // The system's own error number travels inside the return code, marked as an output error.
        EXPECT_EQ(r.rc, output_error(zc::system_error(EFBIG))) << c.what << "\n" << r.log;
        EXPECT_EQ(testutil::read_text(out.file(c.earlier)), "earlier\n") << c.what;
        EXPECT_NE(r.log.find("124: Output not written, an earlier file of that name is unchanged: " + out.file(c.earlier)),
                  std::string::npos)
            << c.what << "\n" << r.log;
        for (const std::string& name : names_in(out.path()))
            EXPECT_NE(name.rfind(".zolt-", 0), 0u) << c.what << ": temporary file left";
    }
    // The member before the one that did not fit was written whole.
    testutil::TempDir out;
    {
        // Repeated in an empty directory, without an earlier BIG.TXT, so that the listing below
        // shows exactly what this run created.
        FileSizeLimit full(16384);
        e2e::run(unpack(archivePath, "zolto=[*],opath=" + out.path().string()));
    }
    EXPECT_EQ(testutil::read_text(out.file("SMALL.TXT")), text_of(members[0]));
    // Neither a partial BIG.TXT nor AFTER.TXT is there: unlike a refused symbolic link, a failed
    // write ends the run before the next member.
    EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"SMALL.TXT"});
}

TEST(SafeOutput, DecryptedOutputsArePrivateOthersFollowTheUmask)
{
    testutil::TempDir dir;
    const std::vector<PackMember> members = {text_member("M.TXT", "m")};
    e2e::pack(dir.file("plain.zlt"), {}, members);
    e2e::pack(dir.file("secret.zlt"), encrypted(), members);
    // Without security information the own cipher shows only in the data
    // segments, after the output is opened.
    e2e::pack(dir.file("own.zlt"), encrypted(kEncryptOwn), members);
    // Fixes the mask so the expected modes do not depend on the caller's environment: 0666 without
    // 022 leaves 0644. The mask belongs to the process and is put back at the end.
    mode_t old = ::umask(022);
    struct Case {
        const char* archive;
        std::string options;
        const char* output;
        mode_t mode;
    };
    const std::string password = std::string(",pas=") + kPassword;
    // The order matters for o/M.TXT, which three cases write in turn as 0600, 0644 and 0600. Each
    // run must set the mode by its own archive and not take over that of the file it replaces.
    const Case cases[] = {
        {"plain.zlt", "zolto=plain.txt", "o/plain.txt", 0644},
        {"secret.zlt", "zolto=secret.txt" + password, "o/secret.txt", 0600},
        {"secret.zlt", "zolto=[*]" + password, "o/M.TXT", 0600},
        {"plain.zlt", "zolto=[*]", "o/M.TXT", 0644},
        {"own.zlt", "zolto=own.txt" + password, "o/own.txt", 0600},
        {"own.zlt", "zolto=[*]" + password, "o/M.TXT", 0600},
    };
    for (const Case& c : cases) {
        e2e::RunResult r = e2e::run(unpack(dir.file(c.archive), c.options + ",opath=" + dir.file("o")));
        ASSERT_EQ(r.rc, 0) << c.options << "\n" << r.log;
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(c.output).c_str(), &st), 0) << c.output;
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so an
        // unexpected special bit fails too.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.options;
    }
    ::umask(old);
}

TEST(SafeOutput, MemberNamesUpToTheirLongestAreWritten)
{
    testutil::TempDir dir;
    // Common Linux file systems also stop at 255 bytes for one name, so a temporary name made by
    // adding to this one would not fit.
    const std::string longName(255, 'm');  // the most a member header holds
    const std::string nested = "d/" + std::string(240, 'n');
    const std::vector<PackMember> members = {text_member(longName, "long"), text_member(nested, "nested")};
    std::string archivePath = dir.file("names.zlt");
    e2e::pack(archivePath, {}, members);
    // The test creates neither \"all\" nor the \"d\" below it; the run has to make both.
    e2e::RunResult r = e2e::run(unpack(archivePath, "zolto=[*],opath=" + dir.file("all")));
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("all/" + longName)), text_of(members[0]));
    EXPECT_EQ(testutil::read_text(dir.file("all/" + nested)), text_of(members[1]));
}

// A chain of directories below the current one, deep enough that a name of
// 250 characters below it passes PATH_MAX while a short one still fits. The
// chain is entered and taken down again by relative names.
class DeepDirectory {
public:
    explicit DeepDirectory(const std::string& top)
    {
        EXPECT_NE(::getcwd(old_, sizeof old_), nullptr);
        EXPECT_EQ(::chdir(top.c_str()), 0);
        const std::string part(100, 'd');
        // Each level adds 101 characters with its slash. With a PATH_MAX of 4096 the loop ends at
        // a length from 3896 to 3996. A name of 250 then gives at least 4147, past the limit,
        // while S.TXT gives at most 4002 and fits.
        while (fs::current_path().string().size() < PATH_MAX - 200) {
            EXPECT_EQ(::mkdir(part.c_str(), 0700), 0);
            EXPECT_EQ(::chdir(part.c_str()), 0);
            ++depth_;
        }
    }
    ~DeepDirectory()
    {
        // Relies on the current directory still being the deepest one. Only the bare file name is
        // used, and the directory must be emptied because rmdir refuses one with entries.
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path().filename());
        // Steps up first and then removes the level just left; depth_ counts the levels made, so
        // top itself stays.
        for (; depth_ > 0; --depth_) {
            EXPECT_EQ(::chdir(".."), 0);
            EXPECT_EQ(::rmdir(std::string(100, 'd').c_str()), 0);
        }
        EXPECT_EQ(::chdir(old_), 0);
    }

private:
    // Absolute path of the directory to return to, taken before the first chdir.
    char old_[PATH_MAX] = {};
    int depth_ = 0;
};

TEST(SafeOutput, AFullNamePastPathMaxGivesAnErrorNamingTheMember)
{
    testutil::TempDir dir;
    const std::string longName(250, 'm');
    const std::vector<PackMember> members = {text_member(longName, "long"), text_member("S.TXT", "short")};
    std::string archivePath = dir.file("names.zlt");
    e2e::pack(archivePath, {}, members);
    // Declared after dir and so destroyed before it: the process has left the chain by the time
    // dir goes away.
    DeepDirectory deep(dir.path().string());
    // Without opath the outputs go to the current directory, the deep one.
    e2e::RunResult r = e2e::run(unpack(archivePath, "zolto=[*]"));
    EXPECT_EQ(r.rc, output_error(zc::system_error(ENAMETOOLONG))) << r.log;
    EXPECT_NE(r.log.find("125: Name too long for the file system, member not written: " + longName), std::string::npos)
        << r.log;
    EXPECT_EQ(r.log.find(" 104:"), std::string::npos) << r.log;
    // Read by its relative name from the deep directory. The member follows the one that failed,
    // so the run went on after the error.
    EXPECT_EQ(testutil::read_text("S.TXT"), text_of(members[1]));
    EXPECT_FALSE(fs::exists(longName));
}

TEST(SafeOutput, AnOutputDirectoryThatCannotBeWrittenGivesTheOutputError)
{
    testutil::TempDir dir;
    std::string archivePath = dir.file("a.zlt");
    e2e::pack(archivePath, {}, {text_member("A.TXT", "a")});
    // Permissions do not hold for root; a directory of the kernel's does.
    std::string opath = dir.file("readonly");
    if (::geteuid() == 0)
        opath = "/sys/kernel";
    else
        fs::create_directories(opath);
    // The kernel's directory may not be mounted, for example in a container; the test is then
    // skipped instead of failing.
    if (!fs::is_directory(opath))
        GTEST_SKIP() << "no directory that cannot be written";
    // Replaces the whole mode with read and search for the owner, so the directory can be entered
    // but no file created in it.
    if (::geteuid() != 0)
        fs::permissions(opath, fs::perms::owner_read | fs::perms::owner_exec);
    for (const char* output : {"zolto=[*]", "zolto=one.txt"}) {
        e2e::RunResult r = e2e::run(unpack(archivePath, std::string(output) + ",opath=" + opath));
        const auto rc = static_cast<std::uint32_t>(r.rc);
        // Which system error comes back depends on the user and the directory, so only the output
        // flag and the kind of code are checked, not one errno.
        EXPECT_EQ(rc & 0xF0000000u, zc::kFlagOutput) << output << "\n" << r.log;
        EXPECT_TRUE(zc::is_system_error(rc)) << output << "\n" << r.log;
        EXPECT_NE(r.log.find("zoltout=" + opath + "/"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find(" 104:"), std::string::npos) << r.log;
    }
    if (::geteuid() != 0)
        fs::permissions(opath, fs::perms::owner_all);
}

TEST(SafeOutput, NoReplaceKeepsExistingFilesAndWritesTheOthers)
{
    testutil::TempDir dir;
    const std::vector<PackMember> members = {text_member("A.TXT", "a"), text_member("B.TXT", "b")};
    std::string archivePath = dir.file("a.zlt");
    e2e::pack(archivePath, {}, members);
    fs::create_directories(dir.path() / "out");
    testutil::write_text(dir.file("out/A.TXT"), "mine");
    e2e::RunResult r = e2e::run(unpack(archivePath, "zolto=[*],noreplace,opath=" + dir.file("out")));
    // 123 is the code of the run, and message 122 names the file that was kept. B.TXT is still
    // written, so an existing file costs only its own member.
    EXPECT_EQ(r.rc, 123) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("out/A.TXT")), "mine");
    EXPECT_EQ(testutil::read_text(dir.file("out/B.TXT")), text_of(members[1]));
    EXPECT_NE(r.log.find("122: Output already exists and is not replaced: " + dir.file("out/A.TXT")), std::string::npos)
        << r.log;
    // One output for the archive: the archive is passed over.
    r = e2e::run(unpack(archivePath, "zolto=" + dir.file("out/A.TXT") + ",nore"));
    // The short form nore is expected to act like noreplace.
    EXPECT_EQ(r.rc, 123) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("out/A.TXT")), "mine");
    // Without it the file is replaced.
    r = e2e::run(unpack(archivePath, "zolto=[*],opath=" + dir.file("out")));
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("out/A.TXT")), text_of(members[0]));
}

// Runs a shell command line; its exit status.
int shell(const std::string& command)
{
    // The command stands in single quotes, so it must not contain one itself; callers put requests
    // in double quotes, which also keep [*] from being expanded. bash is named because PIPESTATUS
    // is not part of a plain sh. A shell ended by a signal gives -1.
    int status = std::system(("bash -c '" + command + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SafeOutput, StandardOutputIntoAPipeWhoseReaderCloses)
{
    testutil::TempDir dir;
    // More than 2 MB of text, far beyond what a pipe buffers by default on Linux, so zolt is still
    // writing when head closes its end after 100 bytes.
    PackMember big = text_member("BIG.TXT", "a line long enough to fill a pipe quickly, again and again", 40000);
    std::string archivePath = dir.file("big.zlt");
    e2e::pack(archivePath, {}, {big});
    const std::string zolt = std::string(ZOLT_TEST_BIN_DIR) + "/zolt";
    // An empty output name is expected to mean standard output, just like the device path.
    for (const char* output : {"zolto=/dev/stdout", "zolto="}) {
        std::string log = dir.file("log");
        // The status of zolt itself: 5 an output failed; 124 would be the timeout (a hang), 141 SIGPIPE.
        std::string command = "timeout 60 " + zolt + " \"" + unpack(archivePath, output) + "\" 2>" + log +
                              " | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}";
        EXPECT_EQ(shell(command), 5) << output << "\n" << testutil::read_text(log);  // an output failed
        EXPECT_NE(testutil::read_text(log).find("0xAF000020"), std::string::npos) << output << testutil::read_text(log);
        // A reader that takes everything gets everything.
        command = zolt + " \"" + unpack(archivePath, output) + "\" | cat >" + dir.file("all.txt");
        EXPECT_EQ(shell(command), 0) << output;
        EXPECT_EQ(testutil::read_text(dir.file("all.txt")), text_of(big)) << output;
    }
}

TEST(SafeOutput, ConcurrentRunsIntoOneFileAndOneDirectoryLeaveWholeFiles)
{
    testutil::TempDir dir;
    std::vector<PackMember> first, second;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        // The two archives share member names but differ in text and length. A mixture is
        // recognised, and so is a shorter file with the tail of a longer one behind it.
        first.push_back(text_member(name, std::string("first ") + name, 20000));
        second.push_back(text_member(name, std::string("second ") + name, 15000));
    }
    e2e::pack(dir.file("1.zlt"), {}, first);
    e2e::pack(dir.file("2.zlt"), {}, second);
    const std::string zolt = std::string(ZOLT_TEST_BIN_DIR) + "/zolt";
    // From the second round on the files already exist, so the runs then compete in replacing
    // them, not only in creating them.
    for (int round = 0; round < 3; ++round) {
        std::string both;
        for (const char* n : {"1", "2"}) {
            both += zolt + " \"" + unpack(dir.file(std::string(n) + ".zlt"), "zolto=" + dir.file("one.txt")) + "\" & ";
            both += zolt + " \"" + unpack(dir.file(std::string(n) + ".zlt"), "zolto=[*],opath=" + dir.file("d")) +
                    "\" & ";
        }
        // Four runs go on in the background at once, two into one.txt and two into d. The wait
        // lets all of them end before the files are read.
        ASSERT_EQ(shell(both + "wait"), 0);
        std::string one = testutil::read_text(dir.file("one.txt"));
        std::string all1, all2;
        for (std::size_t i = 0; i < first.size(); ++i) {
            all1 += text_of(first[i]);
            all2 += text_of(second[i]);
            std::string got = testutil::read_text(dir.file("d/" + first[i].name));
            // Either archive may win, and for each member separately, so d may hold files from
            // both.
            EXPECT_TRUE(got == text_of(first[i]) || got == text_of(second[i])) << first[i].name << " " << got.size();
        }
        // The single file must come from one archive as a whole, with all three members in order.
        EXPECT_TRUE(one == all1 || one == all2) << one.size();
        // The exact listing also shows that no run left a temporary file behind.
        EXPECT_EQ(names_in(dir.path() / "d"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    }
}

}  // namespace
