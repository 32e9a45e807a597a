// Encoder -> block decoder round trips on varied record data, the code
// families the encoder used, and the compression it reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "adc_test_support.h"
#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"

using namespace adctest;

namespace {

// Variable-length records (1..120 bytes) of a few field kinds, no 0xEE bytes.
Records variable_records(std::uint32_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r;
        const unsigned length = 1 + static_cast<std::uint32_t>(rng()) % (count > 1000 ? 28 : 120);
        const unsigned kind = static_cast<std::uint32_t>(rng()) % 3;
        for (unsigned k = 0; k < length; ++k)
            r.push_back(kind == 0 ? std::uint8_t(0xC1 + k % 9) : kind == 1 ? 0x40 : std::uint8_t(0xF0 + (i + k) % 10));
        out.push_back(r);
    }
    return out;
}

// Fixed records whose columns 3 and 9 change from record to record while
// everything else repeats.
Records counter_records(std::uint32_t count)
{
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r(40, 0x40);
        for (unsigned k = 12; k < 30; ++k)
            r[k] = std::uint8_t(0xC1 + k % 9);
        r[3] = std::uint8_t(i * 37);
        r[9] = std::uint8_t(i * 11 + 5);
        out.push_back(r);
    }
    return out;
}

Records runs_records(std::uint32_t count, std::uint32_t seed)
{
    // Records with blank runs whose length changes, and a fill of zeros.
    std::mt19937 rng(seed);
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r;
        for (unsigned k = 0; k < 8; ++k)
            r.push_back(std::uint8_t(0xC1 + rng() % 9));
        const unsigned blanks = 10 + static_cast<std::uint32_t>(rng()) % 30;
        r.insert(r.end(), blanks, 0x40);
        r.insert(r.end(), 6, std::uint8_t(0xF0 + i % 10));
        r.insert(r.end(), 20 + rng() % 5, 0x00);
        out.push_back(r);
    }
    return out;
}

// ASCII log lines in UTF-16LE: every other byte is zero.
Records utf16_lines(std::uint32_t count, std::uint32_t seed)
{
    Records out;
    for (const auto& line : text_lines(count, seed, 0x0A)) {
        std::vector<std::uint8_t> r;
        for (std::uint8_t c : line)
            r.push_back(c), r.push_back(0);
        out.push_back(r);
    }
    return out;
}

// Lines of more than 255 bytes: a varying head, a long middle equal to the
// previous line's, then a long tail of fresh text of varying length.
Records long_lines(std::uint32_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> middle(240);
    for (auto& b : middle)
        b = std::uint8_t('a' + rng() % 26);
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r;
        for (int k = 0; k < 6; ++k)
            r.push_back(std::uint8_t('0' + rng() % 10));
        if (i % 8 == 0)
            middle[rng() % 240] = std::uint8_t('A' + rng() % 26);
        r.insert(r.end(), middle.begin(), middle.end());
        const unsigned tail = 150 + static_cast<std::uint32_t>(rng()) % 100;
        for (unsigned k = 0; k < tail; ++k)
            r.push_back(std::uint8_t(' ' + rng() % 90));
        r.push_back('\n');
        out.push_back(r);
    }
    return out;
}

// 300-byte records (too long for the record transforms): fixed text, a
// status digit, a block that changes every few records, a counter.
Records wide_records(std::uint32_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> block(60, 0xC1);
    Records out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r(40, 0xD2);
        r.push_back(std::uint8_t(0xF1 + rng() % 9));
        if (rng() % 3 == 0)
            for (auto& b : block)
                b = std::uint8_t(0xC1 + rng() % 9);
        r.insert(r.end(), block.begin(), block.end());
        for (unsigned k = 0, v = i; k < 4; ++k, v /= 10)
            r.push_back(std::uint8_t(0xF0 + v % 10));
        r.resize(300, 0x40);
        out.push_back(r);
    }
    return out;
}

struct Corpus {
    std::string name;
    Records records;
    int charset;
};

std::vector<Corpus> corpora()
{
    std::vector<Corpus> list;
    list.push_back({"ebcdic fixed", ebcdic_fixed_records(300, 7), 0});
    list.push_back({"ascii text lines", text_lines(400, 3, 0x0A), 1});
    list.push_back({"ebcdic text lines", text_lines(200, 4, 0x25), 0});
    list.push_back({"random bytes", random_records(20, 100, 11), 1});
    list.push_back({"empty and single-byte records",
                    Records{{}, {0x40}, {}, {0xC1}, {0xC1}, {}, {0x00}, {0xFF}, {}, {0x40}}, 0});
    list.push_back({"one empty record", Records{{}}, 0});
    list.push_back({"one single-byte record", Records{{0x5A}}, 0});
    list.push_back({"4096 records", ebcdic_fixed_records(4096, 9, 16), 0});
    list.push_back({"utf-16 text", utf16_lines(300, 17), 1});
    list.push_back({"long text lines", long_lines(120, 19), 1});
    list.push_back({"4096 short records", variable_records(4096, 2), 0});
    {
        Records big = ebcdic_fixed_records(819, 5);  // 65520 bytes
        big.push_back(std::vector<std::uint8_t>(16, 0x40));
        list.push_back({"65536 data bytes", big, 0});
    }
    list.push_back({"65536 random bytes", random_records(16, 4096, 12), 1});
    list.push_back({"variable records", variable_records(500, 8), 0});
    list.push_back({"changing columns", counter_records(400), 0});
    list.push_back({"blank runs", runs_records(600, 13), 0});
    list.push_back({"wide records", wide_records(200, 14), 0});
    return list;
}

}  // namespace

TEST(AdcRoundTrip, CorporaRoundTripAndUseEveryCodeFamily)
{
    std::uint32_t totals[kAdcFamilyCount] = {};
    for (const Corpus& c : corpora()) {
        SCOPED_TRACE(c.name);
        const RoundTrip r = round_trip(c.records, c.charset);
        std::printf("%-30s %6u records %6u bytes -> %6u  (%s, transform %02X)\n", c.name.c_str(),
                    r.info.recordCount, r.info.dataLength, r.info.payloadLength, r.info.stored ? "stored" : "coded",
                    r.info.transform);
        for (int f = 0; f < kAdcFamilyCount; ++f)
            totals[f] += r.info.counts[f];
        EXPECT_LE(r.info.payloadLength, adc_encode_bound(r.info.recordCount, r.info.dataLength));
    }
    std::printf("code families used:\n");
    for (int f = 0; f < kAdcFamilyCount; ++f)
        std::printf("  %-30s %8u\n", adc_family_name(f), totals[f]);
    for (int f = 0; f < kAdcFamilyCount; ++f)
        EXPECT_GT(totals[f], 0u) << adc_family_name(f);
}

TEST(AdcRoundTrip, IncompressibleDataIsStored)
{
    const RoundTrip r = round_trip(random_records(8, 500, 21), 1);
    EXPECT_TRUE(r.info.stored);
    EXPECT_EQ(r.info.counts[kAdcStoredData], 1u);
    // Stored data follows the length section byte for byte.
    EXPECT_EQ(r.info.payloadLength, r.info.lengthSectionSize + r.info.dataLength);
}

// An NDC encoder stores the data section of compressible blocks too; the
// length section is still coded, and the block decodes to the records.
TEST(AdcRoundTrip, NdcStoresTheDataOfEveryBlock)
{
    const Records corpora[] = {ebcdic_fixed_records(500, 1), text_lines(300, 4, 0x15), variable_records(700, 9)};
    for (const auto& records : corpora) {
        const RoundTrip r = round_trip(records, 0, true);
        EXPECT_TRUE(r.info.stored);
        EXPECT_EQ(r.info.counts[kAdcStoredData], 1u);
        EXPECT_EQ(r.info.payloadLength, r.info.lengthSectionSize + r.info.dataLength);
        EXPECT_LT(r.info.lengthSectionSize, 4 * records.size());
    }
}

// Realistic record data codes to less than half its size (bench_adc prints
// the figures next to zlib's).
TEST(AdcRoundTrip, RealisticRecordsCodeToLessThanHalf)
{
    const struct {
        const char* name;
        Records records;
        int charset;
    } sets[] = {
        {"EBCDIC fixed records", ebcdic_fixed_records(819, 3), 0},
        {"ASCII log lines", text_lines(1000, 5, 0x0A), 1},
        {"EBCDIC short records", ebcdic_fixed_records(4096, 4, 16), 0},
    };
    for (const auto& s : sets) {
        const RoundTrip r = round_trip(s.records, s.charset);
        EXPECT_LT(double(r.info.payloadLength) / double(r.info.dataLength), 0.5) << s.name;
    }
}

TEST(AdcRoundTrip, RepetitiveRecordsShrinkAndTheLengthSectionSizeIsReported)
{
    const RoundTrip r = round_trip(ebcdic_fixed_records(500, 1), 0);
    EXPECT_FALSE(r.info.stored);
    EXPECT_LT(r.info.payloadLength * 2, r.info.dataLength);
    EXPECT_GT(r.info.lengthSectionSize, 0u);
    EXPECT_LT(r.info.lengthSectionSize, r.info.payloadLength);
}

TEST(AdcRoundTrip, RejectsOversizedInput)
{
    AdcEncoder* encoder = adc_encoder_create(0);
    ASSERT_NE(encoder, nullptr);
    std::vector<std::uint8_t> out(adc_encode_bound(4097, 4097));
    AdcBlockInfo info;
    const Records many(4097, std::vector<std::uint8_t>{0x40});
    EXPECT_EQ(adc_encode_block(encoder, views(many), out, &info), 73);
    const Records big(2, std::vector<std::uint8_t>(32769, 0x40));
    EXPECT_EQ(adc_encode_block(encoder, views(big), out, &info), 73);
    EXPECT_EQ(adc_encode_block(encoder, {}, out, &info), 73);
    adc_encoder_release(encoder);
    EXPECT_EQ(adc_encoder_create(2), nullptr);
}

TEST(AdcRoundTrip, ConsecutiveBlocksOnOneContext)
{
    // The archive reader keeps one context for all blocks of a member: the
    // phrase ring left by a block must not disturb the next one.
    const Records parts[] = {ebcdic_fixed_records(300, 31), text_lines(300, 32, 0x25), ebcdic_fixed_records(200, 33, 50)};
    AdcCtx* ctx = adc_ctx_create(0, 4, 0);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    for (const Records& records : parts) {
        const RoundTrip r = round_trip(records, 0);
        ASSERT_EQ(adc_decode_block(ctx, r.payload.data(), r.info.payloadLength, r.info.dataLength,
                                   r.info.recordCount, work.data()),
                  0);
        const std::vector<std::uint8_t> data = concatenated(records);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), adc_record_data(work.data())));
        for (std::uint32_t i = 0; i < r.info.recordCount; ++i)
            EXPECT_EQ(adc_record_length(work.data(), i), records[i].size());
    }
    adc_ctx_release(ctx);
}

TEST(AdcRoundTrip, RandomlyStructuredBlocks)
{
    // Records assembled from pieces that repeat at record distance, repeat
    // elsewhere, run, count or are random, in random lengths: every coded
    // form must come back through the decoder.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::uint32_t count = 1 + static_cast<std::uint32_t>(rng()) % (seed % 5 == 0 ? 600 : 60);
        const std::uint32_t maxLength = 1 + static_cast<std::uint32_t>(rng()) % (seed % 3 == 0 ? 400 : 90);
        std::vector<std::uint8_t> pool(512);
        for (auto& b : pool)
            b = std::uint8_t(rng() % (seed % 2 ? 256 : 12) + (seed % 2 ? 0 : 0xC0));
        Records records;
        std::uint32_t total = 0;
        for (std::uint32_t i = 0; i < count && total < 60000; ++i) {
            std::vector<std::uint8_t> r;
            const std::uint32_t length = static_cast<std::uint32_t>(rng()) % (maxLength + 1);
            while (r.size() < length) {
                const unsigned piece = static_cast<std::uint32_t>(rng()) % 6;
                const unsigned n = 1 + static_cast<std::uint32_t>(rng()) % 24;
                for (unsigned k = 0; k < n && r.size() < length; ++k) {
                    if (piece == 0)
                        r.push_back(std::uint8_t(rng()));
                    else if (piece == 1)
                        r.push_back(0x40);
                    else if (piece == 2 && !records.empty() && r.size() < records.back().size())
                        r.push_back(records.back()[r.size()]);
                    else if (piece == 3)
                        r.push_back(std::uint8_t(0xF0 + (i + k) % 10));
                    else
                        r.push_back(pool[(piece * 97 + k) % pool.size()]);
                }
            }
            total += std::uint32_t(r.size());
            records.push_back(r);
        }
        round_trip(records, int(seed % 2));
    }
}

TEST(AdcRoundTrip, OneEncoderCodesEveryBlockAsAFreshOneDoes)
{
    // The encoder keeps its work tables from block to block (and from
    // section to section, layout to layout): what one block leaves behind
    // must not change how the next is coded. Large blocks choose their
    // layout from samples, small ones try every layout in full.
    std::vector<Corpus> blocks = corpora();
    blocks.push_back({"large fixed records", ebcdic_fixed_records(700, 41, 90), 0});
    blocks.push_back({"large text lines", text_lines(900, 42, 0x25), 0});
    blocks.push_back({"large random records", random_records(300, 200, 43), 0});
    blocks.push_back({"large changing columns", counter_records(1500), 0});
    for (int charset : {0, 1}) {
        AdcEncoder* encoder = adc_encoder_create(charset);
        ASSERT_NE(encoder, nullptr);
        for (const Corpus& c : blocks) {
            SCOPED_TRACE(c.name);
            const RoundTrip fresh = round_trip(c.records, charset);
            std::vector<std::uint8_t> out(fresh.payload.size() + adc_encode_bound(std::uint32_t(c.records.size()), fresh.info.dataLength));
            AdcBlockInfo info;
            ASSERT_EQ(adc_encode_block(encoder, views(c.records), out, &info), 0);
            EXPECT_EQ(info.verifyFailures, 0u);
            out.resize(info.payloadLength);
            EXPECT_EQ(out, fresh.payload);
        }
        adc_encoder_release(encoder);
    }
}
