// CX7: the printable piece code and the letter-coded header, in ASCII and in
// EBCDIC, with answers worked out by hand.
#include "cx_test_util.h"

#include <gtest/gtest.h>

using namespace cxtest;

namespace {

// The printable characters these tests use, ASCII to EBCDIC (code page 37).
std::uint8_t to_ebcdic(std::uint8_t c)
{
    if (c >= 'A' && c <= 'I') return static_cast<std::uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') return static_cast<std::uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') return static_cast<std::uint8_t>(0xE2 + (c - 'S'));
    if (c >= 'a' && c <= 'i') return static_cast<std::uint8_t>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r') return static_cast<std::uint8_t>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z') return static_cast<std::uint8_t>(0xA2 + (c - 's'));
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(0xF0 + (c - '0'));
    switch (c) {
    case ' ': return 0x40;
    case '!': return 0x5A;
    case '.': return 0x4B;
    case ',': return 0x6B;
    case '-': return 0x60;
    }
    ADD_FAILURE() << "no EBCDIC value for " << int(c);
    return 0;
}

Bytes to_ebcdic(const Bytes& ascii)
{
    Bytes out;
    for (std::uint8_t c : ascii)
        out.push_back(to_ebcdic(c));
    return out;
}

// Translates the characters of every piece of a block, not the length fields.
Bytes block_to_ebcdic(const Bytes& block)
{
    Bytes out = block;
    for (std::size_t at = 0; at + 2 <= out.size();) {
        const std::size_t n = (out[at] << 8) | out[at + 1];
        for (std::size_t i = at + 2; i < at + 2 + n; ++i)
            out[i] = to_ebcdic(out[i]);
        at += 2 + n;
    }
    return out;
}

}  // namespace

TEST(Cx7Piece, EveryCharacterClass)
{
    auto ascii = make_ctx(kMethodCX7, kCharsetAscii);
    auto ebcdic = make_ctx(kMethodCX7, kCharsetEbcdic);
    const Bytes t26 = bytes("abcdefghijklmnopqrstuvwxyz");
    const Bytes t32 = bytes("abcdefghijklmnopqrstuvwxyz012345");
    const struct {
        Bytes piece;
        Bytes expected;
    } cases[] = {
        {bytes("Ax"), bytes("x")},
        {cat({bytes("Z"), t26}), t26},
        {cat({bytes("a"), Bytes(t32.begin(), t32.begin() + 27)}), Bytes(t32.begin(), t32.begin() + 27)},
        {cat({bytes("f"), t32}), t32},
        {bytes("gx"), bytes("xxx")},
        {bytes("h-"), bytes("----")},
        {bytes("i."), bytes(".....")},
        {bytes("j,"), repeat(',', 6)},
        {bytes("zq"), repeat('q', 22)},
        {bytes("0 "), repeat(' ', 23)},  // the operand of a fill may be a blank
        {bytes("9!"), repeat('!', 32)},
        // Blanks between codes are skipped; inside a literal they are data.
        {bytes(" Ax  Byz  gQ "), bytes("xyzQQQ")},
        {bytes("D a b"), bytes(" a b")},
        {bytes("   "), {}},
    };
    for (const auto& c : cases) {
        const PieceResult a = decode_piece(*ascii, c.piece);
        EXPECT_EQ(a.rc, 0) << show(c.piece);
        EXPECT_EQ(a.out, c.expected) << show(c.piece);
        // The same text in EBCDIC, with the EBCDIC entry point.
        const PieceResult e = decode_piece(*ebcdic, to_ebcdic(c.piece));
        EXPECT_EQ(e.rc, 0) << show(c.piece);
        EXPECT_EQ(e.out, to_ebcdic(c.expected)) << show(c.piece);
    }
}

TEST(Cx7Piece, EndCharacterIs7FInBothCharacterSets)
{
    for (int charset = 0; charset < 2; ++charset) {
        auto ctx = make_ctx(kMethodCX7, charset);
        const std::uint8_t a = charset ? 'A' : 0xC1;
        EXPECT_EQ(decode_piece(*ctx, {a, 'x', 0x7F}).out, bytes("x"));
        EXPECT_EQ(decode_piece(*ctx, {a, 'x', 0x7F}).rc, 0);
        EXPECT_EQ(decode_piece(*ctx, {0x7F, a, 'x'}).rc, 62);
        EXPECT_EQ(decode_piece(*ctx, {a, 0x7F, 0x7F}).rc, 0);  // an operand may be 0x7F
    }
}

TEST(Cx7Piece, ErrorCodes)
{
    auto ascii = make_ctx(kMethodCX7, kCharsetAscii);
    auto ebcdic = make_ctx(kMethodCX7, kCharsetEbcdic);
    for (const Bytes& bad : {bytes("!"), bytes("Ax."), Bytes{0x80}, Bytes{0xC1, 'x'}, Bytes{0x00}})
        EXPECT_EQ(decode_piece(*ascii, bad).rc, 60) << show(bad);
    for (const Bytes& bad : {Bytes{0x41, 'x'}, Bytes{0x20}, Bytes{0xFA}})
        EXPECT_EQ(decode_piece(*ebcdic, bad).rc, 60);
    EXPECT_EQ(decode_piece(*ascii, bytes("Cab")).rc, 60);  // operands past the end
    EXPECT_EQ(decode_piece(*ascii, bytes("g")).rc, 60);
    EXPECT_EQ(decode_piece(*ascii, bytes("9x"), 31).rc, 60);  // output beyond the room
}

// Two records "hi" (sequence 2) and "!" (sequence 1). Header bytes in planes:
// 00 00 | 06 05 | 02 01 | 00 00; high halves all "A", low halves
// "AAGFCBAA". Columns: h ! | i.
TEST(Cx7Block, LetterHeaderAndColumns)
{
    const Bytes block = block_of({bytes("PAAAAAAAAAAGFCBAA"), bytes("Ch!i")});
    auto ascii = make_ctx(kMethodCX7, kCharsetAscii);
    const Decoded d = decode(ascii.get(), block, true, 2);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.records, (std::vector<Bytes>{bytes("!"), bytes("hi")}));
    const Decoded unsorted = decode(ascii.get(), block, false, 2);
    EXPECT_EQ(unsorted.records, (std::vector<Bytes>{bytes("hi"), bytes("!")}));
    // The same text in EBCDIC decodes to the same records, in EBCDIC.
    auto ebcdic = make_ctx(kMethodCX7, kCharsetEbcdic);
    const Decoded e = decode(ebcdic.get(), block_to_ebcdic(block), true, 2);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.records, (std::vector<Bytes>{to_ebcdic(bytes("!")), to_ebcdic(bytes("hi"))}));
    // Blanks between the header letters' codes.
    const Decoded blanks = decode(ascii.get(), block_of({bytes(" HAAAAAAAA  HAAGFCBAA "), bytes(" Ch!i")}), true, 2);
    EXPECT_EQ(blanks.records, d.records);
}

// One record: length 0x15, repeat 0x23 (35). Header bytes 00 15 01 23: high
// halves "ABAC", low halves "AFBD".
TEST(Cx7Block, SingleRecordHeaderOfEightLetters)
{
    auto ctx = make_ctx(kMethodCX7, kCharsetAscii);
    const Bytes data = bytes("abcdefghijklmnopq");
    const Decoded d = decode(ctx.get(), block_of({bytes("HABACAFBD"), cat({bytes("Q"), data})}), false, 1);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.records[0], cat({data, repeat('q', 35)}));
    // Letters outside "A".."P" count as 0: "Z" and "a" in place of "A".
    const Decoded z = decode(ctx.get(), block_of({bytes("HZBaCAFBD"), cat({bytes("Q"), data})}), false, 1);
    EXPECT_EQ(z.records, d.records);
}

TEST(Cx7Block, HeaderSizeErrors)
{
    auto ctx = make_ctx(kMethodCX7, kCharsetAscii);
    // A single record needs 8 letters, several need 8 per record.
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("GABACAFB")}), false, 1).rc, 65);
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("IABACAFBDA")}), false, 1).rc, 65);
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("HAAAAAAAA"), bytes("Ch!i")}), false, 2).rc, 60);
    // Lengths that increase: 05 then 06.
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("PAAAAAAAAAAFGCBAA"), bytes("Ch!i")}), false, 2).rc, 60);
    // A column piece that stops inside a column.
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("PAAAAAAAAAAGFCBAA"), bytes("Ah"), bytes("B!i")}), false, 2).rc,
              code(Msg::ColumnFault));
    // Sequence numbers 0 and 1: restoring the order gives 69.
    EXPECT_EQ(decode(ctx.get(), block_of({bytes("PAAAAAAAAAAGFABAA"), bytes("Ch!i")}), true, 2).rc, 69);
}
