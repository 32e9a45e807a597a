// Requests run through the command-line program: the defaults listing, the
// masked echo and parse errors with their numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// Runs the built zolt program through a shell and checks its exit status together with what it
// prints. Each test hands request strings to run_zolt, which returns the captured Output. The
// checks look for fragments of the text instead of comparing it whole, so surrounding lines may
// vary. The tests share no state.
struct Output {
    int status;
    std::string text;
};

// Runs zolt with one request (passed in single quotes); standard error is
// the log.
Output run_zolt(const std::string& request)
{
    // The single quotes keep the shell from interpreting the parentheses in a request, so a
    // request must not contain a single quote itself. Folding standard error into the pipe puts
    // log lines into text as well.
    const std::string cmd = std::string(ZOLT_TEST_BIN_DIR) + "/zolt '" + request + "' 2>&1";
    Output out{-1, {}};
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.text.append(buf.data(), n);
    const int st = pclose(p);
    // Anything but a normal exit gives -1, which matches none of the expected statuses.
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(ZoltRequests, ListPrintsTheShippedDefinitions)
{
    const Output out = run_zolt("list");
    EXPECT_EQ(out.status, 0) << out.text;
    for (const char* line : {"Default Code Table ascii_ebcic:\n", "Default Code Table ebcic_ ascii:\n",
                             "      c0:7b c1:41 c2:42", "attributes=all\n", "mode=ADC\n", "outrecformat=text\n",
                             "show=all\n", "decompress\n", "padchar=20\n", "outrecdelim=0d0a\n"})
        EXPECT_NE(out.text.find(line), std::string::npos) << line << "\n" << out.text;
}

TEST(ZoltRequests, ParseErrorsEndWithTheirNumber)
{
    struct Case { const char* request; const char* tag; };
    // The tags have two blanks before the number because it is printed four characters wide.
    const Case cases[] = {
        {"deco,zoltf=a,bogus=1", "*ERROR*  81: "},
        {"deco,recsize=79", "*ERROR*  90: "},
        {"deco,blocksize=65533", "*ERROR*  82: "},
        {"deco,pas=0123456789012345678901234567890123456789012345678901234567890123456789", "*ERROR*  89: "},
        {"deco,mode=cx8,pas=x", "*ERROR*  22: "},
    };
    for (const Case& c : cases) {
        const Output out = run_zolt(c.request);
        EXPECT_EQ(out.status, 1) << c.request;
        EXPECT_NE(out.text.find(c.tag), std::string::npos) << c.request << "\n" << out.text;
    }
    // The exit status is 1 for these errors, so the particular number shows only in the text.
    EXPECT_NE(run_zolt("deco,recsize=79").text.find("zolt: return code 90"), std::string::npos);
}

TEST(ZoltRequests, DefaultsCheckReturnsItsResult)
{
    // The two requests differ only in recsize: a fixed record format without it is refused with
    // 35.
    EXPECT_EQ(run_zolt("defaults=(recformat=fix,recsize=80)").status, 0);
    const Output out = run_zolt("defaults=(recformat=fix)");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("zolt: return code 35"), std::string::npos) << out.text;
}

TEST(ZoltRequests, EchoMasksThePassword)
{
    const Output out = run_zolt("deco,zoltf=nosuch.zlt,pas=Geheim42,orecf=text");
    EXPECT_NE(out.text.find("Parameter:deco zoltf=nosuch.zlt pas=* orecf=text\n"), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("Geheim42"), std::string::npos) << out.text;
}

}  // namespace
