// CX8: the piece code opcode by opcode and the block layout, with answers
// worked out by hand.
#include "cx_test_util.h"

#include <gtest/gtest.h>

using namespace cxtest;

namespace {

// Fills n bytes with the letters a to z over and over. The period of 26 does not divide 256 or
// 2048, so a copy that starts again or slips at such a boundary gives different letters; a run of
// one byte would hide that.
Bytes seq_bytes(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>('a' + i % 26);
    return b;
}

// One row of the opcode table. The piece holds bare opcodes and operands, without the two-byte
// length field that block_of puts before a piece. The name is there to label a failed check.
struct OpcodeCase {
    const char* name;
    Bytes piece;
    Bytes expected;
};

}  // namespace

// Counts are stored one lower than they mean: 0x80 0x04 gives 5 zeros and 0x81 0x07 0xFF gives
// 2048. The short fills carry the count in the opcode itself: 0x82 to 0x9F stand for 3 to 32
// zeros, so the count is the opcode minus 0x7F, and the space, digit and byte groups follow the
// same pattern from 0xA2, 0xC2 and 0xE2. Short literals run from 0x00 for 1 byte to 0x7B for 124.
TEST(Cx8Piece, EveryOpcodeAscii)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // The cases sit on the edges of each form's range. The literal word goes up to 0x0800, which
    // is 2049 bytes, one more than the 2048 of the fill words. In "mixed", 0x01 copies "ab", 0xA2
    // adds 3 spaces, 0xC3 4 digits, 0xE2 3 dashes and 0x82 3 zero bytes, and 0x7F then ends the
    // piece. An empty piece is valid and gives no output.
    const OpcodeCase cases[] = {
        {"literal 1", {0x00, 'q'}, bytes("q")},
        {"literal 3", {0x02, 'a', 'b', 'c'}, bytes("abc")},
        {"literal 124", cat({{0x7B}, seq_bytes(124)}), seq_bytes(124)},
        {"literal byte count 1", {0x7D, 0x00, 'z'}, bytes("z")},
        {"literal byte count 256", cat({{0x7D, 0xFF}, seq_bytes(256)}), seq_bytes(256)},
        {"literal word 257", cat({{0x7E, 0x01, 0x00}, seq_bytes(257)}), seq_bytes(257)},
        {"literal word 2049", cat({{0x7E, 0x08, 0x00}, seq_bytes(2049)}), seq_bytes(2049)},
        {"end alone", {0x7F}, {}},
        {"end after literal", {0x01, 'a', 'b', 0x7F}, bytes("ab")},
        {"zeros n", {0x80, 0x04}, repeat(0, 5)},
        {"zeros n 256", {0x80, 0xFF}, repeat(0, 256)},
        {"zeros word 257", {0x81, 0x01, 0x00}, repeat(0, 257)},
        {"zeros word 2048", {0x81, 0x07, 0xFF}, repeat(0, 2048)},
        {"zeros 3", {0x82}, repeat(0, 3)},
        {"zeros 16", {0x8F}, repeat(0, 16)},
        {"zeros 17", {0x90}, repeat(0, 17)},
        {"zeros 32", {0x9F}, repeat(0, 32)},
        {"spaces n", {0xA0, 0x00}, bytes(" ")},
        {"spaces word", {0xA1, 0x07, 0xFF}, repeat(' ', 2048)},
        {"spaces 3", {0xA2}, bytes("   ")},
        {"spaces 16", {0xAF}, repeat(' ', 16)},
        {"spaces 17", {0xB0}, repeat(' ', 17)},
        {"spaces 32", {0xBF}, repeat(' ', 32)},
        {"digits n", {0xC0, 0x09}, repeat('0', 10)},
        {"digits word", {0xC1, 0x01, 0x00}, repeat('0', 257)},
        {"digits 3", {0xC2}, bytes("000")},
        {"digits 16", {0xCF}, repeat('0', 16)},
        {"digits 17", {0xD0}, repeat('0', 17)},
        {"digits 32", {0xDF}, repeat('0', 32)},
        {"byte n", {0xE0, 0x02, 'x'}, bytes("xxx")},
        {"byte word", {0xE1, 0x01, 0x00, 'q'}, repeat('q', 257)},
        {"byte 3", {0xE2, 'y'}, bytes("yyy")},
        {"byte 16", {0xEF, 'y'}, repeat('y', 16)},
        {"byte 17", {0xF0, 'z'}, repeat('z', 17)},
        {"byte 32", {0xFF, 0x00}, repeat(0, 32)},
        {"mixed", {0x01, 'a', 'b', 0xA2, 0xC3, 0xE2, '-', 0x82, 0x7F},
         cat({bytes("ab   0000---"), repeat(0, 3)})},
        {"empty piece", {}, {}},
    };
    for (const OpcodeCase& c : cases) {
        const PieceResult r = decode_piece(*ctx, c.piece);
        EXPECT_EQ(r.rc, 0) << c.name;
        EXPECT_EQ(r.out, c.expected) << c.name;
    }
}

// The space and digit fills name a character, not a byte value, so the context's character set
// decides what is written: 0x40 and 0xF0 here, against 0x20 and 0x30 in ASCII.
TEST(Cx8Piece, EbcdicSpaceAndDigitZero)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetEbcdic);
    EXPECT_EQ(decode_piece(*ctx, {0xA2, 0xC2}).out, cat({repeat(0x40, 3), repeat(0xF0, 3)}));
    EXPECT_EQ(decode_piece(*ctx, {0xB0}).out, repeat(0x40, 17));
}

// A word count that the byte form could have expressed is refused: 0x00FF would mean 256, so words
// start at 0x0100. The upper ends are refused one step past the last valid value, 0x0801 for
// literals and 0x0800 for fills. The end code 0x7F must be the last byte of its piece; anything
// after it, even a valid opcode such as 0x82, gives 62 instead of 60.
TEST(Cx8Piece, ErrorCodes)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    const struct {
        const char* name;
        Bytes piece;
        int code;
    } cases[] = {
        {"opcode 7C", {0x7C}, 60},
        {"literal word 255", cat({{0x7E, 0x00, 0xFF}, seq_bytes(256)}), 60},
        {"literal word 2049", cat({{0x7E, 0x08, 0x01}, seq_bytes(2050)}), 60},
        {"zeros word 256", {0x81, 0x00, 0xFF}, 60},
        {"zeros word 2049", {0x81, 0x08, 0x00}, 60},
        {"spaces word 256", {0xA1, 0x00, 0xFF}, 60},
        {"digits word 2049", {0xC1, 0x08, 0x00}, 60},
        {"byte word 256", {0xE1, 0x00, 0xFF, 'x'}, 60},
        {"end inside", {0x7F, 0x00, 'a'}, 62},
        {"end before end", {0x00, 'a', 0x7F, 0x82}, 62},
        // Operands past the end of the piece.
        {"literal short", {0x05, 'a'}, 60},
        {"literal byte no count", {0x7D}, 60},
        {"literal word half count", {0x7E, 0x01}, 60},
        {"zeros no count", {0x80}, 60},
        {"fill no byte", {0xE2}, 60},
        {"fill n no byte", {0xE0, 0x03}, 60},
        {"fill word no byte", {0xE1, 0x01, 0x00}, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_piece(*ctx, c.piece).rc, c.code) << c.name;
    // Output beyond the room given.
    EXPECT_EQ(decode_piece(*ctx, {0x9F}, 31).rc, 60);
    // Output that fills the room exactly is accepted; 0x9F writes 32 bytes, so a room of 32 passes
    // where 31 fails.
    EXPECT_EQ(decode_piece(*ctx, {0x9F}, 32).rc, 0);
    EXPECT_EQ(decode_piece(*ctx, {0x02, 'a', 'b', 'c'}, 2).rc, 60);
}

// Records exactly 4 bytes long: the header piece and no columns.
TEST(Cx8Block, RecordsOfExactlyFourBytes)
{
    // Header opcode 0x0B is a literal of 12 bytes, four for each of the three records. The bytes
    // are grouped by meaning and not by record, so record i finds its values at i, 3 + i, 6 + i
    // and 9 + i.
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // planes: length high 0 0 0, length low 4 4 4, sequence 1 2 3, repeats 0 0 0
    const Bytes header = {0x0B, 0, 0, 0, 4, 4, 4, 1, 2, 3, 0, 0, 0};
    const Decoded d = decode(ctx.get(), block_of({header}), true, 3);
    ASSERT_EQ(d.rc, 0);
    ASSERT_EQ(d.records.size(), 3u);
    // The places start at 0, 4 and 8, so the empty data is reported at offsets 4, 8 and 12.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(d.records[i].empty());
        EXPECT_EQ(d.spans[i].offset, 4 * i + 4);  // each takes its four-byte prefix
    }
    // A single record has the same four planes with one byte in each: length 0x0004, sequence 9,
    // repeat 0. The order is not being restored, so a sequence number beyond the record count does
    // no harm.
    const Decoded one = decode(ctx.get(), block_of({{0x03, 0, 4, 9, 0}}), false, 1);
    ASSERT_EQ(one.rc, 0);
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_TRUE(one.records[0].empty());
}

// "abc", "de", "f", "": columns a d f | b e | c.
TEST(Cx8Block, UnequalLengthsDropOut)
{
    // The lengths include the four-byte prefix, so 7, 6, 5 and 4 leave 3, 2, 1 and 0 data bytes.
    // Because the lengths never increase, the records that still have a byte in a column are a
    // leading group: column 0 takes three bytes, column 1 two and column 2 one.
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    const Bytes header = {0x0F, 0, 0, 0, 0, 7, 6, 5, 4, 1, 2, 3, 4, 0, 0, 0, 0};
    const std::vector<Bytes> expected = {bytes("abc"), bytes("de"), bytes("f"), {}};
    // The same columns cut into pieces in three ways: all in one, cut after the first column, and
    // with an empty piece between two others. Where the cuts fall must not change the records as
    // long as each is between columns.
    for (const Bytes& block : {block_of({header, {0x05, 'a', 'd', 'f', 'b', 'e', 'c'}}),
                               block_of({header, {0x02, 'a', 'd', 'f'}, {0x02, 'b', 'e', 'c'}}),
                               block_of({header, {0x04, 'a', 'd', 'f', 'b', 'e'}, {}, {0x00, 'c'}})}) {
        const Decoded d = decode(ctx.get(), block, false, 4);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.records, expected);
        // Places: lengths 7, 6, 5, 4 rounded up to 8, 8, 8, 4; the data
        // follows each record's four-byte prefix.
        EXPECT_EQ(d.spans[1].offset, 8u + 4);
        EXPECT_EQ(d.spans[3].offset, 24u + 4);
    }
    // A piece that stops inside a column (a d f b | e c).
    EXPECT_EQ(decode(ctx.get(), block_of({header, {0x03, 'a', 'd', 'f', 'b'}, {0x01, 'e', 'c'}}), false, 4).rc,
              code(Msg::ColumnFault));
    // A piece after the last column.
    EXPECT_EQ(decode(ctx.get(), block_of({header, {0x05, 'a', 'd', 'f', 'b', 'e', 'c'}, {0x00, 'x'}}), false, 4).rc,
              code(Msg::ColumnFault));
    // The pieces end before the records are full.
    EXPECT_EQ(decode(ctx.get(), block_of({header, {0x02, 'a', 'd', 'f'}}), false, 4).rc, 60);
}

// The repeat count is kept apart from the length. Length 6 covers the prefix and the two stored
// bytes, and the last byte is then written 200 more times, which makes 201 "y" in total.
TEST(Cx8Block, RepeatCount200)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // One record "xy" with 200 more "y": length 6, repeat 200.
    const Decoded one = decode(ctx.get(), block_of({{0x03, 0, 6, 1, 200}, {0x01, 'x', 'y'}}), false, 1);
    ASSERT_EQ(one.rc, 0);
    EXPECT_EQ(one.records[0], cat({bytes("x"), repeat('y', 201)}));
    // Two records: "ab" + 200 "b" and "c"; the second record's place leaves
    // room for the first one's repeats (6 + 200 rounded up to 208).
    const Bytes header = {0x07, 0, 0, 6, 5, 1, 2, 200, 0};
    // The columns are "a c" and "b": the second record has length 5 and so takes part in the first
    // column alone. Its repeat count is 0, so it stays "c" while the first record grows.
    const Decoded two = decode(ctx.get(), block_of({header, {0x02, 'a', 'c', 'b'}}), false, 2);
    ASSERT_EQ(two.rc, 0);
    EXPECT_EQ(two.records[0], cat({bytes("a"), repeat('b', 201)}));
    EXPECT_EQ(two.records[1], bytes("c"));
    EXPECT_EQ(two.spans[1].offset, 208u + 4);
}

// First order: "x", "hello", "", "abc"; stored longest first.
TEST(Cx8Block, SortedFlagRestoresTheFirstOrder)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // Builds the header for stored lengths 9, 7, 5 and 4, leaving the sequence numbers to the
    // caller. Number s0 belongs to the first stored record and gives its place, counted from 1, in
    // the first order.
    auto header = [](std::uint8_t s0, std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
        return Bytes{0x0F, 0, 0, 0, 0, 9, 7, 5, 4, s0, s1, s2, s3, 0, 0, 0, 0};
    };
    // Nine bytes in columns "hax", "eb", "lc", "l" and "o". Numbers 2, 4, 1, 3 then send "hello"
    // to place 2, "abc" to 4, "x" to 1 and the empty record to 3.
    const Bytes columns = cat({{0x08}, bytes("haxeblclo")});
    const Decoded restored = decode(ctx.get(), block_of({header(2, 4, 1, 3), columns}), true, 4);
    ASSERT_EQ(restored.rc, 0);
    EXPECT_EQ(restored.records, (std::vector<Bytes>{bytes("x"), bytes("hello"), {}, bytes("abc")}));
    const Decoded stored = decode(ctx.get(), block_of({header(2, 4, 1, 3), columns}), false, 4);
    ASSERT_EQ(stored.rc, 0);
    EXPECT_EQ(stored.records, (std::vector<Bytes>{bytes("hello"), bytes("abc"), bytes("x"), {}}));
    // A sequence number 0 while restoring, and numbers that name no slot.
    EXPECT_EQ(decode(ctx.get(), block_of({header(2, 0, 1, 3), columns}), true, 4).rc, 69);
    // Sequence numbers matter when the order is restored; without the flag the same 0 is accepted.
    EXPECT_EQ(decode(ctx.get(), block_of({header(2, 0, 1, 3), columns}), false, 4).rc, 0);
    // Number 2 used twice is refused, and so is 5 with four records. Both give 60, while a 0 has
    // its own code, 69.
    EXPECT_EQ(decode(ctx.get(), block_of({header(2, 2, 1, 3), columns}), true, 4).rc, 60);
    EXPECT_EQ(decode(ctx.get(), block_of({header(2, 5, 1, 3), columns}), true, 4).rc, 60);
}

// With a single record every column is one byte wide, so one literal may run across 2049 columns
// without stopping inside one.
TEST(Cx8Block, LiteralCount2048InARecord)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // length 4 + 2049 = 0x0805
    const Decoded d = decode(ctx.get(), block_of({{0x03, 0x08, 0x05, 1, 0}, cat({{0x7E, 0x08, 0x00}, seq_bytes(2049)})}),
                             false, 1);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.records[0], seq_bytes(2049));
}

// Lengths are unsigned 16-bit values: 0x8001 has its top bit set and must not be read as negative.
// Record 1 has length 4 and no data, so each column holds one byte of record 0.
TEST(Cx8Block, LongestFirstRecordOf0x8001)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // Record 0 has 0x8001 - 4 = 32765 bytes "z" (sixteen fills), record 1 none.
    std::vector<Bytes> pieces = {{0x07, 0x80, 0x00, 0x01, 0x04, 1, 2, 0, 0}};
    // Fifteen fills of 2048 make 30720 bytes; the last word 0x07FC adds 2045, which brings the
    // total to 32765.
    for (int i = 0; i < 15; ++i)
        pieces.push_back({0xE1, 0x07, 0xFF, 'z'});
    pieces.push_back({0xE1, 0x07, 0xFC, 'z'});
    Bytes block;
    for (const Bytes& p : pieces)
        block = cat({block, block_of({p})});
    const Decoded d = decode(ctx.get(), block, false, 2);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.records[0], repeat('z', 32765));
    EXPECT_TRUE(d.records[1].empty());
    // Bytes 0 and 1 are the length field of the header piece and byte 2 is its opcode, so the high
    // and low length bytes of record 0 are at 3 and 5, with those of record 1 at 4 and 6.
    block[3] = 0x80, block[5] = 0x02;  // 0x8002
    EXPECT_EQ(decode(ctx.get(), block, false, 2).rc, 60);
}

// Code 65 is for a single record whose header does not decode to exactly four bytes, and a count
// of 0 is handled as a single record. With several records a short header gives 60. Codes from a
// piece pass through unchanged, so an end code inside a column piece still gives 62.
TEST(Cx8Block, HeaderAndLayoutErrors)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    // A length of exactly 4 with a repeat count is an error, as there is no byte to repeat;
    // compare the lengths below 4 in the next test, which drop their repeats. Pieces must fill the
    // records exactly, neither less nor more.
    const struct {
        const char* name;
        Bytes block;
        unsigned count;
        int code;
    } cases[] = {
        {"single header of 3 bytes", block_of({{0x02, 0, 5, 1}, {0x00, 'a'}}), 1, 65},
        {"single header of 5 bytes", block_of({{0x04, 0, 5, 1, 0, 0}, {0x00, 'a'}}), 1, 65},
        {"count 0 is a single record", block_of({{0x02, 0, 5, 1}}), 0, 65},
        {"no pieces at all, single", {}, 1, 65},
        {"no pieces at all, several", {}, 2, 60},
        {"header of several too short", block_of({{0x06, 0, 0, 5, 5, 1, 2, 0}}), 2, 60},
        {"lengths increase", block_of({{0x07, 0, 0, 5, 6, 1, 2, 0, 0}, {0x02, 'a', 'b', 'c'}}), 2, 60},
        {"repeat without a last byte", block_of({{0x03, 0, 4, 1, 7}}), 1, 60},
        {"single record not filled", block_of({{0x03, 0, 7, 1, 0}, {0x01, 'a', 'b'}}), 1, 60},
        {"single record overfilled", block_of({{0x03, 0, 5, 1, 0}, {0x01, 'a', 'b'}}), 1, 60},
        {"piece length past the block", cat({block_of({{0x03, 0, 5, 1, 0}}), {0x00, 0x05, 0x00}}), 1, 60},
        {"half a length field", cat({block_of({{0x03, 0, 5, 1, 0}}), {0x00}}), 1, 60},
        {"more than 255 records", block_of({repeat(0, 1025)}), 256, 60},
        {"piece error in a column", block_of({{0x07, 0, 0, 5, 5, 1, 2, 0, 0}, {0x7C}}), 2, 60},
        {"end code inside a column piece", block_of({{0x07, 0, 0, 5, 5, 1, 2, 0, 0}, {0x7F, 0x00, 'a'}}), 2, 62},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(ctx.get(), c.block, false, c.count).rc, c.code) << c.name;
}

// A header length below the four-byte prefix is no decoding error: the record
// takes no room and drops its repeats (it has no last byte); the record index
// lists the records before it and ends with the negative length (25), which
// the read interface reports after them.
TEST(Cx8Block, LengthsBelowThePrefixAreLeftToTheReader)
{
    // In the second case the lengths are 7, 6 and 3 with repeats 0, 2 and 9: "de" becomes "deee"
    // and the 9 is dropped. In the sorted case the short record has sequence number 1 and comes
    // first, so nothing is listed before it although two good records were decoded.
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    const struct {
        const char* name;
        Bytes block;
        unsigned count;
        bool sorted;
        std::vector<Bytes> records;          // listed before the short one, in the reader's order
    } cases[] = {
        {"second record of length 2", block_of({{0x07, 0, 0, 5, 2, 1, 2, 0, 0}, {0x00, 'a'}}), 2, false,
         {bytes("a")}},
        {"third of length 3, repeats dropped",
         block_of({{0x0B, 0, 0, 0, 7, 6, 3, 1, 2, 3, 0, 2, 9}, {0x04, 'a', 'd', 'b', 'e', 'c'}}), 3, false,
         {bytes("abc"), bytes("deee")}},
        {"single record of length 3", block_of({{0x03, 0, 3, 1, 5}}), 1, false, {}},
        {"every record short", block_of({{0x0B, 0, 0, 0, 3, 1, 0, 1, 2, 3, 4, 0, 0}}), 3, false, {}},
        {"sorted, the short record first", block_of({{0x0B, 0, 0, 0, 7, 6, 3, 2, 3, 1, 0, 0, 0},
                                                     {0x04, 'a', 'd', 'b', 'e', 'c'}}),
         3, true, {}},
    };
    // The decoder's return code and the end of the index are separate results: the first stays 0
    // while the second carries 25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(ctx.get(), c.block, c.sorted, c.count);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.records, c.records);
        EXPECT_EQ(d.end, 25);
    }
    // A short record takes no room: "abc" and "deee" fill exactly 16 bytes.
    const Decoded tight = decode(ctx.get(), cases[1].block, false, 3, 16);
    ASSERT_EQ(tight.rc, 0);
    EXPECT_EQ(tight.records, cases[1].records);
    // "abc" needs 7 bytes and is rounded up to 8; "deee" needs 6 + 2 = 8. Together they give the
    // 16 bytes of room.
    EXPECT_EQ(tight.spans[1].offset, 8u + 4);
}

// The record needs 6 + 200 = 206 bytes, but its place is rounded up to 208 and that must fit, even
// for the last record. A room of 207 is therefore refused although the bytes themselves would fit.
TEST(Cx8Block, WorkAreaTooSmall)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    const Bytes block = block_of({{0x03, 0, 6, 1, 200}, {0x01, 'x', 'y'}});
    EXPECT_EQ(decode(ctx.get(), block, false, 1, 207).rc, 60);  // needs 208
    EXPECT_EQ(decode(ctx.get(), block, false, 1, 208).rc, 0);
    EXPECT_EQ(decode(ctx.get(), block, false, 1, 100).rc, 60);
    EXPECT_EQ(decode(ctx.get(), block, false, 1, 0).rc, 60);
}
