// VR8: run codes, stored and coded literal sections, every group code and
// the error codes, from bit strings written by hand.
#include "cx_test_util.h"

#include <gtest/gtest.h>

using namespace cxtest;

namespace {

unsigned value_of(const CxCtx& ctx, std::uint8_t byte)
{
    for (unsigned x = 0; x < 256; ++x)
        if (ctx.tables.table1[x] == byte)
            return x;
    ADD_FAILURE() << "no value for " << int(byte);
    return 0;
}

// Bytes of a literal section whose first value is d[0] and whose later
// values are the differences d[1..].
Bytes bytes_of_differences(const CxCtx& ctx, const std::vector<unsigned>& d)
{
    Bytes out;
    unsigned x = 0;
    for (unsigned v : d) {
        x ^= v;
        out.push_back(ctx.tables.table1[x]);
    }
    return out;
}

// Coded section of n copies of byte c: first value, check byte, then zero
// groups (26 with four leading zeros = 24 values) and a final 26.
BitString& same_bytes_section(BitString& bits, const CxCtx& ctx, std::uint8_t c, unsigned n)
{
    bits.add("000").add(value_of(ctx, c), 8).add(c, 8);
    unsigned rest = n - 1;
    for (; rest > 24; rest -= 24)
        bits.add("11010 00001");
    const unsigned k = rest <= 8 ? 0 : (rest + 3) / 4 - 2;
    return bits.add("11010").add(1, k + 1);
}

Bytes piece_with_section(const char* runs, const CxCtx& ctx, std::uint8_t c, unsigned n)
{
    BitString head;
    head.add("1 000").add(runs).add("1111");
    BitString section;
    same_bytes_section(section, ctx, c, n);
    return cat({head.bytes(), section.bytes()});
}

struct LiteralResult {
    int rc = -99;
    Bytes out;
};
LiteralResult literals(const CxCtx& ctx, const BitString& section, std::size_t n)
{
    LiteralResult r;
    Bytes out(n + 3);
    const Bytes in = section.bytes();
    vr8_literals(&r.rc, ctx.tables, in, out, n);
    if (r.rc == 0)
        r.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return r;
}

}  // namespace

TEST(Vr8Piece, FifteenLiteralsStoredSixteenCoded)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    // L15 = code 9 with v = 2; 15 bits of codes, padded to two bytes.
    BitString l15;
    l15.add("1 000 1001 010 1111");
    EXPECT_EQ(l15.bytes(), (Bytes{0x89, 0x5E}));
    const Bytes fifteen = bytes("ABCDEFGHIJKLMNO");
    const PieceResult stored = decode_piece(*ctx, cat({l15.bytes(), fifteen}));
    EXPECT_EQ(stored.rc, 0);
    EXPECT_EQ(stored.out, fifteen);
    // L16 with sixteen bytes as they are: "A" = 010..., not the three 0 bits
    // a coded section starts with.
    BitString l16;
    l16.add("1 000 1001 011 1111");
    EXPECT_EQ(decode_piece(*ctx, cat({l16.bytes(), bytes("ABCDEFGHIJKLMNOP")})).rc, code(Msg::Vr8LiteralStart));
    // Sixteen "0" coded: value 0 in the ASCII ordering is "0".
    const PieceResult coded = decode_piece(*ctx, piece_with_section("1001 011", *ctx, '0', 16));
    EXPECT_EQ(coded.rc, 0);
    EXPECT_EQ(coded.out, repeat('0', 16));
}

TEST(Vr8Piece, RunCodes)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    const struct {
        const char* code;
        unsigned count;
        bool fill;
    } cases[] = {
        {"0000", 1, false}, {"0011", 4, false}, {"1000 000", 5, false}, {"1000 111", 12, false},
        {"1001 000", 13, false}, {"1001 010", 15, false}, {"1001 111", 20, false}, {"1100 000000", 21, false},
        {"1100 111111", 84, false}, {"1110 0 00000000000", 85, false}, {"1110 0 00000000111", 92, false},
        {"0100", 3, true}, {"0111", 6, true}, {"1010 000", 7, true}, {"1010 111", 14, true},
        {"1011 000", 15, true}, {"1011 111", 22, true}, {"1101 000000", 23, true}, {"1101 111111", 86, true},
        {"1110 1 00000000000", 87, true}, {"1110 1 11111111111", 2134, true},
    };
    const Bytes stored = bytes("abcdefghijklmno");
    for (const auto& c : cases) {
        Bytes piece;
        Bytes expected;
        if (c.fill) {
            BitString bits;
            bits.add("1 000").add(c.code).add("1111");
            piece = cat({bits.bytes(), bytes("q")});
            expected = repeat('q', c.count);
        } else if (c.count < 16) {
            BitString bits;
            bits.add("1 000").add(c.code).add("1111");
            piece = cat({bits.bytes(), Bytes(stored.begin(), stored.begin() + c.count)});
            expected = Bytes(stored.begin(), stored.begin() + c.count);
        } else {
            piece = piece_with_section(c.code, *ctx, 'k', c.count);
            expected = repeat('k', c.count);
        }
        const PieceResult r = decode_piece(*ctx, piece, 2134);
        EXPECT_EQ(r.rc, 0) << c.code;
        EXPECT_EQ(r.out, expected) << c.code;
    }
}

TEST(Vr8Piece, RunsInOrder)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    // L2 "ab", F4 "c", L1 "d", F3 "e": literals "abcde" stored.
    BitString bits;
    bits.add("1 000 0001 0101 0000 0100 1111");
    const PieceResult r = decode_piece(*ctx, cat({bits.bytes(), bytes("abcde")}));
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, bytes("abccccdeee"));
}

TEST(Vr8Piece, RunLimit1024)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    std::string codes;
    for (int i = 0; i < 1024; ++i)
        codes += "0000";
    const PieceResult at_limit = decode_piece(*ctx, piece_with_section(codes.c_str(), *ctx, '0', 1024));
    EXPECT_EQ(at_limit.rc, 0);
    EXPECT_EQ(at_limit.out, repeat('0', 1024));
    codes += "0000";
    EXPECT_EQ(decode_piece(*ctx, piece_with_section(codes.c_str(), *ctx, '0', 1025)).rc, 61);
}

TEST(Vr8Piece, GroupsOf27And26OnlyRepeatTheFirstByte)
{
    for (int charset = 0; charset < 2; ++charset) {
        auto ctx = make_ctx(kMethodVR8, charset);
        const std::uint8_t a = charset ? 'A' : 0xC1;
        // L20 (code 9, v = 7); 19 values: 27, 27, then 26 with one zero
        // (12 values, more than the 11 still wanted: the section ends).
        BitString head, section;
        head.add("1 000 1001 111 1111");
        section.add("000").add(value_of(*ctx, a), 8).add(a, 8).add("11011 11011 11010 01");
        const PieceResult r = decode_piece(*ctx, cat({head.bytes(), section.bytes()}));
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.out, repeat(a, 20));
        // 26 in the middle: 39 values = 24 + 4 + 11.
        BitString head40, section40;
        head40.add("1 000 1100 010011 1111");  // L40 = code 12, v = 19
        section40.add("000").add(value_of(*ctx, a), 8).add(a, 8).add("11010 00001 11011 11010 01");
        const PieceResult r40 = decode_piece(*ctx, cat({head40.bytes(), section40.bytes()}));
        EXPECT_EQ(r40.rc, 0);
        EXPECT_EQ(r40.out, repeat(a, 40));
    }
    // In EBCDIC value 0 is the digit zero 0xF0.
    auto ebcdic = make_ctx(kMethodVR8, kCharsetEbcdic);
    BitString zero;
    zero.add("000").add(0, 8).add(0xF0, 8).add("11010 001");
    EXPECT_EQ(literals(*ebcdic, zero, 16).out, repeat(0xF0, 16));
}

// Every group code: first value 0x5A, one group, the end code.
TEST(Vr8Literals, EveryGroupCode)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    const struct {
        const char* group;
        std::vector<unsigned> values;
    } cases[] = {
        {"00000 1 00010001 00100010 00110011 01000100 11011", {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}},
        {"00001 000010 00000001 00000010 00000011 00000100 00000101 00000110 00000111 00001000",
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"00010 0000001", {0, 0, 0, 64}},
        {"00010 1101100", {64, 128, 192, 0}},  // index 108
        {"00011 1111111", {192, 192, 192, 192}},
        {"00100 0001 000001 000010 111111", {4, 4, 8, 252}},
        {"00111 1111 000000 000000 000001", {252, 0, 0, 4}},
        {"01000 1 0001 0010 1111", {16, 16, 32, 240}},
        {"01111 1 0000 0000 0000", {240, 0, 0, 0}},
        {"10000 01 00001 11111 00010", {4, 4, 244, 16}},
        {"10111 11 00000 00011 00000", {244, 0, 20, 0}},
        {"11000 0001 00001 11111 00000", {8, 8, 248, 0}},
        {"11001 1111 00000 00000 00010", {248, 0, 0, 16}},
        {"11010 1", std::vector<unsigned>(8, 0)},
        {"11010 00001 11011", std::vector<unsigned>(28, 0)},
        {"11011", {0, 0, 0, 0}},
        {"11100 01 001 111 000", {32, 32, 224, 0}},
        {"11101 11 000 000 001", {224, 0, 0, 32}},
        {"11110 000001 0000001 1111111 0000000", {2, 2, 254, 0}},
        {"11111 111111 0000000 0000000 0000001", {254, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> d = {0x5A};
        d.insert(d.end(), c.values.begin(), c.values.end());
        const Bytes expected = bytes_of_differences(*ctx, d);
        BitString section;
        section.add("000").add(0x5A, 8).add(expected.back(), 8).add(c.group).add("00000 000000");
        const LiteralResult r = literals(*ctx, section, d.size());
        EXPECT_EQ(r.rc, 0) << c.group;
        EXPECT_EQ(r.out, expected) << c.group;
    }
}

TEST(Vr8Literals, FinalGroupsEndTheSectionWithoutEndCode)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    // Three values stored by group 0 (the last one shorter than four bytes),
    // then bits that would fail if they were read as further groups.
    const std::vector<unsigned> d = {0x21, 0x11, 0x22, 0x33};
    const Bytes expected = bytes_of_differences(*ctx, d);
    BitString stored;
    stored.add("000").add(0x21, 8).add(expected.back(), 8).add("00000 1 00010001 00100010 00110011");
    stored.add("11111 11111 11111 11111");
    const LiteralResult r = literals(*ctx, stored, 4);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, expected);
    // 26 with eight zeros for five wanted values ends the section too.
    BitString zeros;
    zeros.add("000").add(0x21, 8).add(ctx->tables.table1[0x21], 8).add("11010 1").add("11111 11111 11111");
    EXPECT_EQ(literals(*ctx, zeros, 6).out, repeat(ctx->tables.table1[0x21], 6));
    // A last group may overshoot by three values: 1 value wanted, 4 given.
    BitString over;
    over.add("000").add(0x21, 8).add(ctx->tables.table1[0x21 ^ 0x40], 8).add("00010 1000000 00000 000000");
    EXPECT_EQ(literals(*ctx, over, 2).rc, 0);
}

TEST(Vr8Literals, ErrorCodes)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    const std::uint8_t last = ctx->tables.table1[0x5A];  // check byte when every difference is 0
    const struct {
        const char* name;
        const char* start;
        const char* groups;
        int code;
    } cases[] = {
        {"first bits not 000", "001", "11011 00000 000000", code(Msg::Vr8LiteralStart)},
        {"first bits 100", "100", "11011 00000 000000", code(Msg::Vr8LiteralStart)},
        {"26 with five zeros", "000", "11010 00000", code(Msg::Vr8ZeroGroup)},
        {"end code while values are wanted", "000", "00000 000000", code(Msg::Vr8EarlyEnd)},
        {"stored count 0", "000", "00001 000000", 73},
        {"stored more than wanted", "000", "00001 000010", 73},
        {"group 0 of eight for four values", "000", "00000 01", 73},
        {"four values too many", "000", "11011 11011 00000 000000", 73},
    };
    for (const auto& c : cases) {
        BitString section;
        section.add(c.start).add(0x5A, 8).add(last, 8).add(c.groups);
        EXPECT_EQ(literals(*ctx, section, 5).rc, c.code) << c.name;
    }
    BitString ok;
    ok.add("000").add(0x5A, 8).add(last, 8).add("11011 00000 000000");
    EXPECT_EQ(literals(*ctx, ok, 5).rc, 0);
    BitString wrong_check;
    wrong_check.add("000").add(0x5A, 8).add(last ^ 1, 8).add("11011 00000 000000");
    EXPECT_EQ(literals(*ctx, wrong_check, 5).rc, code(Msg::Vr8CheckByte));
}

TEST(Vr8Piece, ErrorCodes)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii);
    auto piece = [](const char* bits, const Bytes& tail) {
        BitString b;
        b.add(bits);
        return cat({b.bytes(), tail});
    };
    EXPECT_EQ(decode_piece(*ctx, piece("0 000 0000 1111", bytes("a"))).rc, 60);  // first bit 0
    EXPECT_EQ(decode_piece(*ctx, {}).rc, 60);
    EXPECT_EQ(decode_piece(*ctx, piece("1 000 0000 0000 0000", {})).rc, 60);      // no end code in the piece
    EXPECT_EQ(decode_piece(*ctx, piece("1 000 0010 1111", bytes("ab"))).rc, 60);  // three literals wanted, two there
    EXPECT_EQ(decode_piece(*ctx, piece("1 000 0111 1111", bytes("q")), 5).rc, 60);  // six bytes into five
    // 2132 literal bytes: more than a piece's scratch.
    EXPECT_EQ(decode_piece(*ctx, piece("1 000 1110 0 11111111111 1111", repeat(0, 8)), 4000).rc, 60);
    // A coded section's error is the piece's code.
    EXPECT_EQ(decode_piece(*ctx, piece("1 000 1001 011 1111", bytes("\x20"))).rc,
              code(Msg::Vr8LiteralStart));
}
