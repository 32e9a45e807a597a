// Block layout of ADC/NDC blocks: length section, stored or coded data,
// record transforms and the size checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adc_test_support.h"
#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"
#include "encoders/adc_section_encoder.h"
#include "support/heap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The closing zero of a C string is not included.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts the highest byte first: 0x00010000 becomes 00 01 00 00.
Bytes be32(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Codes a section with the encoder's stream coder.
Bytes code_section(const Bytes& data)
{
    HeapPtr<AdcSectionModel> model(static_cast<AdcSectionModel*>(heap_alloc(sizeof(AdcSectionModel))));
    // Small or irregular data may grow when coded, so the buffer has room for twice the size plus
    // 64 bytes.
    Bytes out(2 * data.size() + 64);
    std::uint32_t counts[kAdcFamilyCount] = {};
    const std::uint32_t n = adc_encode_section(*model, data.data(), std::uint32_t(data.size()), out.data(),
                                               std::uint32_t(out.size()), counts);
    // A length of 0 counts as a failure of the encoder.
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

// The length section for these words: four bytes for one record, the
// coded planes otherwise.
Bytes length_section(const std::vector<std::uint32_t>& words)
{
    // A single word is stored as it is and not coded.
    if (words.size() == 1)
        return be32(words[0]);
    const std::size_t n = words.size();
    // Groups the bytes by significance: all top bytes first, then all second bytes, and so on. The
    // words {300, 300}, each 0x0000012C, give 00 00 00 00 01 01 2C 2C.
    Bytes planes(4 * n);
    for (std::size_t i = 0; i < n; ++i)
        for (int p = 0; p < 4; ++p)
            planes[p * n + i] = std::uint8_t(words[i] >> (24 - 8 * p));
    return code_section(planes);
}

// The lengths and data are filled only when rc is 0; after a refused block they stay empty.
struct Result {
    int rc;
    std::vector<std::uint32_t> lengths;
    Bytes data;
};

// Decodes one payload with a context of its own, so no case depends on an earlier one. The work
// area starts as 0x55 rather than zero, so bytes the decoder failed to write would not pass for
// zeros.
Result decode_block(const Bytes& payload, std::uint32_t dataLength, std::uint32_t count)
{
    AdcCtx* ctx = adc_ctx_create(0, 3, 0);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes, 0x55);
    Result r;
    r.rc = adc_decode_block(ctx, payload.data(), std::uint32_t(payload.size()), dataLength, count, work.data());
    if (r.rc == 0) {
        for (std::uint32_t i = 0; i < count; ++i)
            r.lengths.push_back(adc_record_length(work.data(), i));
        r.data.assign(adc_record_data(work.data()), adc_record_data(work.data()) + dataLength);
    }
    adc_ctx_release(ctx);
    return r;
}

// Builds the payload from length words and a data section. The record count is the number of
// words, so cases that need a false count call the other overload.
Result decode_block(const std::vector<std::uint32_t>& words, const Bytes& data, std::uint32_t dataLength)
{
    return decode_block(length_section(words) + data, dataLength, std::uint32_t(words.size()));
}

}  // namespace

TEST(AdcBlock, SingleRecordHasFourByteLengthSection)
{
    const Result r = decode_block(be32(5) + text("HELLO"), 5, 1);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, std::vector<std::uint32_t>{5});
    EXPECT_EQ(r.data, text("HELLO"));
}

TEST(AdcBlock, DataSectionOfDataLengthIsCopiedEvenWhenItIsAStream)
{
    // Eighteen digits make three bytes, equal to the data length given below. That equality alone
    // selects copying; the content is not looked at.
    const Bytes stream = adctest::bits("11000001 1111 0000 00");  // would decode to one byte
    const Result r = decode_block(be32(3) + stream, 3, 1);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.data, stream);
}

TEST(AdcBlock, ShorterDataSectionIsDecoded)
{
    Bytes data;
    for (int i = 0; i < 50; ++i)
        data = data + text("RECORD 0001 ");
    const Bytes coded = code_section(data);
    // Without this the section might be as long as the data and be copied, and the decoding path
    // would go untested.
    ASSERT_LT(coded.size(), data.size());
    // Fifty times twelve characters make 600 bytes, split evenly over two records.
    const Result r = decode_block({300, 300}, coded, 600);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{300, 300}));
    EXPECT_EQ(r.data, data);
}

// 65536 is 0x10000 and needs bit 16, so a 16-bit mask on the first word would turn this length
// into 0.
TEST(AdcBlock, FirstWordWithoutTransformIsTheFullLength)
{
    const Bytes data(65536, 0x40);
    Result r = decode_block(be32(0x00010000) + data, 65536, 1);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths[0], 65536u);
    // Top byte 1 only: no transform, but the first length keeps 17 bits.
    r = decode_block(be32(0x01000005) + text("ABCDE"), 5, 1);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths[0], 5u);
}

// Each 0xEE in the data marks one edge of a record and is replaced by the byte from that record's
// word. In the first case EE B EE D E becomes AB and CDE, and the word 0xEE between them yields an
// empty record without using up a separator. In the second, A EE C D EE becomes AB and CDE from
// their ends. The lengths come from the separator positions.
TEST(AdcBlock, SeparatorForms)
{
    // 0x50: first bytes in the words, 0xEE marks an empty record.
    Result r = decode_block({0x50000000u | 'A', 0xEE, 'C'}, Bytes{0xEE, 'B', 0xEE, 'D', 'E'}, 5);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{2, 0, 3}));
    EXPECT_EQ(r.data, text("ABCDE"));
    // 0x60: last bytes in the words.
    r = decode_block({0x60000000u | 'B', 'E'}, Bytes{'A', 0xEE, 'C', 'D', 0xEE}, 5);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(r.data, text("ABCDE"));
}

// Each 0xAA is replaced from the record before it, beginning at the column in the first word. The
// second record takes C and D and becomes ABCDGH. The third takes CDGH from that restored record,
// not CDEF from the first, so records must be filled in order.
TEST(AdcBlock, DittoFill)
{
    // Column 2; the second ditto run is longer than the rest of its record
    // and stops at the record's end.
    const std::uint32_t first = 0x80000000u | (2u << 17) | 6;
    const Result r = decode_block({first, 6, 6},
                                  text("ABCDEF") + Bytes{'A', 'B', 0xAA, 0xAA, 'G', 'H'} +
                                      Bytes{'x', 'y', 0xAA, 0xAA, 0xAA, 0xAA},
                                  18);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{6, 6, 6}));
    EXPECT_EQ(r.data, text("ABCDEFABCDGHxyCDGH"));
}

// The column counts from the start of a line, here 1. The second line takes b and c from abcdef
// and becomes abcx; the third takes b from abcx and becomes qb. Both lines belong to the second
// record, whose length 8 includes both line ends.
TEST(AdcBlock, TextLinesDittoAcrossLines)
{
    // Two records of which the second holds two lines; the fill works on lines.
    const std::uint32_t first = 0x10000000u | (1u << 17) | 7;
    const Bytes data = text("abcdef\n") + Bytes{'a', 0xAA, 0xAA, 'x', '\n', 'q', 0xAA, '\n'};
    const Result r = decode_block({first, 8}, data, 15);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(r.data, text("abcdef\nabcx\nqb\n"));
}

// Field bytes travel in the upper part of each later length word and are put back into the record.
// In 0x12F3C106 the low byte is the length 6, the digits 1 and 2 become F1 and F2, and F3 and C1
// are used whole; they fill columns 1 to 4, which the data holds as zeros.
TEST(AdcBlock, FieldReinsertion)
{
    // One packed four-byte field at column 1: bytes (F|1) (F|2) F3 C1.
    const std::uint32_t first = 0x07000000u | (1u << 17) | 6;
    Result r = decode_block({first, 0x12F3C106u}, text("ABCDEF") + Bytes{'a', 0, 0, 0, 0, 'f'}, 12);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{6, 6}));
    EXPECT_EQ(r.data, (text("ABCDEF") + Bytes{'a', 0xF1, 0xF2, 0xF3, 0xC1, 'f'}));

    // Single bytes at columns 65, 65 + 2 and 65 + 2 + 1 (c0 >= 64 sets bit 26),
    // after a ditto fill from column 0.
    const std::uint32_t c0 = 65, c1 = 2, c2 = 1;
    // The three distances share the first word with the length: 65 << 20, 2 << 14, 1 << 8 and 70
    // add up to 0x8C108146 together with the form bits.
    const std::uint32_t singles = 0x88000000u | (c0 << 20) | (c1 << 14) | (c2 << 8) | 70;
    Bytes rec0(70, 'r');
    Bytes rec1(70, 0xAA);
    // The low byte 0x46 is the length 70; 0x31, 0x32 and 0x33 are the characters put back.
    r = decode_block({singles, 0x31323346u}, rec0 + rec1, 140);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{70, 70}));
    Bytes expected = rec0 + rec0;
    // The second record starts at 70, so its columns 65, 67 and 68 are counted from there.
    expected[70 + 65] = '1', expected[70 + 67] = '2', expected[70 + 68] = '3';
    EXPECT_EQ(r.data, expected);

    // A two-byte field that does not fit keeps its word: the lengths no
    // longer add up.
    const std::uint32_t wide = 0x05000000u | (5u << 17) | 6;
    // The second record is 3 bytes long, so a field at column 5 lies outside it. Its bytes stay in
    // the word and count as part of the length, which then no longer gives 6 + 3 = 9.
    EXPECT_EQ(decode_block({wide, 0x41420003u}, text("ABCDEFxyz"), 9).rc, 73);
}

// The two codes separate the causes: 73 where counts, sizes or the sum of lengths disagree, 60
// where a transform or the coded stream itself cannot be carried out.
TEST(AdcBlock, InconsistentBlocks)
{
    struct Case { const char* name; int expected; Result result; };
    Bytes manyLines(16385, '\n');
    // The blocks are decoded while this table is being built; the loop below only compares the
    // codes. Where a row is meant to reach the stream decoder, its data length 13 differs from the
    // three bytes supplied, because equal sizes would merely be copied.
    const Case cases[] = {
        {"form 0x30", 60, decode_block({0x30000003u, 2}, text("ABCDE"), 5)},
        {"form 0x70", 60, decode_block({0x70000003u, 2}, text("ABCDE"), 5)},
        {"0x60 without separator", 60, decode_block({0x60000000u | 'B', 'E'}, text("AxCDy"), 5)},
        {"0x50 data left over", 60, decode_block({0x50000000u | 'A', 0xEE}, Bytes{0xEE, 'B', 0xEE, 'C'}, 4)},
        {"more than 16384 text lines", 60, decode_block(be32(0x10000000u | 16385) + manyLines, 16385, 1)},
        {"ditto beyond the previous record", 60,
         decode_block({0x80000000u | (2u << 17) | 3, 5}, text("ABC") + Bytes{'A', 'B', 0xAA, 0xAA, 0xAA}, 8)},
        {"lengths do not add up", 73, decode_block(be32(4) + text("ABCDE"), 5, 1)},
        {"record count 0", 73, decode_block(be32(4) + text("ABCD"), 4, 0)},
        {"record count 4097", 73, decode_block(be32(4) + text("ABCD"), 4, 4097)},
        {"data length above 65536", 73, decode_block(be32(4) + text("ABCD"), 65537, 1)},
        {"payload shorter than one length", 73, decode_block(Bytes{0, 0, 4}, 0, 1)},
        {"length section of wrong size", 73, decode_block(code_section(Bytes(12, 0)) + text("AB"), 2, 2)},
        {"coded data of wrong size", 73,
         decode_block(be32(13) + adctest::bits("11000001 1111 0000 00"), 13, 1)},
        {"corrupt data stream", 60, decode_block(be32(13) + adctest::bits("11000001 1110 10 0000"), 13, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.rc, c.expected) << c.name;
}

TEST(AdcBlock, BadContextOrWorkArea)
{
    const Bytes payload = be32(1) + text("A");
    AdcCtx* ctx = adc_ctx_create(0, 3, 0);
    // The copy holds the same bytes at another address, and the decoder still refuses it, so a
    // context must be used where it was created and cannot be passed by value.
    AdcCtx copy = *ctx;
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    EXPECT_EQ(adc_decode_block(&copy, payload.data(), 5, 1, 1, work.data()), -1);
    EXPECT_EQ(adc_decode_block(ctx, payload.data(), 5, 1, 1, nullptr), -1);
    // The original context still works after the refused calls. Only it is released, as the copy
    // owns nothing of its own.
    EXPECT_EQ(adc_decode_block(ctx, payload.data(), 5, 1, 1, work.data()), 0);
    adc_ctx_release(ctx);
}

// The phrase ring stays in the context from one block to the next: a block
// may name an entry that only a block before it wrote, and a context that
// decodes blocks apart says so instead. Handing the entries a block wrote
// over to the context that decoded the blocks before it lets that context
// decode the next block as if it had decoded them all.
namespace {

struct Decoding {
    int rc;
    Bytes data;
};

Decoding decode_in(AdcCtx* ctx, const adcring::Block& b)
{
    const Bytes payload = b.payload();
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes, 0x55);
    const int rc = adc_decode_block(ctx, payload.data(), std::uint32_t(payload.size()), std::uint32_t(b.data.size()),
                                    1, work.data());
    if (rc != 0)
        return {rc, {}};
    return {rc, Bytes(adc_record_data(work.data()), adc_record_data(work.data()) + adc_record_length(work.data(), 0))};
}

struct Contexts {
    AdcCtx* inOrder = adc_ctx_create(0, 3, 0);
    AdcCtx* apart = adc_ctx_create(0, 3, 0);
    AdcCtx* fresh = adc_ctx_create(0, 3, 0);
    Contexts() { adc_decode_apart(apart); }
    ~Contexts()
    {
        adc_ctx_release(inOrder);
        adc_ctx_release(apart);
        adc_ctx_release(fresh);
    }
};

}  // namespace

TEST(AdcBlock, APhraseOfAnEarlierBlockReachesTheNext)
{
    // The first block's literals are the ring entries (p, 2) of heads p + 1;
    // the second names a slot beyond its own head.
    const struct {
        std::uint32_t literals;
        std::uint32_t index;
        adcring::Entry named;  // what the first block left in the slot
    } cases[] = {
        {16382, 7, {16382, 2}},  // slot 16383: the last literal
        {16383, 6, {16383, 2}},  // slot 0, written as the head went round
        {16390, 8, {16381, 2}},  // slot 16382, not written again after the head went round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literals);
        const adcring::Block first = adcring::literal_run(c.literals);
        const adcring::Block next = adcring::naming(16382, c.index, c.named);
        ASSERT_TRUE(adcring::names_inside(16382, c.named));
        Contexts k;
        // One context, the blocks in order.
        ASSERT_EQ(decode_in(k.inOrder, first).data, first.data);
        const Decoding inOrder = decode_in(k.inOrder, next);
        EXPECT_EQ(inOrder.rc, 0);
        EXPECT_EQ(inOrder.data, next.data);
        // A fresh ring names (0, 0), which copies nothing: the data fall short.
        EXPECT_EQ(decode_in(k.fresh, next).rc, 73);
        // Decoded apart, the second block asks for the first one's entries;
        // handed over, they decode it as in order.
        ASSERT_EQ(decode_in(k.apart, first).data, first.data);
        EXPECT_EQ(decode_in(k.apart, next).rc, kNeedsEarlierBlocks);
        AdcCtx* handedOver = adc_ctx_create(0, 3, 0);
        ASSERT_EQ(decode_in(k.apart, first).rc, 0);
        adc_hand_over_ring(k.apart, handedOver);
        const Decoding again = decode_in(handedOver, next);
        EXPECT_EQ(again.rc, 0);
        EXPECT_EQ(again.data, next.data);
        adc_ctx_release(handedOver);
    }
}

TEST(AdcBlock, HandingOverCopiesTheEntriesTheBlockWroteAndNoOthers)
{
    // Blocks in order: a filler that writes every slot (its head goes round
    // at 16384: slots 0 to 27 hold its last literals), a short block that
    // writes the entries 1 to 21, and a block naming slot 16383, still the
    // filler's (16382, 2).
    const adcring::Block filler = adcring::literal_run(16410);
    const adcring::Block shortBlock = adcring::literal_run(20);
    const adcring::Block naming = adcring::naming(16382, 7, {16382, 2});
    // Each decoded apart in a context of its own and handed over in order.
    // The short block's context holds entries of a block before it that it
    // did not write: (21, 2) in slot 22, nothing in slot 16383.
    Contexts k;
    AdcCtx* other = adc_ctx_create(0, 3, 0);
    adc_decode_apart(other);
    ASSERT_EQ(decode_in(other, adcring::literal_run(100)).rc, 0);
    ASSERT_EQ(decode_in(k.apart, filler).rc, 0);
    adc_hand_over_ring(k.apart, k.inOrder);
    ASSERT_EQ(decode_in(other, shortBlock).data, shortBlock.data);
    adc_hand_over_ring(other, k.inOrder);
    const Decoding d = decode_in(k.inOrder, naming);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.data, naming.data);
    // The short block's last entry came over; the filler's after it stayed.
    const auto entry = [&](std::uint32_t slot) {
        const AdcPhrase e = k.inOrder->phraseRing[slot];
        return std::pair<std::uint32_t, std::uint32_t>(e.offset, e.length);
    };
    EXPECT_EQ(entry(21), std::make_pair(20u, 2u));
    EXPECT_EQ(entry(22), std::make_pair(16405u, 2u));
    adc_ctx_release(other);
}

TEST(AdcBlock, TheEntryALiteralRunDroppedIsHandedOver)
{
    // The block ends after a literal run that ran into an announced
    // repetition: its last ring entry, (7, 2) in slot 6, was dropped again
    // (the head went back to 6) but stays written. The in-order context
    // holds (5, 2) and (6, 2) in slots 6 and 7 from a block before.
    const Bytes stream = adctest::bits(
        "01000000"                    // 40
        "10 10010 0 10011 0 10100 1"  // run: F1 F2 F3, entries 2 to 4
        "110 11 0000000100 0001"      // match after the run: distance 4, length 2
        "10 10110 0 10111"            // run: F4 F5, entries 5 and 6; position 8 is covered
        "00"                          // replay of 40 F1, not announced again
        "1111 0000 00");              // end
    const Bytes block = be32(10) + stream;
    ASSERT_LT(stream.size(), 10u);
    Contexts k;
    ASSERT_EQ(decode_in(k.inOrder, adcring::literal_run(20)).rc, 0);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    ASSERT_EQ(adc_decode_block(k.apart, block.data(), std::uint32_t(block.size()), 10, 1, work.data()), 0);
    adc_hand_over_ring(k.apart, k.inOrder);
    EXPECT_EQ(k.inOrder->phraseRing[6].offset, 7u);
    EXPECT_EQ(k.inOrder->phraseRing[7].offset, 6u);  // the earlier block's
}

TEST(AdcBlock, AStreamFaultDecodedApartIsLeftToTheInOrderContext)
{
    // A phrase naming an entry the block did not write fails like a fault
    // of the stream; decoded apart, either asks for the in-order context,
    // which tells them apart.
    const Bytes faulty = be32(64) + adctest::bits("01000000 1110 11 0000000101 0001 1111 0000 00");
    Contexts k;
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    EXPECT_EQ(adc_decode_block(k.apart, faulty.data(), std::uint32_t(faulty.size()), 64, 1, work.data()),
              kNeedsEarlierBlocks);
    EXPECT_EQ(adc_decode_block(k.inOrder, faulty.data(), std::uint32_t(faulty.size()), 64, 1, work.data()), 60);
}

TEST(AdcBlock, BlockWithoutAStreamHandsNothingOver)
{
    // The apart context holds (32765, 2) in slot 16382 from a block before;
    // a block whose data are stored, or one that fails before its streams,
    // writes no entry, and the filler's (16381, 2) stays in order.
    const adcring::Block naming = adcring::naming(16382, 8, {16381, 2});
    const Bytes stored = be32(5) + text("HELLO");
    const Bytes tooShort = {0, 0};
    for (const Bytes& block : {stored, tooShort}) {
        Contexts k;
        ASSERT_EQ(decode_in(k.inOrder, adcring::literal_run(16382)).rc, 0);
        ASSERT_EQ(decode_in(k.apart, adcring::literal_run(32766)).rc, 0);
        std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
        const int rc = adc_decode_block(k.apart, block.data(), std::uint32_t(block.size()), 5, 1, work.data());
        EXPECT_EQ(rc, block == stored ? 0 : 73);
        adc_hand_over_ring(k.apart, k.inOrder);
        const Decoding d = decode_in(k.inOrder, naming);
        EXPECT_EQ(d.rc, 0);
        EXPECT_EQ(d.data, naming.data);
    }
}
