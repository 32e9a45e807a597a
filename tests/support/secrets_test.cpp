// Secrets in memory: the process stays out of core dumps while any holder
// keeps one, and gets its earlier state back after the last.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <array>
#include <cstdint>

#include "support/secrets.h"

namespace {

int dumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0); }

TEST(Secrets, NotDumpableUntilTheLastHolderLetsGo)
{
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    bool first = false, second = false;
    secret_hold(first);
    EXPECT_TRUE(first);
    EXPECT_EQ(dumpable(), 0);
    secret_hold(first);  // the same holder again changes nothing
    secret_hold(second);
    secret_release(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(dumpable(), 0);  // the second holder still has its secret
    secret_release(first);     // letting go twice changes nothing
    EXPECT_EQ(dumpable(), 0);
    secret_release(second);
    EXPECT_EQ(dumpable(), 1);
}

TEST(Secrets, WipeClearsEveryByte)
{
    std::array<std::uint8_t, 67> secret;
    secret.fill(0xA5);
    secure_wipe(secret.data(), secret.size());
    for (std::uint8_t b : secret)
        EXPECT_EQ(b, 0);
    secure_wipe(nullptr, 0);  // nothing to wipe is fine
}

}  // namespace
