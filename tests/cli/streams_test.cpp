// Standard streams and the output layer under zolt x: the archive from the
// standard input (-), the records to the standard output (-o -), a reader
// that stops early, and -n (never replace an existing file).
#include <filesystem>

#include "cli_fixture.h"

namespace cli {
namespace {

class Streams : public CliTest {};

TEST_F(Streams, ArchiveFromStandardInput)
{
    Result x = shell("cat " + quote(plain) + " | \"$ZOLT\" x - -d out -f text -q", work.path());
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(testutil::read_text(path("out/GAMMA.TXT")), as_text(members.gamma, "\n"));
    Result l = shell("\"$ZOLT\" l --json - < " + quote(plain), work.path());
    ASSERT_EQ(l.status, 0) << l.err;
    std::vector<JsonObject> rows;
    ASSERT_TRUE(parse_json_list(l.out, rows)) << l.out;
    EXPECT_EQ(rows.size(), 3u);
    Result t = shell("\"$ZOLT\" t - < " + quote(plain), work.path());
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("OK      GAMMA.TXT"), std::string::npos) << t.out;
}

TEST_F(Streams, RecordsToStandardOutput)
{
    Result r = shell("\"$ZOLT\" x " + quote(plain) + " -o - -f text -q", work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string all = as_text(members.alpha, "\n") + as_text(members.beta, "\n") + as_text(members.gamma, "\n");
    EXPECT_EQ(r.out.size(), all.size());
    EXPECT_EQ(r.out.substr(0, as_text(members.alpha, "\n").size()), as_text(members.alpha, "\n"));
    EXPECT_FALSE(std::filesystem::exists(path("-")));
}

TEST_F(Streams, ReaderThatStopsEarlyEndsTheRun)
{
    // head closes the pipe after 100 bytes; zolt must not wait for ever.
    Result r = shell("timeout 60 sh -c '\"$ZOLT\" x " + plain + " -o - -q | head -c 100'; echo \" status=$?\"",
                     work.path());
    EXPECT_EQ(r.out.size(), 100u + std::string(" status=0\n").size()) << r.out;
    EXPECT_NE(r.out.find(" status=0"), std::string::npos) << r.out;  // 124 would be the timeout
}

TEST_F(Streams, NoReplaceSkipsExistingFiles)
{
    std::filesystem::create_directories(path("out/DIR"));
    testutil::write_text(path("out/GAMMA.TXT"), "kept\n");
    Result r = zolt({"x", plain, "-d", "out", "-n", "-f", "text"}, work.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::read_text(path("out/GAMMA.TXT")), "kept\n");
    EXPECT_EQ(testutil::read_text(path("out/DIR/ALPHA.TXT")), as_text(members.alpha, "\n"));
    EXPECT_NE(r.err.find("*WARN*"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cli
