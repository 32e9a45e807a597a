// Known answers of the ADC stream decoder, derived by hand from the code's
// rules (bit strings written item by item).
#include <gtest/gtest.h>

#include <vector>

#include "adc_test_support.h"
#include "methods/msb_bit_reader.h"
#include "methods/adc_context.h"
#include "methods/adc_stream_decoder.h"
#include "methods/adc_block_decoder.h"
#include "methods/method_decoders.h"

using adctest::bits;

namespace {

struct Decoded {
    int rc;
    std::uint32_t used;
    std::vector<std::uint8_t> out;
};

Decoded decode(const std::vector<std::uint8_t>& input, std::uint32_t capacity = 256, AdcCtx* ctx = nullptr)
{
    AdcCtx* own = ctx ? nullptr : adc_ctx_create(0, 3, 0);
    Decoded d{};
    d.out.assign(capacity, 0xEE);
    std::uint32_t produced = 0;
    d.rc = adc_decode_stream(ctx ? ctx : own, input.data(), std::uint32_t(input.size()), d.out.data(), capacity,
                             &d.used, &produced);
    d.out.resize(produced);
    adc_ctx_release(own);
    return d;
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

// --- bit reader ------------------------------------------------------------

TEST(MsbBitReader, FirstBitsAreTheFirstByteAndReadsCrossWords)
{
    const Bytes in = {0xA5, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    MsbBitReader r;
    r.start(in.data(), std::uint32_t(in.size()));
    EXPECT_EQ(r.read(8), 0xA5u);
    EXPECT_EQ(r.read(20), 0x12345u);
    EXPECT_EQ(r.read(8), 0x67u);  // four bits of each word
    EXPECT_EQ(r.read(12), 0x89Au);
    EXPECT_FALSE(r.overrun());
}

TEST(MsbBitReader, GiveBackAroundRefillsMatchesGiveBackInsideTheBuffer)
{
    // For every split of a two-bit read around the first 32 and the first
    // 56 bits (where the first refill ends) the given-back bits come again,
    // followed by the same stream.
    const Bytes in = {0x5A, 0xC3, 0x96, 0x69, 0xA5, 0x0F, 0xF0, 0x3C, 0x11, 0x22, 0x33, 0x44,
                      0x55, 0x66, 0x77, 0x88};
    for (int before = 26; before <= 62; ++before) {
        MsbBitReader plain, given;
        plain.start(in.data(), std::uint32_t(in.size()));
        given.start(in.data(), std::uint32_t(in.size()));
        plain.read(before / 2), plain.read(before - before / 2);
        given.read(before / 2), given.read(before - before / 2);
        const std::uint32_t two = given.read(2);
        given.unread2();
        EXPECT_EQ(given.read(2), two) << before;
        plain.read(2);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(given.read(7), plain.read(7)) << before << " " << k;
    }
}

TEST(MsbBitReader, GiveBackOfBitsFromTwoWordsRestoresBoth)
{
    // 31 bits read, then a 2-bit read that takes the last bit of the first
    // four bytes and the first of the next four.
    const Bytes in = {0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0xFF};
    MsbBitReader r;
    r.start(in.data(), std::uint32_t(in.size()));
    EXPECT_EQ(r.read(31), 0u);
    EXPECT_EQ(r.read(2), 3u);
    r.unread2();
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(31), 0u);
    EXPECT_EQ(r.read(8), 0xFFu);
}

TEST(MsbBitReader, FinishCountsBytesHoldingUsedBits)
{
    const Bytes in(12, 0);
    struct Case { int bitsRead; std::uint32_t bytes; };
    const Case cases[] = {{8, 1}, {32, 4}, {64, 8}, {32 + 13, 6}, {33, 5}, {39, 5}, {40, 5}};
    for (const Case& c : cases) {
        MsbBitReader r;
        r.start(in.data(), std::uint32_t(in.size()));
        for (int left = c.bitsRead; left > 0; left -= 8)
            r.read(left < 8 ? left : 8);
        EXPECT_EQ(r.finish(), c.bytes) << c.bitsRead;
    }
}

TEST(MsbBitReader, NeverReadsBehindTheSection)
{
    // Six bytes of a longer buffer are the section: the bytes behind it read
    // as zeros, whichever way the refills fall.
    const Bytes in(16, 0xFF);
    for (int first = 1; first <= 23; first += 2) {
        MsbBitReader r;
        r.start(in.data(), 6);
        EXPECT_EQ(r.read(first), (1u << first) - 1);
        EXPECT_EQ(r.read(24 - first), (1u << (24 - first)) - 1);
        EXPECT_EQ(r.read(16), 0xFFFFu);
        EXPECT_EQ(r.read(8), 0xFFu);
        EXPECT_FALSE(r.overrun());
        EXPECT_EQ(r.finish(), 6u);
        EXPECT_EQ(r.read(30), 0u) << first;  // zero padding
        EXPECT_TRUE(r.overrun());
        EXPECT_EQ(r.read(31), 0u);
    }
}

// --- stream decoder: known answers ------------------------------------------

TEST(AdcStreamDecoder, SingleByteSection)
{
    // The byte, then the end code: phrase adjust 1 (1111), index 0 (0000 00).
    Decoded d = decode(bits("11000001 1111 0000 00"));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, Bytes{0xC1});
    EXPECT_EQ(d.used, 3u);
    // Same with the end code as a phrase with read adjust (110, 00 = 2).
    d = decode(bits("11000001 110 00 0000 00"));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, Bytes{0xC1});
    EXPECT_EQ(d.used, 3u);
}

TEST(AdcStreamDecoder, LiteralRunReachingCoveredPositionEndsWithoutEndBit)
{
    const std::string stream =
        "01000000"                                  // 40
        "10 10010 0 10011 0 10100 1"                // run: F1 F2 F3 (ranks 2, 3, 4), end bit
        "110 11 0000000100 0001"                    // match after run: distance 4, length 2
        "10 10110 0 10111"                          // run: F4 F5; position 8 is covered: no end bit
        "00"                                        // replay of 40 F1, not announced again
        "0 0000 01"                                 // phrase index 1: the run's first literal
        "1111 0000 00";                             // end
    const Decoded d = decode(bits(stream));
    EXPECT_EQ(d.rc, 0);
    // Index 1 copies (6, 2) = F4 F5: the run's last ring entry (7, 2) was dropped.
    EXPECT_EQ(d.out, (Bytes{0x40, 0xF1, 0xF2, 0xF3, 0x40, 0xF1, 0xF4, 0xF5, 0x40, 0xF1, 0xF4, 0xF5}));
}

TEST(AdcStreamDecoder, MatchOfLengthOneUsesDistanceTwo)
{
    const std::string stream =
        "01000000"              // 40
        "10 10001 1"            // run: F0
        "110 0 0000"            // match, period code, length 1: distance 2
        "0"                     // predicted byte before the announced byte: F0 + 1
        "1"                     // replay 40, announce again
        "10 0101"               // predicted byte: F1 with low half 5
        "00"                    // replay 40, stop
        "1111 0000 00";
    const Decoded d = decode(bits(stream));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0x40, 0xF0, 0x40, 0xF1, 0x40, 0xF5, 0x40}));
}

TEST(AdcStreamDecoder, ReplayWithDeltaMinusOneShortensNextRepetition)
{
    const std::string stream =
        "01000000"                        // 40
        "10 10010 0 10011 0 10100 1"      // F1 F2 F3
        "110 11 0000000100 0010"          // match: distance 4, length 3
        "0"                               // predicted byte F3 + 1
        "01 1 0"                          // replay 40 F1 F2, announce with delta -1
        "0"                               // predicted byte F4 + 1
        "00"                              // replay of two bytes only, stop
        "1111 0000 00";
    const Decoded d = decode(bits(stream));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0x40, 0xF1, 0xF2, 0xF3, 0x40, 0xF1, 0xF2, 0xF4, 0x40, 0xF1, 0xF2, 0xF5, 0x40, 0xF1}));
}

TEST(AdcStreamDecoder, ReplayAnnouncingLengthZeroMarksNothing)
{
    const std::string stream =
        "01000000 10 10001 1"   // 40, run F0
        "110 0 0000"            // one-byte match
        "0"                     // predicted byte F1
        "01 1 0"                // replay 40, announce with length 1 - 1 = 0
        "1111 0000 00";         // nothing replays before the end code
    const Decoded d = decode(bits(stream));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0x40, 0xF0, 0x40, 0xF1, 0x40}));
}

TEST(AdcStreamDecoder, EscapeThenNormalLayout)
{
    const std::string stream =
        "11000001"          // C1
        "10 10001 1"        // run: F0
        "0 0000 00"         // escape: group 1 doubles; next index in the escape layout
        "111 0000"          // phrase +1 after run, escape layout: index 128 (an unused entry (0, 0))
        "1111 0000 10"      // phrase +1, normal layout again: index 2 = (1, 2), three bytes
        "1111 0000 00";
    const Decoded d = decode(bits(stream));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0xC1, 0xF0, 0xC1, 0xF0, 0xC1, 0xF0}));
}

TEST(AdcStreamDecoder, RunEndCodeGivesBackTwoBitsAcrossWordBoundary)
{
    // Six literals, then the in-run end code 0000xx read from bit 59 on: the
    // six-bit read takes one bit of the second word, and the two bits given
    // back begin the end code that follows.
    const std::string stream =
        "01000000"              // 40
        "10"                    // run
        "00000 000000"          // first literal rank 128 (9C), wide; promoted to rank 64
        "0 001000 000"          // rank 64: 9C again
        "0 100000 0 100001 0 100010 0 100011"  // ranks 0..3: 40 F0 F1 F2
        "0000"                  // run end (u = 0000 + two bits given back)
        "111 0000 00";          // end code after a run
    const Bytes in = bits(stream);
    ASSERT_EQ(in.size(), 9u);
    const Decoded d = decode(in);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0x40, 0x9C, 0x9C, 0x40, 0xF0, 0xF1, 0xF2}));
    EXPECT_EQ(d.used, 9u);
}

// --- stream decoder: errors ------------------------------------------------

TEST(AdcStreamDecoder, FormatErrors)
{
    struct Case { const char* name; std::string stream; std::uint32_t capacity; };
    const Case cases[] = {
        {"match escape bits 1, 0", "01000000 1110 1 0 0000", 64},
        {"narrow literal code 0 at run length 5",
         "01000000 10 10000 0 10000 0 10000 0 10000 0 10000 0 00000 1111 0000 00", 64},
        {"wide literal code 0 at run length 5",
         "01000000 10 00011 00000 0 100000 0 100000 0 100000 0 100000 0 000000 1111 0000 00", 64},
        {"stream without end code", "01000000 10 10000 1", 64},
        {"output room exhausted", "01000000 10 10000 0 10000 0 10000 1 1111 0000 00", 3},
        {"match from before the section start", "01000000 1110 11 0000000101 0001 1111 0000 00", 64},
        {"match distance 0", "01000000 10 10000 1 110 11 0000000000 0001 1111 0000 00", 64},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(bits(c.stream), c.capacity);
        EXPECT_EQ(d.rc, 60) << c.name;
    }
}

TEST(AdcStreamDecoder, RingEntriesOfEarlierCallsAreUsedWithinTheOutputOnly)
{
    AdcCtx* ctx = adc_ctx_create(0, 3, 0);
    // An entry left by an earlier section: after 40 and the run F0 head is 3,
    // so index 4 reaches the ring's last slot.
    ctx->phraseRing[adc::kRingSize - 1] = AdcPhrase{1, 1};
    const Bytes inside = bits("01000000 10 10001 1 0 0001 00 1111 0000 00");
    Decoded d = decode(inside, 64, ctx);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, (Bytes{0x40, 0xF0, 0xF0}));
    ctx->phraseRing[adc::kRingSize - 1] = AdcPhrase{50, 2};
    d = decode(inside, 64, ctx);
    EXPECT_EQ(d.rc, 60);
    adc_ctx_release(ctx);
}

TEST(AdcStreamDecoder, ContextDecodingBlocksApartKnowsTheEntriesOfTheBlocksEarlierSections)
{
    // Two sections of one block: the second names slot 16383, which the
    // first wrote. After the next block started, the same entry is one an
    // earlier block wrote: the call stops there.
    AdcCtx* ctx = adc_ctx_create(0, 3, 0);
    adc_decode_apart(ctx);
    const adcring::Block first = adcring::literal_run(16382);
    const adcring::Block second = adcring::naming(16382, 7, {16382, 2});
    EXPECT_EQ(decode(first.stream, 65536, ctx).out, first.data);
    const Decoded sameBlock = decode(second.stream, 65536, ctx);
    EXPECT_EQ(sameBlock.rc, 0);
    EXPECT_EQ(sameBlock.out, second.data);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    const Bytes stored = {0, 0, 0, 1, 'A'};
    ASSERT_EQ(adc_decode_block(ctx, stored.data(), 5, 1, 1, work.data()), 0);
    EXPECT_EQ(decode(second.stream, 65536, ctx).rc, kNeedsEarlierBlocks);
    adc_ctx_release(ctx);
}

TEST(AdcStreamDecoder, EmptyInputAndBadContext)
{
    EXPECT_EQ(decode(Bytes{}).rc, 60);
    AdcCtx* ctx = adc_ctx_create(0, 3, 0);
    AdcCtx copy = *ctx;  // a record whose self pointer is not its own address
    Bytes out(8);
    std::uint32_t used = 0, produced = 0;
    const Bytes in = bits("11000001 1111 0000 00");
    EXPECT_EQ(adc_decode_stream(&copy, in.data(), 3, out.data(), 8, &used, &produced), -1);
    EXPECT_EQ(adc_decode_stream(nullptr, in.data(), 3, out.data(), 8, &used, &produced), -1);
    EXPECT_EQ(adc_ctx_release(&copy), -1);
    EXPECT_EQ(adc_ctx_release(ctx), 0);
}

TEST(AdcContext, BuilderChecksArgumentsAndCopiesTables)
{
    EXPECT_EQ(adc_ctx_create(4, 3, 0), nullptr);
    EXPECT_EQ(adc_ctx_create(0, 5, 0), nullptr);
    EXPECT_EQ(adc_ctx_create(0, 3, 2), nullptr);
    AdcCtx* ctx = adc_ctx_create(2, 4, 1);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->self, ctx);
    EXPECT_EQ(ctx->method, 4u);
    EXPECT_EQ(ctx->charset, 1u);
    EXPECT_EQ(ctx->initialRanking[255], 0x40);
    EXPECT_EQ(ctx->initialRanking[0], 0xCA);
    EXPECT_EQ(ctx->initialGroupWidth[4], 4);
    EXPECT_EQ(adc_ctx_release(ctx), 0);
}
