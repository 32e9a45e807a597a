// The shipped definitions file loads and carries the documented defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/ebcdic.h"
#include "support/startup.h"

namespace {

std::int32_t field(const std::uint8_t* r, int offset)
{
    return static_cast<std::int32_t>(r[offset] | (r[offset + 1] << 8) | (r[offset + 2] << 16) |
                                     (static_cast<std::uint32_t>(r[offset + 3]) << 24));
}

TEST(ShippedDefinitions, LoadAndHoldTheDefaults)
{
    std::string path = std::string(ZOLT_TEST_BIN_DIR) + "/zoltdef.dat";
    ASSERT_EQ(definitions_load(path.c_str()), 0);
    const std::uint8_t* r = definitions_record();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(field(r, 36), 3);   // method ADC
    EXPECT_EQ(field(r, 432), 3);  // output record format text
    EXPECT_EQ(field(r, 52), 1);   // show all
    EXPECT_EQ(field(r, 40), 0);   // decompress
    EXPECT_EQ(std::memcmp(r + 2544, builtin_ebcdic_to_ascii(), 256), 0);
    EXPECT_EQ(std::memcmp(r + 2800, builtin_ascii_to_ebcdic(), 256), 0);
}

}  // namespace
