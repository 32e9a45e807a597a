// The command-line program: usage, version and start-up status, log target
// and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "test_util.h"

namespace {

struct Output {
    int status;
    std::string text;
};

Output run_zolt(const std::string& args)
{
    // The shell parses this line, so callers must quote arguments themselves. Error output is
    // merged in, and text holds both streams.
    std::string cmd = std::string(ZOLT_TEST_BIN_DIR) + "/zolt " + args + " 2>&1";
    Output out{-1, {}};
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.text.append(buf.data(), n);
    // The pipe is read to its end first; closing it early could kill the program with SIGPIPE and
    // change its status.
    int st = pclose(p);
    // A program ended by a signal gives -1, which matches none of the expected codes.
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(ZoltCli, UsageErrorsExitWithTwo)
{
    EXPECT_EQ(run_zolt("").status, 2);
    EXPECT_EQ(run_zolt("--nosuchoption x").status, 2);
    Output help = run_zolt("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("--log"), std::string::npos);
}

TEST(ZoltCli, VersionShowsStartupFiles)
{
    Output v = run_zolt("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.text.find("zolt 4."), std::string::npos);
    EXPECT_NE(v.text.find("zoltmsg.dat (loaded)"), std::string::npos) << v.text;
}

TEST(ZoltCli, FailedRunReportsReturnCode)
{
    testutil::TempDir dir;
    std::string log = dir.file("run.log");
    testutil::write_text(log, "kept\n");
    Output r = run_zolt("--log " + log + " 'deco,zoltf=,nosuchkeyword'");
    // The options are accepted here and the run itself fails, hence 1 and not the 2 of a usage
    // error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("zolt: return code "), std::string::npos) << r.text;
    std::string logText = testutil::read_text(log);
    // rfind from position 0 can match only at the very start of the log.
    EXPECT_EQ(logText.rfind("kept\n", 0), 0u);   // appended, not replaced
    EXPECT_NE(logText.find("*ERROR*"), std::string::npos);
}

}  // namespace
