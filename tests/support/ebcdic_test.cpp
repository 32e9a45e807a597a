/*
 * Checks that the two built-in conversion tables undo each other and that selected codes map to
 * fixed values.
 */
#include "support/ebcdic.h"

#include <gtest/gtest.h>

TEST(BuiltinTables, InverseAndDocumentedValues)
{
    const std::uint8_t* a2e = builtin_ascii_to_ebcdic();
    const std::uint8_t* e2a = builtin_ebcdic_to_ascii();
    // Passing for all 256 codes also proves that no two of them share an EBCDIC value.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(e2a[a2e[i]], i) << i;
    struct Pair {
        int ascii, ebcdic;
    } pairs[] = {{' ', 0x40}, {'[', 0x4A}, {']', 0x5A}, {'a', 0x81}, {'A', 0xC1}, {'0', 0xF0},
                 {'|', 0x6A}, {0x04, 0x37}, {0x0A, 0x25}, {0x7F, 0x07}, {0x1C, 0x1C},
                 {0x80, 0x20}, {0x81, 0x21}, {0x85, 0x15}, {0x86, 0x06}, {0x87, 0x17},
                 {0xA0, 0x41}, {0xFF, 0xFF}};
    for (const auto& p : pairs)
        EXPECT_EQ(a2e[p.ascii], p.ebcdic) << std::hex << p.ascii;
}
