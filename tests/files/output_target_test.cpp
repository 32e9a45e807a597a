// Placement of output files: confinement without symbolic links, the
// temporary file and its rename, modes, append cut-back, noreplace, devices.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "files/basic_io.h"
#include "files/output_target.h"
#include "files_test_util.h"
#include "support/platform.h"

using namespace files_test;
namespace fs = std::filesystem;
using output_target::Placement;
using output_target::Target;

namespace {

// Placement of a name below base, the rest taken as coming from an archive.
struct Confined {
    // The whole path, base included; placement.baseLength says where the base ends in it.
    std::string path;
    Placement placement;
};
// The base length stops before the slash that joins the two parts. With base "out" and rest
// "a/b/c.txt" the part behind the base is "/a/b/c.txt". Nothing is created here; each test
// prepares the directories it needs.
Confined below(const TempDir& dir, const std::string& base, const std::string& rest)
{
    Confined c{dir.file(base) + "/" + rest, {}};
    c.placement.baseLength = dir.file(base).size();
    return c;
}

// A short write fails as well, since the full count is compared. A failed ASSERT leaves put and
// not the test that called it.
void put(const Target& t, const std::string& text)
{
    ASSERT_EQ(::write(t.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Counts the names directly in the directory, without those in subdirectories. The tests use it to
// notice a temporary file that was left behind.
std::size_t entries(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The mask takes away the file type and keeps the permission bits together with setuid, setgid and
// sticky.
mode_t mode_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(OutputTarget, SymbolicLinksInTheWayOfANameFromAnArchiveAreRefused)
{
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "elsewhere");
    write_file(dir.file("victim"), bytes("victim"));
    fs::create_symlink(dir.file("victim"), dir.path() / "out/to_victim");
    // The target does not exist. Creating a file through this link would make created_outside
    // appear, which is checked after the loop.
    fs::create_symlink(dir.file("created_outside"), dir.path() / "out/dangling");
    fs::create_symlink(dir.file("elsewhere"), dir.path() / "out/sub");
    fs::create_directories(dir.path() / "out/real");
    fs::create_symlink(dir.file("elsewhere"), dir.path() / "out/real/deeper");
    struct Case {
        const char* rest;
        bool append;
    };
    const Case cases[] = {
        {"to_victim", false}, {"to_victim", true},  {"dangling", false},
        {"sub/evil.txt", false}, {"sub/new/evil.txt", false}, {"real/deeper/evil.txt", false},
    };
    // With openat2 where the kernel has it, and by components without.
    for (bool openat2 : {true, false}) {
        // The call returns the setting it replaces, and this is put back after the cases so that
        // later tests are not affected.
        bool before = platform::use_openat2(openat2);
        for (const Case& c : cases) {
            Confined where = below(dir, "out", c.rest);
            where.placement.append = c.append;
            Target t;
            EXPECT_EQ(output_target::open(where.path.c_str(), where.placement, t), ELOOP) << c.rest << openat2;
            // A refused open must hand out no descriptors, because neither commit nor discard
            // follows for this Target.
            EXPECT_EQ(t.fd, -1);
            EXPECT_EQ(t.dirFd, -1);
        }
        platform::use_openat2(before);
    }
    EXPECT_EQ(read_file(dir.file("victim")), bytes("victim"));
    EXPECT_FALSE(fs::exists(dir.file("created_outside")));
    // This also covers sub/new/evil.txt: the directory new must not have been created behind the
    // link before the refusal.
    EXPECT_EQ(entries(dir.path() / "elsewhere"), 0u);
    // The same link named by the user is the user's choice: written through.
    Target t;
    ASSERT_EQ(output_target::open((dir.path() / "out/to_victim").c_str(), Placement{}, t), 0);
    put(t, "through the link");
    ASSERT_EQ(output_target::commit(t), 0);
    EXPECT_EQ(read_file(dir.file("victim")), bytes("through the link"));
    // A rename onto the name would have put a regular file in place of the link and left the
    // victim unchanged.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out/to_victim"));
}

// The base may be a link and is followed, while the test above shows that a link further down is
// refused. The files therefore arrive in real_out.
TEST(OutputTarget, DirectoriesBelowTheBaseAreCreatedAndTheBaseMayBeALink)
{
    TempDir dir;
    fs::create_directories(dir.path() / "real_out");
    fs::create_symlink(dir.file("real_out"), dir.path() / "out");
    for (bool openat2 : {true, false}) {
        bool before = platform::use_openat2(openat2);
        // The first round has to create a and b, while the second finds a already there and adds
        // c. So both a missing and an existing parent directory are met.
        std::string sub = openat2 ? "a/b" : "a/c";
        Confined where = below(dir, "out", sub + "/c.txt");
        Target t;
        ASSERT_EQ(output_target::open(where.path.c_str(), where.placement, t), 0);
        put(t, "member");
        ASSERT_EQ(output_target::commit(t), 0);
        EXPECT_EQ(read_file(dir.file("real_out/" + sub + "/c.txt")), bytes("member"));
        EXPECT_EQ(entries(dir.path() / "real_out" / sub), 1u);  // no temporary file left
        platform::use_openat2(before);
    }
}

TEST(OutputTarget, AnEarlierFileStaysUntilTheOutputIsCompleteAndAfterAFailure)
{
    TempDir dir;
    std::string path = dir.file("good.txt");
    write_file(path, bytes("good"));
    Target t;
    ASSERT_EQ(output_target::open(path.c_str(), Placement{}, t), 0);
    put(t, "half");
    // What was written so far is not visible under the final name; a reader still gets the whole
    // earlier file.
    EXPECT_EQ(read_file(path), bytes("good"));
    EXPECT_EQ(entries(dir.path()), 2u);  // the temporary file beside it
    output_target::discard(t);
    EXPECT_EQ(read_file(path), bytes("good"));
    EXPECT_EQ(entries(dir.path()), 1u);
    // The same Target is used again, so discard has to leave it fit for another open.
    ASSERT_EQ(output_target::open(path.c_str(), Placement{}, t), 0);
    put(t, "new");
    ASSERT_EQ(output_target::commit(t), 0);
    EXPECT_EQ(read_file(path), bytes("new"));
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Each open has a temporary file of its own, so alternating writes do not mix. The name shows the
// output of whoever committed last, here b.
TEST(OutputTarget, TwoWritersOfOneNameLeaveOneWholeFile)
{
    TempDir dir;
    std::string path = dir.file("shared.txt");
    Target a, b;
    ASSERT_EQ(output_target::open(path.c_str(), Placement{}, a), 0);
    ASSERT_EQ(output_target::open(path.c_str(), Placement{}, b), 0);
    put(a, "AAAA");
    put(b, "BBBBBBBB");
    put(a, "aaaa");
    ASSERT_EQ(output_target::commit(a), 0);
    EXPECT_EQ(read_file(path), bytes("AAAAaaaa"));
    // Written after a has taken the name: b goes on in its own file, and a's content stays visible
    // until b commits.
    put(b, "bbbbbbbb");
    ASSERT_EQ(output_target::commit(b), 0);
    EXPECT_EQ(read_file(path), bytes("BBBBBBBBbbbbbbbb"));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputTarget, ModeOfPrivateAndOfOtherOutputs)
{
    TempDir dir;
    // With this mask the usual 0666 becomes 0640, while the private output gets 0600. The umask
    // belongs to the whole process, so the old one is restored at the end.
    mode_t old = ::umask(027);
    struct Case {
        bool privateMode;
        mode_t expected;
    };
    for (const Case& c : {Case{true, 0600}, Case{false, 0640}}) {
        std::string path = dir.file(c.privateMode ? "private" : "umask");
        Placement p;
        p.privateMode = c.privateMode;
        Target t;
        ASSERT_EQ(output_target::open(path.c_str(), p, t), 0);
        struct stat st {};
        ASSERT_EQ(::fstat(t.fd, &st), 0);
        // Both cases are at 0600 here, so the wider 0640 is granted only by the commit, when the
        // content is complete.
        EXPECT_EQ(st.st_mode & 07777, 0600u);  // while it is written
        ASSERT_EQ(output_target::commit(t), 0);
        EXPECT_EQ(mode_of(path), c.expected) << path;
    }
    ::umask(old);
}

// Appending works on the file itself, so a discard has to undo it: the 7 bytes of "partial" go and
// the 4 bytes of "old\n" remain.
TEST(OutputTarget, AppendIsCutBackToTheOldLengthOnFailure)
{
    TempDir dir;
    std::string path = dir.file("log.txt");
    write_file(path, bytes("old\n"));
    Placement p;
    p.append = true;
    Target t;
    ASSERT_EQ(output_target::open(path.c_str(), p, t), 0);
    // The end at 4 shows that open neither cut the file nor added to it. The seek also puts the
    // next write behind the old text.
    ASSERT_EQ(::lseek(t.fd, 0, SEEK_END), 4);
    put(t, "partial");
    output_target::discard(t);
    EXPECT_EQ(read_file(path), bytes("old\n"));
    ASSERT_EQ(output_target::open(path.c_str(), p, t), 0);
    ::lseek(t.fd, 0, SEEK_END);
    put(t, "more\n");
    ASSERT_EQ(output_target::commit(t), 0);
    EXPECT_EQ(read_file(path), bytes("old\nmore\n"));
}

// The name is checked at two moments: open refuses a file that is already there, and commit
// refuses one that appeared while the output was being written.
TEST(OutputTarget, NoReplaceKeepsAnExistingFileAlsoWhenItAppearsMeanwhile)
{
    TempDir dir;
    std::string path = dir.file("kept.txt");
    write_file(path, bytes("kept"));
    Placement p;
    p.noReplace = true;
    Target t;
    EXPECT_EQ(output_target::open(path.c_str(), p, t), EEXIST);
    std::string late = dir.file("late.txt");
    ASSERT_EQ(output_target::open(late.c_str(), p, t), 0);
    put(t, "ours");
    write_file(late, bytes("theirs"));  // another run was quicker
    EXPECT_EQ(output_target::commit(t), EEXIST);
    EXPECT_EQ(read_file(late), bytes("theirs"));
    EXPECT_EQ(read_file(path), bytes("kept"));
    // These are kept.txt and late.txt, so the refused commit has removed its temporary file too.
    EXPECT_EQ(entries(dir.path()), 2u);
    p.append = true;  // appending replaces nothing
    ASSERT_EQ(output_target::open(path.c_str(), p, t), 0);
    output_target::discard(t);
}

TEST(OutputTarget, DevicesAndFifosAreWrittenDirectlyAndWriteOnly)
{
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader comes first so that the writing side finds one. O_NONBLOCK is needed because
    // opening a FIFO for reading otherwise waits for a writer.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {std::string("/dev/null"), fifo}) {
        Target t;
        ASSERT_EQ(output_target::open(path.c_str(), Placement{}, t), 0) << path;
        EXPECT_EQ(t.kind, output_target::Kind::Direct);
        EXPECT_EQ(::fcntl(t.fd, F_GETFL) & O_ACCMODE, O_WRONLY) << path;
        put(t, "x");
        EXPECT_EQ(output_target::commit(t), 0);
    }
    char got = 0;
    // The byte arrives at the reader, so the output went into the FIFO and did not take its place.
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'x');
    ::close(reader);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputTarget, AFifoOrSocketBelowTheBaseIsReplacedNotOpened)
{
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    ASSERT_EQ(::mkfifo(dir.file("out/fifo").c_str(), 0600), 0);  // no reader: opening it would wait
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.file("out/socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::alarm(20);  // a run held by the FIFO ends the test program
    for (const char* name : {"fifo", "socket"}) {
        // A FIFO or socket has no content to add to, so with append too the kind is Replace and
        // the new file holds just "member".
        for (bool append : {false, true}) {
            Confined where = below(dir, "out", name);
            where.placement.append = append;
            Target t;
            ASSERT_EQ(output_target::open(where.path.c_str(), where.placement, t), 0) << name << append;
            EXPECT_EQ(t.kind, output_target::Kind::Replace) << name << append;
            put(t, "member");
            ASSERT_EQ(output_target::commit(t), 0);
            EXPECT_TRUE(fs::is_regular_file(where.path)) << name;
            EXPECT_EQ(read_file(where.path), bytes("member")) << name;
            fs::remove(where.path);
            // The commit turned the name into a regular file, so the special file is made again
            // for the round with append.
            if (std::string(name) == "fifo")
                ASSERT_EQ(::mkfifo(where.path.c_str(), 0600), 0);
            else
                ASSERT_EQ(::mknod(where.path.c_str(), S_IFSOCK | 0600, 0), 0);
        }
    }
    ::alarm(0);
    ::close(sock);
}

// The limit of 255 bytes holds for each part of the path: 200 and 255 joined by a slash pass,
// while 256 fails as a file name and as a directory name. A final name of full length must work
// too, although a temporary name is needed beside it.
TEST(OutputTarget, NamesUpToTheFileSystemLimit)
{
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    struct Case {
        std::string rest;
        int expected;
    };
    const Case cases[] = {
        {std::string(250, 'a'), 0},
        {std::string(255, 'b'), 0},
        {std::string(200, 'd') + "/" + std::string(255, 'e'), 0},
        {std::string(256, 'c'), ENAMETOOLONG},
        {std::string(256, 'f') + "/x", ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        Confined where = below(dir, "out", c.rest);
        Target t;
        ASSERT_EQ(output_target::open(where.path.c_str(), where.placement, t), c.expected) << c.rest.size();
        if (c.expected == 0) {
            // Nothing was written, and the commit still creates the file, empty.
            EXPECT_EQ(output_target::commit(t), 0);
            EXPECT_TRUE(fs::exists(where.path));
        }
    }
}

TEST(OutputTarget, WriteObjectDeletedWhileOpenLeavesNothing)
{
    TempDir dir;
    std::string path = dir.file("f");
    write_file(path, bytes("earlier"));
    std::int32_t status = 0;
    TBasicIo* io = basic_io_create(basic_io::kKindWrite, status);
    ASSERT_EQ(basic_io_create_file(io, path.c_str(), basic_io::kCreateExists), 0);
    std::uint32_t count = 0;
    ASSERT_EQ(basic_io_write(io, "new", 3, &count), 0);
    // No close comes before the delete, so the output counts as abandoned: the three new bytes are
    // dropped and the earlier file stays.
    basic_io_delete(io);
    EXPECT_EQ(read_file(path), bytes("earlier"));
    EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
