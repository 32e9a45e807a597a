// Known answers for the DC8 decoder, derived by hand from the code's rules,
// and its error codes on small damaged blocks.
#include "methods/dc8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dc8_test_support.h"

using dc8test::Bits;
using dc8test::bytes_of;
using dc8test::compressed;
using dc8test::frame;

namespace {

struct Decoded {
    int rc;
    std::uint32_t length;
    std::vector<std::uint8_t> data;
};

Decoded decode(const std::vector<std::uint8_t>& block, int charset = 1, std::size_t room = 65535)
{
    auto ctx = dc8test::decoder(charset);
    std::vector<std::uint8_t> out(room, 0xEE);
    Decoded result{};
    result.length = 0xFFFFFFFF;
    result.rc = dc8_decode_block(ctx.get(), block, out, &result.length);
    if (result.rc == 0)
        result.data.assign(out.begin(), out.begin() + result.length);
    return result;
}

void expect_decodes_to(const std::vector<std::uint8_t>& block, const std::vector<std::uint8_t>& expected)
{
    Decoded d = decode(block);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.length, expected.size());
    EXPECT_EQ(d.data, expected);
}

}  // namespace

TEST(Dc8Decoder, StoredBlockCopiesExactlyTheDecodedLength)
{
    std::vector<std::uint8_t> out(16, 0xEE);
    auto ctx = dc8test::decoder(1);
    std::uint32_t length = 0;
    auto block = frame('0', 5, bytes_of("HELLO, more bytes than needed"));
    ASSERT_EQ(dc8_decode_block(ctx.get(), block, out, &length), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "HELLO");
    EXPECT_EQ(out[5], 0xEE);  // nothing beyond the decoded length is written
}

TEST(Dc8Decoder, MarkersFollowTheCharacterSet)
{
    auto ebcdic_stored = frame(0xF0, 3, {0xC1, 0xC2, 0xC3}, 0);
    Decoded d = decode(ebcdic_stored, 0);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.data, (std::vector<std::uint8_t>{0xC1, 0xC2, 0xC3}));
    // The ASCII markers mean nothing to an EBCDIC context and vice versa.
    EXPECT_EQ(decode(frame('0', 3, {1, 2, 3}), 0).rc, code(Msg::BadData));
    EXPECT_EQ(decode(ebcdic_stored, 1).rc, code(Msg::BadData));
    EXPECT_EQ(decode(frame('X', 3, {1, 2, 3}), 1).rc, code(Msg::BadData));
}

TEST(Dc8Decoder, EmptyBlocks)
{
    Decoded stored = decode(frame('0', 0, {}));
    EXPECT_EQ(stored.rc, 0);
    EXPECT_EQ(stored.length, 0u);
    Decoded coded = decode(frame('D', 0, {}));
    EXPECT_EQ(coded.rc, 0);
    EXPECT_EQ(coded.length, 0u);
    // Bits after a complete output are not read.
    Decoded trailing = decode(frame('D', 0, {0xFF, 0xFF}));
    EXPECT_EQ(trailing.rc, 0);
}

// New bytes (the second under the long code 10), literal codes through the
// move-to-front list, and a phrase picked by its slot distance.
TEST(Dc8Decoder, NewBytesLiteralsAndPhrase)
{
    Bits bits;
    bits << "110" << "01000001"      // v=0: code 0, new byte 'A' (codes 1 class, 2 exact)
         << "1111110" << "01000010"  // code 10 also gives v=0: new 'B' (3 class of half 4, 4 exact)
         << "100 0"                  // v=2: code 2 -> 'A', phrase 0 = "AB"
         << "011 00"                 // v=4: code 4 -> 'B', phrase 1 = "BA"
         << "011 10";                // v=6 = k+2: slot 1 -> phrase 0 "AB"
    expect_decodes_to(compressed(6, bits), bytes_of("ABABAB"));
}

TEST(Dc8Decoder, SixteenthNewByteTakesCodeZeroAsItsClass)
{
    Bits bits;
    std::vector<std::uint8_t> expected;
    for (int h = 0; h < 16; ++h) {
        bits << (h == 4 ? "11111110" : "110");  // code 11 is another way to v=0
        bits.put(static_cast<std::uint32_t>(h * 16 + 1), 8);
        expected.push_back(static_cast<std::uint8_t>(h * 16 + 1));
    }
    // v=0 now selects literal code 0, the class of half F: four bits, not eight.
    bits << "110" << "0111" << "110" << "0011";
    expected.push_back(0xF7);
    expected.push_back(0xF3);
    expect_decodes_to(compressed(static_cast<std::uint16_t>(expected.size()), bits), expected);
}

TEST(Dc8Decoder, HalfWithFifteenCodesTurnsItsClassIntoAPlainCode)
{
    Bits bits;
    bits << "110" << "01000000";  // new byte 0x40: class code 1, count 1
    bits << "101 0" << "0001";    // v=1 (code 5 with the last-used bit 0): class -> 0x41
    for (int low = 2; low <= 14; ++low) {
        bits << "110";
        bits.put(static_cast<std::uint32_t>(low), 4);
    }
    bits << "110" << "1111";  // count is 15: code 1 now stands for 0x4F itself
    bits << "110" << "110";   // code 1 twice more, no low half read
    std::vector<std::uint8_t> expected;
    for (int b = 0x40; b <= 0x4F; ++b)
        expected.push_back(static_cast<std::uint8_t>(b));
    expected.push_back(0x4F);
    expected.push_back(0x4F);
    expect_decodes_to(compressed(static_cast<std::uint16_t>(expected.size()), bits), expected);
}

// Grows the alphabet to 97 codes, raises the length base to (7, 0), enters
// wide mode with a hit at position 96, uses the three wide index forms,
// leaves wide mode and checks that the next index is offset by k.
TEST(Dc8Decoder, WideModeAndBiasAfterIt)
{
    Bits bits;
    std::vector<std::uint8_t> expected;
    for (int h = 0; h < 16; ++h) {
        bits << "110";
        bits.put(static_cast<std::uint32_t>(h * 16), 8);
        expected.push_back(static_cast<std::uint8_t>(h * 16));
    }
    // First use of the class codes of halves 0..4 (codes 1, 3, 5, 7, 9 at
    // positions 1, 3, 5, 7, 9), each then used again from the front.
    const char* first_use[] = {"101 0", "100 1", "011 01", "011 11", "010 001"};
    const int uses[] = {14, 14, 14, 14, 10};
    for (int h = 0; h < 5; ++h)
        for (int low = 1; low <= uses[h]; ++low) {
            bits << (low == 1 ? first_use[h] : "110");
            bits.put(static_cast<std::uint32_t>(low), 4);
            expected.push_back(static_cast<std::uint8_t>(h * 16 + low));
        }
    // k = 97; codes 88..97 stand for 0x41..0x4A. Length base (6,1) -> (7,0).
    bits << "11111111" << "11111111" << "11111111";
    bits << "000" << "100000";  // v = 64 + 32 = 96: code 96 (0x49), wide mode
    bits << "0" << "000000";    // wide v=0: code 96 again
    bits << "10" << "00000";    // wide v=64: code 63 (0x24)
    bits << "110" << "00001";   // wide v=96+1: code 97 (0x4A)
    bits << "111";              // leave wide mode
    bits << "110" << "0";       // v = 0 + k = 97: code 95 (0x48), wide again
    bits << "0" << "000000";    // wide v=0: code 95
    for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x49, 0x49, 0x24, 0x4A, 0x48, 0x48})
        expected.push_back(b);
    expect_decodes_to(compressed(static_cast<std::uint16_t>(expected.size()), bits), expected);
}

// A phrase in wide mode, wide mode left, then a length code: the copy grows,
// no phrase grows, and the length code clears the bias.
TEST(Dc8Decoder, LengthCodeAfterWideModeGrowsNoPhrase)
{
    Bits bits;
    std::vector<std::uint8_t> expected;
    for (int h = 0; h < 16; ++h) {
        bits << "110";
        bits.put(static_cast<std::uint32_t>(h * 16), 8);
        expected.push_back(static_cast<std::uint8_t>(h * 16));
    }
    bits << "100 0" << "110";  // code 2 (0x00) twice: phrases (16,2) in slot 1, (17,2) in slot 2
    expected.push_back(0x00);
    expected.push_back(0x00);
    // Class codes 1, 3, 5, 7, 9 now stand at positions 2, 3, 5, 7, 9.
    const char* first_use[] = {"100 0", "100 1", "011 01", "011 11", "010 001"};
    const int uses[] = {14, 14, 14, 14, 10};
    for (int h = 0; h < 5; ++h)
        for (int low = 1; low <= uses[h]; ++low) {
            bits << (low == 1 ? first_use[h] : "110");
            bits.put(static_cast<std::uint32_t>(low), 4);
            expected.push_back(static_cast<std::uint8_t>(h * 16 + low));
        }
    bits << "11111111" << "11111111" << "11111111";  // length base (7,0)
    bits << "000" << "100000";                       // v = 96: code 96 (0x49), wide mode
    bits << "110" << "00010";                        // wide v = 98 = k+1: slot 2, bytes 00 01
    bits << "111";                                   // leave wide mode
    bits << "1110 0 0";                              // e = 2: the copy goes on with 02 03
    bits << "000" << "100010";                       // v = 64+34 = 98: slot 2 again, still 2 long
    for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x49, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01})
        expected.push_back(b);
    expect_decodes_to(compressed(static_cast<std::uint16_t>(expected.size()), bits), expected);
}

// A length code lengthens the pending copy and the phrase just added; the
// last-used item adds no phrase, and neither does any item after it until a
// length code comes.
TEST(Dc8Decoder, LengthCodesAndLastUsedPhrase)
{
    Bits bits;
    bits << "110" << "01111000"  // new 'x'
         << "110" << "01111001"  // new 'y' (k = 4)
         << "100 0"              // code 2 'x', phrase 0 = (2,2)
         << "011 00"             // code 4 'y', phrase 1 = (3,2)
         << "011 10"             // phrase 0 "xy"; phrase 2 = (4,3)
         << "1110 0 0"           // e = 2: copy 2 more, phrase 2 becomes 4 long
         << "011 11"             // v = 7: slot 1 = phrase 2 "xyxy"; phrase 3 = (8,5)
         << "100 0" << "01111010"  // code 0 at position 2: new 'z'
         << "101 1"              // last used phrase (2) again: "xyxy"
         << "011 10"             // code 6 'z': no phrase, the last-used flag holds
         << "011 11";            // v = k+1: slot 4 = phrase 2 "xyxy"
    expect_decodes_to(compressed(22, bits), bytes_of("xyxyxyxyxyxyzxyxyzxyxy"));
}

TEST(Dc8Decoder, EveryLengthCodeForm)
{
    struct Case {
        const char* code;
        std::uint32_t e;
    };
    const Case cases[] = {
        {"1110 0 1", 3},
        {"1110 1 11", 7},
        {"11110 0 1111", 23},
        {"11110 1 111111", 87},
        {"111110 0 1111111", 215},
        {"111110 1 111111111111", 4311},
        {"111110 1 000000000000", 216},
    };
    for (const Case& c : cases) {
        Bits bits;
        bits << "110" << "01100001"  // new 'a'
             << "100 0"              // code 2 'a', phrase 0 = "aa"
             << "100 1"              // v = 3 = k+1: phrase 0
             << c.code;
        std::vector<std::uint8_t> expected(4 + c.e, 'a');
        SCOPED_TRACE(c.code);
        expect_decodes_to(compressed(static_cast<std::uint16_t>(expected.size()), bits), expected);
    }
}

TEST(Dc8Decoder, DamagedBlocksGiveSixty)
{
    auto with = [](std::uint16_t total, const Bits& bits) { return compressed(total, bits); };
    Bits phrase_first;
    phrase_first << "100 0";  // v = 2 > k = 0: a slot that does not exist
    Bits last_used_first;
    last_used_first << "110 01000001" << "101 1";
    Bits length_first;
    length_first << "1110 0 0" << "110 01000001";
    Bits too_long;
    too_long << "110 01000001" << "100 0" << "100 1" << "111110 1 111111111111";
    Bits short_input;
    short_input << "110 01000001" << "100 0";
    Bits base_too_high;
    for (int i = 0; i < 38; ++i)
        base_too_high << "11111111";

    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    std::vector<Case> cases = {
        {"phrase before any phrase", with(5, phrase_first)},
        {"last used before any phrase", with(5, last_used_first)},
        {"length code before any item", with(5, length_first)},
        {"copy past the decoded length", with(10, too_long)},
        {"input ends before the output", with(7, short_input)},
        {"length base beyond 24", with(5, base_too_high)},
        {"block shorter than its length word", {0x00}},
        {"length word below the header size", {0x00, 0x0D, 'B', 'D', 'Z', 'O', 'L', 'T', 0, 1, 0, 0, 0, 0, 0}},
        {"stored data shorter than the decoded length", frame('0', 10, bytes_of("short"))},
    };
    auto length_beyond = frame('0', 2, bytes_of("ab"));
    length_beyond[1] += 1;  // the length word claims a byte that is not there
    cases.push_back({"length word beyond the block", length_beyond});
    auto payload_beyond = with(2, short_input);
    payload_beyond[2 + 13] += 1;  // payload length field one past the block
    cases.push_back({"payload length beyond the block", payload_beyond});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.block).rc, code(Msg::BadData));
    }
}

TEST(Dc8Decoder, PhrasesOfAnEarlierBlockAreGone)
{
    auto ctx = dc8test::decoder(1);
    std::vector<std::uint8_t> out(64);
    std::uint32_t length = 0;
    Bits first;
    first << "110" << "01000001" << "1111110" << "01000010" << "100 0" << "011 00" << "011 10";
    ASSERT_EQ(dc8_decode_block(ctx.get(), compressed(6, first), out, &length), 0);
    // The same context's tables still hold those phrases; a new block must
    // not reach them.
    Bits second;
    second << "110" << "01000001" << "100 1";  // v = 3 = k+1 before any phrase of this block
    EXPECT_EQ(dc8_decode_block(ctx.get(), compressed(4, second), out, &length), code(Msg::BadData));
    Bits last_used;
    last_used << "110" << "01000001" << "101 1";
    EXPECT_EQ(dc8_decode_block(ctx.get(), compressed(4, last_used), out, &length), code(Msg::BadData));
}

TEST(Dc8Decoder, DecodedLengthAboveTheRoomGivesSixty)
{
    Decoded d = decode(frame('0', 5, bytes_of("HELLO")), 1, 4);
    EXPECT_EQ(d.rc, code(Msg::BadData));
    EXPECT_EQ(d.length, 5u);
    Bits bits;
    bits << "110" << "01000001" << "1111110" << "01000010" << "100 0" << "011 00" << "011 10";
    EXPECT_EQ(decode(compressed(6, bits), 1, 5).rc, code(Msg::BadData));
}

TEST(Dc8Decoder, BadContextGivesMinusOne)
{
    auto block = frame('0', 1, bytes_of("A"));
    std::vector<std::uint8_t> out(8);
    std::uint32_t length = 0;
    EXPECT_EQ(dc8_decode_block(nullptr, block, out, &length), -1);
    auto ctx = dc8test::decoder(1);
    Dc8Ctx copy = *ctx;  // its self pointer names the original
    EXPECT_EQ(dc8_decode_block(&copy, block, out, &length), -1);
    auto compress_ctx = dc8test::encoder(1);  // has no phrase tables
    EXPECT_EQ(dc8_decode_block(compress_ctx.get(), block, out, &length), -1);
}

TEST(Dc8Records, WalksLengthsBackwardsFromTheCount)
{
    // Records "ab", "", "cde": lengths stored last record first.
    std::vector<std::uint8_t> block = {'a', 'b', 'c', 'd', 'e', 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3};
    Dc8RecordCursor cursor;
    ASSERT_EQ(dc8_records_open(block, &cursor), 0);
    std::vector<std::string> records;
    std::span<const std::uint8_t> record;
    int rc;
    while ((rc = dc8_records_next(&cursor, &record)) == 0)
        records.emplace_back(record.begin(), record.end());
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(records, (std::vector<std::string>{"ab", "", "cde"}));
}

TEST(Dc8Records, RejectsLayoutsThatDoNotFit)
{
    Dc8RecordCursor cursor;
    std::span<const std::uint8_t> record;
    const std::vector<std::uint8_t> too_short = {0, 0, 1};
    EXPECT_EQ(dc8_records_open(too_short, &cursor), code(Msg::BadData));
    const std::vector<std::uint8_t> count_too_big = {0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(dc8_records_open(count_too_big, &cursor), code(Msg::BadData));
    const std::vector<std::uint8_t> huge_count = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(dc8_records_open(huge_count, &cursor), code(Msg::BadData));

    const std::vector<std::uint8_t> negative = {'a', 0x80, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(dc8_records_open(negative, &cursor), 0);
    EXPECT_EQ(dc8_records_next(&cursor, &record), code(Msg::NegativeLength));

    const std::vector<std::uint8_t> past_data = {'a', 0, 0, 0, 2, 0, 0, 0, 1};
    ASSERT_EQ(dc8_records_open(past_data, &cursor), 0);
    EXPECT_EQ(dc8_records_next(&cursor, &record), code(Msg::BadData));

    const std::vector<std::uint8_t> no_records = {0, 0, 0, 0};
    ASSERT_EQ(dc8_records_open(no_records, &cursor), 0);
    EXPECT_EQ(dc8_records_next(&cursor, &record), 2);
}
