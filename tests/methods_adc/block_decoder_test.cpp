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

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes be32(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Codes a section with the encoder's stream coder.
Bytes code_section(const Bytes& data)
{
    HeapPtr<AdcSectionModel> model(static_cast<AdcSectionModel*>(heap_alloc(sizeof(AdcSectionModel))));
    Bytes out(2 * data.size() + 64);
    std::uint32_t counts[kAdcFamilyCount] = {};
    const std::uint32_t n = adc_encode_section(*model, data.data(), std::uint32_t(data.size()), out.data(),
                                               std::uint32_t(out.size()), counts);
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

// The length section for these words: four bytes for one record, the
// coded planes otherwise.
Bytes length_section(const std::vector<std::uint32_t>& words)
{
    if (words.size() == 1)
        return be32(words[0]);
    const std::size_t n = words.size();
    Bytes planes(4 * n);
    for (std::size_t i = 0; i < n; ++i)
        for (int p = 0; p < 4; ++p)
            planes[p * n + i] = std::uint8_t(words[i] >> (24 - 8 * p));
    return code_section(planes);
}

struct Result {
    int rc;
    std::vector<std::uint32_t> lengths;
    Bytes data;
};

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
    ASSERT_LT(coded.size(), data.size());
    const Result r = decode_block({300, 300}, coded, 600);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{300, 300}));
    EXPECT_EQ(r.data, data);
}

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
    const std::uint32_t singles = 0x88000000u | (c0 << 20) | (c1 << 14) | (c2 << 8) | 70;
    Bytes rec0(70, 'r');
    Bytes rec1(70, 0xAA);
    r = decode_block({singles, 0x31323346u}, rec0 + rec1, 140);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.lengths, (std::vector<std::uint32_t>{70, 70}));
    Bytes expected = rec0 + rec0;
    expected[70 + 65] = '1', expected[70 + 67] = '2', expected[70 + 68] = '3';
    EXPECT_EQ(r.data, expected);

    // A two-byte field that does not fit keeps its word: the lengths no
    // longer add up.
    const std::uint32_t wide = 0x05000000u | (5u << 17) | 6;
    EXPECT_EQ(decode_block({wide, 0x41420003u}, text("ABCDEFxyz"), 9).rc, 73);
}

TEST(AdcBlock, InconsistentBlocks)
{
    struct Case { const char* name; int expected; Result result; };
    Bytes manyLines(16385, '\n');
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
    AdcCtx copy = *ctx;
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    EXPECT_EQ(adc_decode_block(&copy, payload.data(), 5, 1, 1, work.data()), -1);
    EXPECT_EQ(adc_decode_block(ctx, payload.data(), 5, 1, 1, nullptr), -1);
    EXPECT_EQ(adc_decode_block(ctx, payload.data(), 5, 1, 1, work.data()), 0);
    adc_ctx_release(ctx);
}

// The sections of a block share the phrase ring, but a block does not see
// the phrases of the blocks its context decoded before: a stream that
// names a ring entry its block never made decodes as in a fresh context.
// (Blocks decoded side by side are decoded in contexts of their own.)
TEST(AdcBlock, NoPhraseOfAnEarlierBlockReachesTheNext)
{
    // An earlier block long enough to fill the whole ring.
    Bytes earlier;
    std::uint32_t x = 7;
    for (int i = 0; i < 60000; ++i) {
        x = x * 1103515245u + 12345u;
        earlier.push_back(std::uint8_t('A' + (x >> 28)));  // literals of few ranks: a stream, not stored
    }
    // After 40 and the run F0 the head is 3: index 4 names the ring's last
    // entry, which this block never made; a phrase of it with adjust 7
    // copies 7 bytes (from 0 in a fresh context's empty entry).
    const Bytes next = be32(9) + adctest::bits("01000000 10 10001 1 1 0 10 11 0001 00 1111 0000 00");
    AdcCtx* used = adc_ctx_create(0, 3, 0);
    AdcCtx* fresh = adc_ctx_create(0, 3, 0);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes, 0x55), freshWork(adc::kWorkAreaBytes, 0x55);
    const Bytes first = be32(60000) + code_section(earlier);
    ASSERT_EQ(adc_decode_block(used, first.data(), std::uint32_t(first.size()), 60000, 1, work.data()), 0);
    ASSERT_LT(first.size(), earlier.size());
    const int rcUsed = adc_decode_block(used, next.data(), std::uint32_t(next.size()), 9, 1, work.data());
    const int rcFresh = adc_decode_block(fresh, next.data(), std::uint32_t(next.size()), 9, 1, freshWork.data());
    EXPECT_EQ(rcFresh, 0);
    EXPECT_EQ(rcUsed, 0);
    EXPECT_EQ(Bytes(adc_record_data(work.data()), adc_record_data(work.data()) + 9),
              Bytes(adc_record_data(freshWork.data()), adc_record_data(freshWork.data()) + 9));
    adc_ctx_release(used);
    adc_ctx_release(fresh);
}
