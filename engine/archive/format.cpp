/*
 * Stateless lookups that translate between values stored in an archive and the codes the engine
 * works with: block sizes, organisation letters, record format bytes and the letter digits of the
 * character form. Each function searches or indexes a constant table, or tests value ranges
 * directly. Input outside a table yields a fallback value instead of an error, except that an
 * invalid letter digit gives -1.
 */
#include "archive/format.h"

#include <array>
#include <cstdlib>

namespace archive {
namespace {

// The sizes must stay in ascending order, because block_size_index returns the first entry that is
// large enough.
constexpr std::array<std::size_t, 32> kBlockSizes = {
    2048,   4096,   6144,   8192,   10240,  12288,  14336,   16384,   32768,   49152,   65536,
    81920,  98304,  114688, 131072, 147456, 180224, 229376,  262144,  294912,  327680,  360448,
    393216, 425984, 524288, 655360, 786432, 917504, 1048576, 1572864, 2097152, 2621440,
};
constexpr int kDefaultBlockIndex = 8;

struct OrganisationLetter {
    std::uint8_t ascii;
    std::uint8_t ebcdic;
};
// Indexed by organisation code: S I R D U L P.
constexpr std::array<OrganisationLetter, 7> kOrganisationLetters = {{
    {0x53, 0xE2}, {0x49, 0xC9}, {0x52, 0xD9}, {0x44, 0xC4}, {0x55, 0xE4}, {0x4C, 0xD3}, {0x50, 0xD7},
}};

constexpr CharTables kAsciiTables = {
    {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50},
    0x20, 0x66, 0x62, 0x74, 0x30, 0x32, 0x41, 0x45,
};
constexpr CharTables kEbcdicTables = {
    {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7},
    0x40, 0x86, 0x82, 0xA3, 0xF0, 0xF2, 0xC1, 0xC5,
};

}  // namespace

std::size_t block_size_of_index(int index)
{
    if (index < 0 || index >= static_cast<int>(kBlockSizes.size()))
        index = kDefaultBlockIndex;
    return kBlockSizes[static_cast<std::size_t>(index)];
}

int block_size_index(long size)
{
    long s = std::labs(size);
    if (s == 0)
        s = 32768;
    else if (s <= 256)
        s *= 1024;
    for (std::size_t i = 0; i < kBlockSizes.size(); ++i)
        if (kBlockSizes[i] >= static_cast<std::size_t>(s))
            return static_cast<int>(i);
    // A size above 2621440 ends here, so block_size_rounded then returns less than was asked for.
    return 31;
}

std::size_t block_size_rounded(long size) { return block_size_of_index(block_size_index(size)); }

int organisation_code(std::uint8_t letter)
{
    for (std::size_t code = 0; code < kOrganisationLetters.size(); ++code)
        if (kOrganisationLetters[code].ascii == letter || kOrganisationLetters[code].ebcdic == letter)
            return static_cast<int>(code);
    // An unknown letter gives the same code as S, so the caller cannot tell the two apart.
    return 0;
}

std::uint8_t organisation_letter(int code, int charset)
{
    if (code < 0 || code >= static_cast<int>(kOrganisationLetters.size()))
        code = 0;
    const auto& l = kOrganisationLetters[static_cast<std::size_t>(code)];
    return charset == kCharsetAscii ? l.ascii : l.ebcdic;
}

int record_format_code(std::uint8_t b, int current)
{
    int code = current;
    // The order of the tests matters: the 0x10 bit adds to the code so far, while 0x08 and then
    // 0x40 replace it. For example 0x91 gives 8 + 8 = 16, and 0xC0 gives 24.
    if (b >= 0x80) {
        code = 0;
        if (b & 0x01) code = 8;
        if (b & 0x10) code += 8;
        if (b & 0x08) code = 3;
        if (b & 0x40) code = 24;
    } else if (b >= 0x40) {
        code = 1;
        if (b & 0x01) code = 9;
        if (b & 0x10) code += 8;
    } else if (b >= 0x20) {
        code = 2;
        if (b & 0x10) code = 18;
    }
    return code;
}

const CharTables& char_tables(int charset) { return charset == kCharsetAscii ? kAsciiTables : kEbcdicTables; }

int letter_digit_value(std::uint8_t c, int charset)
{
    if (charset == kCharsetAscii)
        return (c >= 0x41 && c <= 0x50) ? c - 0x41 : -1;
    if (c >= 0xC1 && c <= 0xC9)
        return c - 0xC1;
    // EBCDIC leaves a gap between 0xC9 and 0xD1, so the second run continues at 9 and 0xD7 gives
    // 15.
    if (c >= 0xD1 && c <= 0xD7)
        return c - 0xD1 + 9;
    return -1;
}

int record_charset(std::uint8_t first) { return (first >= 0x41 && first <= 0x50) ? kCharsetAscii : kCharsetEbcdic; }

}  // namespace archive
