// The shipped definitions file loads and carries the documented defaults,
// each in the member of DefinitionsRecord that data/zoltdef.txt names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "params/definitions_record.h"
#include "support/ebcdic.h"
#include "support/startup.h"

namespace {

TEST(ShippedDefinitions, LoadAndHoldTheDefaults)
{
    std::string path = std::string(ZOLT_TEST_BIN_DIR) + "/zoltdef.dat";
    ASSERT_EQ(definitions_load(path.c_str()), 0);
    ASSERT_NE(definitions_record(), nullptr);
    DefinitionsRecord d{};
    std::memcpy(&d, definitions_record(), sizeof d);
    EXPECT_EQ(d.compMethod, 3);    // method ADC
    EXPECT_EQ(d.outRecFormat, 3);  // output record format text
    EXPECT_EQ(d.inRecFormat, 3);   // inputs of archive writing: text
    EXPECT_EQ(d.show, 1);          // show all
    EXPECT_EQ(d.direction, 0);     // decompress
    EXPECT_EQ(d.header, 1);
    EXPECT_EQ(d.fileInfo, 1);
    EXPECT_EQ(d.maxBuffer, 65536);
    EXPECT_EQ(d.padChar, 0x20);
    EXPECT_EQ(d.outName[0], 0);  // no output name: the standard output
    EXPECT_EQ(std::memcmp(d.ebcdicToAscii, builtin_ebcdic_to_ascii(), 256), 0);
    EXPECT_EQ(std::memcmp(d.asciiToEbcdic, builtin_ascii_to_ebcdic(), 256), 0);
}

}  // namespace
