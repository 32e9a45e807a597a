// The key-management exit: key from the example exit library, its failures
// and the run codes 40, 41, 43 and 348.
#include <gtest/gtest.h>

#include "e2e_util.h"

namespace {

using namespace archive;

class KeyExit : public ::testing::Test {
protected:
    // Every test starts from an archive encrypted with a password that stands in no request: the
    // exit has to supply it from right.key, while wrong.key holds a different one.
    void SetUp() override
    {
        PackMember m;
        m.name = "KEYED";
        m.recordFormat = 3;
        m.records = sample::text_lines(40, false);
        expected = e2e::as_text(m.records);
        PackOptions o;
        o.encryption = kEncryptAes;
        o.password = "from-the-exit";
        archivePath = dir.file("k.zlt");
        e2e::pack(archivePath, o, {m});
        testutil::write_text(dir.file("right.key"), "from-the-exit");
        testutil::write_text(dir.file("wrong.key"), "wrong-key");
    }
    e2e::RunResult unpack(const std::string& more)
    {
        return e2e::run("deco,zoltf=" + archivePath + ",zolto=" + dir.file("k.txt") + more);
    }
    testutil::TempDir dir;
    std::string archivePath, expected;
};

TEST_F(KeyExit, KeyFromTheExit)
{
    e2e::RunResult r = unpack(",kmparm=keyfile=" + dir.file("right.key") + ";msg=key handed over");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(testutil::read_text(dir.file("k.txt")), expected);
    EXPECT_NE(r.log.find("key handed over"), std::string::npos);
    EXPECT_EQ(r.log.find("from-the-exit"), std::string::npos);  // the key never reaches the log
}

TEST_F(KeyExit, FailuresAndTheirCodes)
{
    e2e::RunResult failed = unpack(",kmparm=fail=-2");
    EXPECT_EQ(failed.rc, 43);
    // 0xFFFFFFFE is -2 as a 32-bit number. The exit's own code shows in the log, while the run
    // returns 43.
    EXPECT_NE(failed.log.find("*ERROR* ZOLTKMEXIT -2 (0xFFFFFFFE)"), std::string::npos) << failed.log;
    // The exit itself succeeds here, but the key it hands over does not fit, so the run ends with
    // 29, the code of a wrong password, and not with 43.
    EXPECT_EQ(unpack(",kmparm=keyfile=" + dir.file("wrong.key")).rc, 29);
    EXPECT_EQ(unpack(",kmlib=" + dir.file("missing.so")).rc, 40);
    EXPECT_EQ(unpack(",kmexit=no_such_procedure").rc, 41);
    // A password and an exit parameter exclude each other in one request, so the run fails
    // although either source is accepted alone.
    e2e::RunResult both = unpack(",pas=x,kmparm=keyfile=y");
    EXPECT_EQ(both.rc, 348);
    EXPECT_NE(both.log.find("Password + KmExit"), std::string::npos);
}

TEST_F(KeyExit, LongMessagePrintedInFull)
{
    std::string message(128, 'm');
    e2e::RunResult r = unpack(",kmparm=keyfile=" + dir.file("right.key") + ";msg=" + message);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.log.find(message), std::string::npos);
}

}  // namespace
