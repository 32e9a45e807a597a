// The shipped code table files equal iconv's mapping of the named code pages.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "test_util.h"

namespace {

// Each call opens its own descriptor, so no conversion state carries over from one byte to the
// next. The output has room for one byte, so a character that needs more makes iconv return -1 and
// fails the check.
std::uint8_t iconv_byte(const char* from, const char* to, std::uint8_t b)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in = static_cast<char>(b), out = 0;
    char* ip = &in;
    char* op = &out;
    std::size_t il = 1, ol = 1;
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
    iconv_close(cd);
    return static_cast<std::uint8_t>(out);
}

TEST(CodeTables, EqualIconvMapping)
{
    struct Case {
        const char* file;
        const char* codePage;
    } cases[] = {{"ISO8859CP273.tab", "IBM273"}, {"ISO8859CP37.tab", "IBM037"}};
    for (const auto& c : cases) {
        auto table = testutil::read_file(std::string(ZOLT_TEST_BIN_DIR) + "/" + c.file);
        ASSERT_EQ(table.size(), 512u) << c.file;
        for (int b = 0; b < 256; ++b) {
            auto u = static_cast<std::uint8_t>(b);
            // The first 256 bytes are indexed by EBCDIC code, the second 256 by ISO 8859-1 code.
            // For the letter A, entry 0xC1 holds 0x41 and entry 256 + 0x41 holds 0xC1.
            ASSERT_EQ(table[b], iconv_byte(c.codePage, "ISO-8859-1", u)) << c.file << " EBCDIC " << b;
            ASSERT_EQ(table[256 + b], iconv_byte("ISO-8859-1", c.codePage, u)) << c.file << " ASCII " << b;
        }
    }
    // Spot checks that differ between the two pages: '[' and the German umlauts.
    auto cp273 = testutil::read_file(std::string(ZOLT_TEST_BIN_DIR) + "/ISO8859CP273.tab");
    auto cp37 = testutil::read_file(std::string(ZOLT_TEST_BIN_DIR) + "/ISO8859CP37.tab");
    EXPECT_EQ(cp273[0x4A], 0xC4);  // Ä
    EXPECT_EQ(cp37[0xBA], '[');
    // A at 0xC1 and the space at 0x40 have the same codes in both pages.
    EXPECT_EQ(cp273[0xC1], 'A');
    EXPECT_EQ(cp37[0x40], ' ');
}

}  // namespace
