// Encoder -> decoder round trips on varied record sets in both character
// sets, with the code families the encoder used.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dc8_test_support.h"
#include "methods/dc8_decoder.h"
#include "encoders/dc8_encoder.h"

namespace {

using Record = std::vector<std::uint8_t>;
using RecordSet = std::vector<Record>;

// EBCDIC puts the capital letters in three separate runs with gaps between them, so each run needs
// its own base: 'K' is 0xD1 + 1 = 0xD2, while 'S' starts afresh at 0xE2.
std::uint8_t to_ebcdic(char c)
{
    if (c >= 'A' && c <= 'I')
        return static_cast<std::uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R')
        return static_cast<std::uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z')
        return static_cast<std::uint8_t>(0xE2 + (c - 'S'));
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(0xF0 + (c - '0'));
    if (c == '.')
        return 0x4B;
    if (c == '-')
        return 0x60;
    // Whatever has no mapping above, lower-case letters included, turns into the EBCDIC blank, so
    // a new field with other characters would lose them without an error.
    return 0x40;
}

// The position of a word decides its use: ebcdic_fixed draws surnames from 0-9, cities from 10-15
// and field words from 16-19. Adding a word in the middle shifts those ranges.
const char* const kWords[] = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER", "MEYER", "WAGNER",
                              "BECKER", "SCHULZ", "HOFFMANN", "BERLIN", "HAMBURG", "MUENCHEN", "KOELN",
                              "FRANKFURT", "STUTTGART", "KONTO", "BETRAG", "DATUM", "SALDO"};

// 80-byte EBCDIC records: name, city, amount and date fields padded with blanks.
RecordSet ebcdic_fixed(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSet set;
    for (int i = 0; i < count; ++i) {
        // The format yields 67 characters as long as the words fit their columns (6 + 12 + 10 + 9
        // + 1 + 2 + 10 + 12 plus 5 separators), so the buffer has room for them and the
        // terminator.
        char line[81];
        std::snprintf(line, sizeof line, "%06d %-12s %-10s %9d.%02d %04d-%02d-%02d %-12s", i,
                      kWords[rng() % 10], kWords[10 + rng() % 6], static_cast<int>(rng() % 100000),
                      static_cast<int>(rng() % 100), 1990 + static_cast<int>(rng() % 30),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28), kWords[16 + rng() % 4]);
        Record r(80, 0x40);
        // Copying stops at the terminator, which leaves the last 13 bytes of the record as the
        // blanks it was filled with.
        for (int c = 0; c < 80 && line[c]; ++c)
            r[c] = to_ebcdic(line[c]);
        set.push_back(r);
    }
    return set;
}

const char* const kText[] = {"the", "archive", "holds", "records", "of", "a", "file", "and", "every",
                             "block", "is", "compressed", "by", "one", "method", "with", "its", "own",
                             "dictionary", "phrases", "grow", "as", "bytes", "arrive", "in", "order"};

RecordSet text_lines(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSet set;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // One to fourteen words, so a line has at least one word and empty records are left to a
        // set of their own.
        int words = 1 + static_cast<int>(rng() % 14);
        for (int w = 0; w < words; ++w) {
            if (w)
                line += rng() % 9 == 0 ? ", " : " ";
            line += kText[rng() % (sizeof kText / sizeof kText[0])];
        }
        line += rng() % 3 == 0 ? "." : "";
        set.emplace_back(line.begin(), line.end());
    }
    return set;
}

RecordSet random_bytes(int count, std::size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSet set;
    for (int i = 0; i < count; ++i) {
        Record r(length);
        // Only the low eight bits of each draw are kept. Such data offers next to nothing to
        // compress, which the stored-block checks below depend on.
        for (auto& b : r)
            b = static_cast<std::uint8_t>(rng());
        set.push_back(r);
    }
    return set;
}

// Bytes of every value with pieces copied from earlier: a large alphabet
// and phrases at the same time.
RecordSet binary_structured(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> history;
    RecordSet set;
    for (int i = 0; i < count; ++i) {
        Record r;
        std::size_t length = 40 + rng() % 200;
        while (r.size() < length) {
            // With more than 64 bytes of history and n at most 32, history.size() - n stays
            // positive, so neither the subtraction nor the modulo can go wrong. The lowest
            // possible start works out as n itself.
            if (history.size() > 64 && rng() % 3 == 0) {
                std::size_t n = 3 + rng() % 30;
                std::size_t from = history.size() - 1 - rng() % std::min<std::size_t>(history.size() - n, 2000);
                // A start close to the end of the history cuts the copy short, down to a single
                // byte when from is the last position. At least one byte is added each time, so
                // the outer loop ends.
                for (std::size_t k = 0; k < n && from + k < history.size(); ++k)
                    r.push_back(history[from + k]);
            } else {
                r.push_back(static_cast<std::uint8_t>(rng()));
            }
        }
        // The record joins the history only once it is complete, so copied pieces come from
        // earlier records and not from the one being built.
        history.insert(history.end(), r.begin(), r.end());
        set.push_back(r);
    }
    return set;
}

// Records with long blank runs and repeats of whole records.
// 128 byte values, every other item two or three bytes seen just before:
// many literal codes (wide mode) and short phrases close by.
RecordSet binary_short_repeats(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSet set;
    for (int i = 0; i < count; ++i) {
        Record r;
        const std::size_t length = 60 + rng() % 120;
        while (r.size() < length) {
            if (r.size() > 24 && rng() % 2 == 0) {
                const std::size_t n = 2 + rng() % 2;
                // The start lies 4 to 7 bytes before the end. At size 30 it is 23 to 26, and three
                // bytes from 26 reach 28, so the copy reads only bytes that were there before it
                // began. The test for more than 24 bytes rules out an underflow.
                const std::size_t from = r.size() - 4 - rng() % 4;
                for (std::size_t k = 0; k < n; ++k)
                    r.push_back(r[from + k]);
            } else {
                r.push_back(static_cast<std::uint8_t>(rng() % 128));
            }
        }
        set.push_back(r);
    }
    return set;
}

// Blank records of 300 to 9299 bytes with up to eight letters scattered in them, since two draws
// may hit the same place. Records 0, 3, 6 and 9 are added twice in a row, which makes 16 in all.
RecordSet long_runs(unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSet set;
    for (int i = 0; i < 12; ++i) {
        Record r(300 + rng() % 9000, 0x40);
        for (int k = 0; k < 8; ++k)
            r[rng() % r.size()] = static_cast<std::uint8_t>(0xC1 + rng() % 9);
        set.push_back(r);
        if (i % 3 == 0)
            set.push_back(r);
    }
    return set;
}

// Splits records into blocks whose layout fits one DC8 block.
std::vector<RecordSet> blocks_of(const RecordSet& records)
{
    // Starting with one empty block means that a set without records still gives one block, so the
    // empty layout is encoded and decoded too.
    std::vector<RecordSet> blocks(1);
    std::size_t size = 4;
    for (const Record& r : records) {
        // The size counts 4 bytes per block and 4 more per record. A record too big for any block
        // is still placed, alone in its block, because an empty block is not closed.
        if (size + r.size() + 4 > kDc8MaxDecodedLength && !blocks.back().empty()) {
            blocks.emplace_back();
            size = 4;
        }
        blocks.back().push_back(r);
        size += r.size() + 4;
    }
    return blocks;
}

std::vector<std::span<const std::uint8_t>> spans_of(const RecordSet& records)
{
    // The spans only point into the records, so the record set must outlive the result and must
    // not be changed meanwhile.
    return {records.begin(), records.end()};
}

// Both sums are taken over whole blocks: original counts layout bytes, including the bytes the
// layout adds around the records, not the bare record data.
struct Totals {
    std::size_t original = 0;
    std::size_t coded = 0;
};

// Encodes, decodes and walks every block of the set; returns the sizes.
Totals round_trip(const RecordSet& records, int charset, Dc8EncodeStats& stats)
{
    // One encoder and one decoder serve all blocks of the set, so anything left over from one
    // block that disturbs the next shows up as a mismatch.
    auto enc = dc8test::encoder(charset);
    auto dec = dc8test::decoder(charset);
    Totals totals;
    for (const RecordSet& block_records : blocks_of(records)) {
        auto spans = spans_of(block_records);
        std::vector<std::uint8_t> layout(dc8_layout_size(spans));
        std::size_t layout_size = 0;
        // The layout is built separately as the reference for the decoded bytes. The checks are
        // EXPECT because gtest's ASSERT macros need a function returning void, so a failed step
        // does not stop the ones after it.
        EXPECT_EQ(dc8_build_layout(spans, layout, &layout_size), 0);
        EXPECT_EQ(layout_size, layout.size());

        // The 16 spare bytes are what a stored block needs beyond its layout, as the random data
        // test confirms, so a block that does not compress still fits.
        std::vector<std::uint8_t> block(layout.size() + 16);
        std::size_t block_size = 0;
        EXPECT_EQ(dc8_encode_records(enc.get(), spans, block, &block_size, &stats), 0);
        EXPECT_LE(block_size, layout.size() + 16);
        // Cutting the buffer to the reported size hands the decoder exactly the encoded bytes,
        // without the unused tail.
        block.resize(block_size);

        std::vector<std::uint8_t> out(65535);
        std::uint32_t decoded_length = 0;
        EXPECT_EQ(dc8_decode_block(dec.get(), block, out, &decoded_length), 0);
        // After the cut the comparison covers the length as well as the content.
        out.resize(decoded_length);
        EXPECT_EQ(out, layout);

        Dc8RecordCursor cursor;
        EXPECT_EQ(dc8_records_open(out, &cursor), 0);
        std::span<const std::uint8_t> record;
        for (const Record& expected : block_records) {
            EXPECT_EQ(dc8_records_next(&cursor, &record), 0);
            // The form of std::equal with four iterators also compares the lengths, so a record
            // that is merely a prefix of the expected one fails.
            EXPECT_TRUE(std::equal(record.begin(), record.end(), expected.begin(), expected.end()));
        }
        // Code 2 marks the end of the records. Asking once more than there are records shows that
        // the block holds no extra ones.
        EXPECT_EQ(dc8_records_next(&cursor, &record), 2);
        totals.original += layout.size();
        totals.coded += block_size;
    }
    return totals;
}

struct NamedSet {
    const char* name;
    RecordSet records;
};

std::vector<NamedSet> record_sets()
{
    std::vector<NamedSet> sets;
    sets.push_back({"ebcdic fixed", ebcdic_fixed(1500, 1)});
    sets.push_back({"text lines", text_lines(3000, 2)});
    sets.push_back({"random bytes", random_bytes(300, 100, 3)});
    sets.push_back({"empty records", RecordSet(500)});
    sets.push_back({"no records", {}});
    sets.push_back({"binary structured", binary_structured(1200, 4)});
    sets.push_back({"binary short repeats", binary_short_repeats(600, 7)});
    sets.push_back({"long runs", long_runs(5)});
    // 8 bytes less than the limit, because the block and its single record take 4 bytes each: the
    // layout then has exactly the largest permitted length.
    sets.push_back({"largest block", {Record(kDc8MaxDecodedLength - 8, 'x')}});
    sets.push_back({"largest random block", random_bytes(1, kDc8MaxDecodedLength - 8, 6)});
    sets.push_back({"one byte", {Record{0x42}}});
    return sets;
}

void print_stats(int charset, const Dc8EncodeStats& s)
{
    std::printf("charset %d: stored %u coded %u | new %u plain %u class %u class0 %u conversions %u code0 %u | "
                "mtf moves %u | phrases %u last-used %u wide %u added %u | lengths %u %u %u %u %u %u | "
                "base steps %u | wide in %u out %u biased %u widen %u\n",
                charset, s.stored_blocks, s.compressed_blocks, s.new_bytes, s.plain_literals, s.class_literals,
                s.class0_literals, s.class_conversions, s.code0_literals, s.mtf_moves, s.phrases,
                s.last_used_phrases, s.wide_phrases, s.phrases_added, s.length_codes[0], s.length_codes[1],
                s.length_codes[2], s.length_codes[3], s.length_codes[4], s.length_codes[5], s.length_base_steps,
                s.wide_entries, s.wide_exits, s.biased_items, s.widenings);
}

}  // namespace

TEST(Dc8RoundTrip, EveryRecordSetInBothCharacterSets)
{
    const auto sets = record_sets();
    for (int charset : {0, 1}) {
        // One set of counters runs through all record sets of a character set, so a code family
        // has to turn up in just one of them.
        Dc8EncodeStats stats{};
        for (const NamedSet& set : sets) {
            SCOPED_TRACE(set.name);
            Totals t = round_trip(set.records, charset, stats);
            std::printf("charset %d %-22s %8zu -> %8zu bytes\n", charset, set.name, t.original, t.coded);
        }
        print_stats(charset, stats);
        struct Family {
            const char* name;
            std::uint32_t count;
        };
        const Family families[] = {
            {"stored blocks", stats.stored_blocks},
            {"compressed blocks", stats.compressed_blocks},
            {"new bytes", stats.new_bytes},
            {"plain literal codes", stats.plain_literals},
            {"class codes", stats.class_literals},
            {"class code 0", stats.class0_literals},
            {"class codes closed at 15", stats.class_conversions},
            {"code 0 as plain code", stats.code0_literals},
            {"move-to-front moves", stats.mtf_moves},
            {"phrases", stats.phrases},
            {"last used phrases", stats.last_used_phrases},
            {"wide-mode phrases", stats.wide_phrases},
            {"length 2-3", stats.length_codes[0]},
            {"length 4-7", stats.length_codes[1]},
            {"length 8-23", stats.length_codes[2]},
            {"length 24-87", stats.length_codes[3]},
            {"length 88-215", stats.length_codes[4]},
            {"length 216-4311", stats.length_codes[5]},
            {"length base steps", stats.length_base_steps},
            {"wide mode entered", stats.wide_entries},
            {"wide mode left", stats.wide_exits},
            {"biased indexes", stats.biased_items},
            {"widenings", stats.widenings},
        };
        // This guards the test data itself: if a changed seed or generator no longer triggers a
        // family, the test fails even though all round trips still match.
        for (const Family& f : families)
            EXPECT_GT(f.count, 0u) << f.name << ", charset " << charset;
    }
}

TEST(Dc8RoundTrip, CodingPaysOnRecordsAndRandomDataIsStored)
{
    Dc8EncodeStats stats{};
    Totals text = round_trip(text_lines(3000, 7), 1, stats);
    Totals fixed = round_trip(ebcdic_fixed(1500, 8), 0, stats);
    // Integer form of "less than half": with 1000 original bytes, 499 coded bytes pass and 500 do
    // not.
    EXPECT_LT(text.coded * 10, text.original * 5) << "text lines should shrink by half at least";
    EXPECT_LT(fixed.coded * 10, fixed.original * 5) << "fixed records should shrink by half at least";

    // Separate counters, because the two sets above are expected to compress and would spoil the
    // check for zero compressed blocks.
    Dc8EncodeStats random_stats{};
    Totals random = round_trip(random_bytes(100, 200, 9), 1, random_stats);
    EXPECT_EQ(random_stats.compressed_blocks, 0u);
    EXPECT_GT(random_stats.stored_blocks, 0u);
    // Each stored block costs its layout plus 16 bytes. If all 100 records share a block, that is
    // 4 + 100 * 204 = 20404 bytes of layout and 20420 coded.
    EXPECT_EQ(random.coded, random.original + 16 * random_stats.stored_blocks);
}

TEST(Dc8Encoder, RejectsWhatItCannotCode)
{
    auto enc = dc8test::encoder(1);
    auto dec = dc8test::decoder(1);
    // One byte over the limit. The output buffer is sized to match, so the refusal comes from the
    // length of the data and not from lack of room.
    std::vector<std::uint8_t> data(kDc8MaxDecodedLength + 1, 'a');
    std::vector<std::uint8_t> out(data.size() + 16);
    std::size_t size = 0;
    EXPECT_EQ(dc8_encode_data(enc.get(), data, out, &size), code(Msg::BadData));
    std::span<const std::uint8_t> fits(data.data(), 100);
    // The room needed is the data plus 16 bytes, so for 100 bytes 115 is refused and 116 is just
    // enough.
    EXPECT_EQ(dc8_encode_data(enc.get(), fits, std::span(out.data(), 115), &size), -1);
    EXPECT_EQ(dc8_encode_data(enc.get(), fits, std::span(out.data(), 116), &size), 0);
    EXPECT_EQ(dc8_encode_data(dec.get(), fits, out, &size), -1);  // no compression buffers

    // Even empty records take 4 bytes each. Together with the 4 bytes of the block, this many of
    // them come out just above the limit although they carry no data.
    RecordSet too_many(kDc8MaxDecodedLength / 4);
    auto spans = spans_of(too_many);
    EXPECT_EQ(dc8_encode_records(enc.get(), spans, out, &size), code(Msg::BadData));
}
