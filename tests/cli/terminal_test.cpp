// What zolt does on a terminal: the password prompt without echo (asked
// for with -p, and on its own when an archive needs a password and none was
// given), and the progress line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "cli_fixture.h"

namespace cli {
namespace {

// zolt on a pseudo-terminal as its standard input, output and error.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& args, const std::string& dir, bool progressAtOnce = false)
    {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            setenv("LANG", "C", 1);
            unsetenv("LC_ALL");
            if (progressAtOnce)
                setenv("ZOLT_PROGRESS_AFTER_MS", "0", 1);
            std::vector<char*> argv;
            std::string program = zolt_path();
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~TerminalRun()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads until the text has appeared (true) or the time is up.
    bool wait_for(const std::string& text, int seconds = 20)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !read_some(200))
                return seen_.find(text) != std::string::npos;
        }
        return true;
    }
    void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // Reads to the end and returns the exit status.
    int finish()
    {
        while (read_some(20000)) {
        }
        int st = 0;
        waitpid(pid_, &st, 0);
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string& seen() const { return seen_; }

private:
    // False at the end of the output (or after the timeout with nothing read).
    bool read_some(int timeoutMs)
    {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return timeoutMs < 1000;  // a short wait may come back empty
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string seen_;
};

class Terminal : public CliTest {};

TEST_F(Terminal, AsksForTheMissingPasswordWithoutEcho)
{
    struct Case {
        std::vector<std::string> options;
        std::string prompt;
    };
    const Case cases[] = {
        {{}, "Password for " + aes + ": "},  // asked because the archive needs one
        {{"-p"}, "Password: "},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = "out" + std::to_string(n++);
        std::vector<std::string> args = {"x", aes, "-d", dir, "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        TerminalRun run(args, work.path());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for(c.prompt)) << run.seen();
        run.type(std::string(kPassword) + "\n");
        EXPECT_EQ(run.finish(), 0) << run.seen();
        EXPECT_EQ(run.seen().find("s3cret"), std::string::npos) << "echoed: " << run.seen();
        EXPECT_EQ(testutil::read_text(path(dir + "/GAMMA.TXT")), as_text(members.gamma, "\r\n"));
    }
}

TEST_F(Terminal, WrongPasswordAtThePromptExitsWithFour)
{
    TerminalRun run({"t", aes}, work.path());
    ASSERT_TRUE(run.wait_for("Password for ")) << run.seen();
    run.type("wrong\n");
    EXPECT_EQ(run.finish(), 4) << run.seen();
    EXPECT_NE(run.seen().find("zolt: return code 29"), std::string::npos) << run.seen();
}

TEST_F(Terminal, PackingAsksForThePasswordTwice)
{
    // -p, or --encrypt without a password: typed twice, without echo; two
    // different ones write nothing.
    testutil::write_text(path("in.txt"), "packed\n");
    struct Case {
        std::vector<std::string> options;
        std::string second;
        int status;
    };
    const Case cases[] = {
        {{"-p"}, "pack-pw", 0},
        {{"--encrypt", "zolt"}, "pack-pw", 0},
        {{"-p"}, "other", 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string archive = "p" + std::to_string(n++) + ".zlt";
        std::vector<std::string> args = {"c", archive, "in.txt", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        TerminalRun run(args, work.path());
        ASSERT_TRUE(run.wait_for("Password: ")) << run.seen();
        run.type("pack-pw\n");
        ASSERT_TRUE(run.wait_for("Repeat the password: ")) << run.seen();
        run.type(c.second + "\n");
        EXPECT_EQ(run.finish(), c.status) << run.seen();
        EXPECT_EQ(run.seen().find("pack-pw"), std::string::npos) << "echoed: " << run.seen();
        if (c.status != 0) {
            EXPECT_NE(run.seen().find("the passwords differ"), std::string::npos) << run.seen();
            EXPECT_FALSE(std::filesystem::exists(path(archive)));
            continue;
        }
        testutil::write_text(path("pw"), "pack-pw\n");
        Result x = zolt({"x", archive, "-d", "out" + archive, "-q", "--password-file", "pw"}, work.path());
        EXPECT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(testutil::read_text(path("out" + archive + "/in.txt")), "packed\n");
    }
}

TEST_F(Terminal, NoPromptForAnArchiveWithoutEncryption)
{
    TerminalRun run({"x", plain, "-d", "out", "-q"}, work.path());
    EXPECT_EQ(run.finish(), 0) << run.seen();
    EXPECT_EQ(run.seen().find("Password"), std::string::npos) << run.seen();
}

TEST_F(Terminal, ProgressLineOnlyOnATerminal)
{
    const std::string& archive = plain;
    // Shown at once (in place of after a second) to see the line on a short run.
    TerminalRun run({"t", archive}, work.path(), true);
    ASSERT_EQ(run.finish(), 0) << run.seen();
    EXPECT_NE(run.seen().find("MB/s"), std::string::npos) << run.seen();
    EXPECT_NE(run.seen().find("% "), std::string::npos) << run.seen();
    EXPECT_NE(run.seen().find(" left"), std::string::npos) << run.seen();
    EXPECT_NE(run.seen().rfind("\r\x1b[K"), std::string::npos);  // wiped at the end
    // -q on x, or standard error not a terminal: no progress line.
    TerminalRun quiet({"x", "-q", archive, "-d", "out"}, work.path(), true);
    ASSERT_EQ(quiet.finish(), 0) << quiet.seen();
    EXPECT_EQ(quiet.seen().find("MB/s"), std::string::npos);
    Result r = shell("ZOLT_PROGRESS_AFTER_MS=0 \"$ZOLT\" t -q " + quote(archive) + " 2>&1 | cat", work.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("MB/s"), std::string::npos);
}

}  // namespace
}  // namespace cli
