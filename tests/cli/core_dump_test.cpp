// While zolt holds a password (being read, or kept for the runs) the process
// is not dumpable: no core dump and no other process of the user can read it.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli_fixture.h"

namespace cli {
namespace {

class CoreDump : public CliTest {};

constexpr uid_t kNobody = 65534;

// zolt started under a user id other than root, so that its dumpable state
// shows from outside: the files in /proc/PID belong to root while the
// process is not dumpable, to its own user otherwise.
class UnprivilegedRun {
public:
    UnprivilegedRun(const std::vector<std::string>& args, const std::string& dir)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                _exit(126);
            if (::chdir(dir.c_str()) != 0)
                _exit(126);
            std::string program = zolt_path();
            std::vector<std::string> copies = args;
            std::vector<char*> argv = {program.data()};
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~UnprivilegedRun()
    {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits up to a few seconds for the process to become not dumpable.
    bool becomes_not_dumpable() const
    {
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        for (int i = 0; i < 250; ++i) {
            struct stat st {};
            if (::stat(status.c_str(), &st) == 0 && st.st_uid == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Opens a FIFO for writing: returns once the reader has opened it.
int writer_of(const std::string& fifo) { return ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); }

TEST_F(CoreDump, NotDumpableWhileAPasswordIsHeld)
{
    // Everything the other user reads and writes.
    std::filesystem::permissions(work.path(), std::filesystem::perms::all);
    testutil::write_text(path("pw"), "Geheim-42\n");
    std::filesystem::permissions(path("pw"), std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    ASSERT_EQ(::mkfifo(path("archive.zlt").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(path("typed.pw").c_str(), 0666), 0);
    ::chmod(path("archive.zlt").c_str(), 0666);
    ::chmod(path("typed.pw").c_str(), 0666);

    // The password is kept while the archive is opened (which waits here
    // for a writer of the FIFO), for each command.
    const std::vector<std::vector<std::string>> commands = {
        {"t", "archive.zlt", "--password-file", "pw"},
        {"x", "archive.zlt", "-o", "out.txt", "--password-file", "pw"},
    };
    for (const auto& args : commands) {
        UnprivilegedRun run(args, work.path().string());
        int archive = writer_of(path("archive.zlt"));
        ASSERT_GE(archive, 0);
        EXPECT_TRUE(run.becomes_not_dumpable()) << args[0];
        ::close(archive);  // an empty archive: the run ends
        EXPECT_EQ(run.wait(), 3) << args[0];
    }

    // Half a password read from the FIFO is a secret too.
    UnprivilegedRun run({"t", "archive.zlt", "--password-file", "typed.pw"}, work.path().string());
    int typed = writer_of(path("typed.pw"));
    ASSERT_GE(typed, 0);
    ASSERT_EQ(::write(typed, "Geh", 3), 3);
    EXPECT_TRUE(run.becomes_not_dumpable());
    ASSERT_EQ(::write(typed, "eim-42\n", 7), 7);
    ::close(typed);
    int archive = writer_of(path("archive.zlt"));
    ASSERT_GE(archive, 0);
    ::close(archive);
    EXPECT_EQ(run.wait(), 3);
}

}  // namespace
}  // namespace cli
