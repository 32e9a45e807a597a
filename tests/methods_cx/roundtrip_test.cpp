// Encoder -> decoder round trips for CX8, CX7 and VR8 in both character sets
// over varied record sets, counting the code families each encoder used.
#include "cx_test_util.h"
#include "methods/cx_charset.h"

#include <gtest/gtest.h>

#include <random>

using namespace cxtest;

namespace {

// One block's worth of input: the records, the encoder options to code them with, and a name that
// is printed when a check on this set fails.
struct RecordSet {
    std::string name;
    std::vector<Bytes> records;
    CxEncodeOptions options;
};

struct Chars {
    std::uint8_t space, zero, letter;
};

// The EBCDIC bytes are the code points of the same characters: 0x40 blank, 0xF0 digit zero, 0xA7
// the letter x.
Chars chars_of(int charset)
{
    return charset == kCharsetAscii ? Chars{0x20, 0x30, 'x'} : Chars{0x40, 0xF0, 0xA7};
}

Bytes text(std::mt19937& rng, std::size_t n)
{
    // These are ASCII codes whichever character set is under test; to an EBCDIC context they are
    // just varied bytes. The modulus below leaves out the terminating NUL.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,-/";
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<std::uint8_t>(alphabet[rng() % (sizeof alphabet - 1)]);
    return b;
}

Bytes random_bytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<std::uint8_t>(rng());
    return b;
}

// Records of fixed fields: a name padded with blanks, numbers with leading
// digit zeros, binary zeros, trailing blanks.
std::vector<Bytes> field_records(std::mt19937& rng, const Chars& ch, unsigned count)
{
    std::vector<Bytes> records;
    for (unsigned i = 0; i < count; ++i) {
        Bytes r = text(rng, 3 + rng() % 15);
        // A name of 3 to 17 bytes grows to 20, so at least three blanks follow it.
        r.resize(20, ch.space);
        const Bytes number = text(rng, 1 + rng() % 4);
        // The number has 1 to 4 characters, so 7 to 4 digit zeros go in front and the field is 8
        // bytes wide. For example, size 3 gives 8 - 3 = 5 zeros.
        r.insert(r.end(), 8 - number.size() % 8, ch.zero);
        r.insert(r.end(), number.begin(), number.end());
        r.insert(r.end(), 6, 0x00);
        const Bytes tail = text(rng, rng() % 40);
        r.insert(r.end(), tail.begin(), tail.end());
        r.insert(r.end(), rng() % 30, ch.space);
        records.push_back(r);
    }
    return records;
}

// Records made of segments of one byte (zero, blank, digit zero, a letter) of
// the given length, equal in every record so that columns form long runs.
std::vector<Bytes> segment_records(std::mt19937& rng, const Chars& ch, unsigned count, std::size_t segment)
{
    Bytes common;
    for (std::uint8_t b : {std::uint8_t{0}, ch.space, ch.zero, ch.letter}) {
        common.insert(common.end(), segment, b);
        // The separator differs from all four segment bytes in both character sets, so each run
        // ends after exactly the segment length.
        common.push_back('k');
    }
    std::vector<Bytes> records;
    for (unsigned i = 0; i < count; ++i) {
        Bytes r = common;
        // Tails of 0 to 6 bytes make the lengths rise within each seven records, so a set of
        // several records is not in longest-first order.
        const Bytes tail = text(rng, i % 7);
        r.insert(r.end(), tail.begin(), tail.end());
        records.push_back(r);
    }
    return records;
}

// A literal stream whose value differences hit every VR8 group code: zeros,
// multiples of 64, 32, 16, 8, 4 and 2, the (16m, 16m + 4) values, short and
// long stretches of odd values, and the given ending.
Bytes difference_record(int charset, std::mt19937& rng, int ending)
{
    // The first entry is the starting value itself; every later one is XORed onto the value before
    // it.
    std::vector<unsigned> d = {0x47};
    auto group = [&](std::initializer_list<unsigned> v) { d.insert(d.end(), v); };
    auto odd = [&](unsigned n) {
        // Setting the lowest bit makes each difference odd, so it is no multiple of 2 and fits
        // none of the even groups.
        for (unsigned i = 0; i < n; ++i)
            d.push_back((rng() & 0xFE) | 1);
    };
    group({0, 0, 0, 0});
    d.insert(d.end(), 13, 0);
    group({64, 128, 0, 192});
    group({32, 224, 0, 96});
    group({16, 240, 48, 0});
    group({4, 16, 20, 244});
    group({8, 248, 0, 24});
    group({12, 252, 0, 4});
    group({2, 254, 6, 0});
    odd(4);
    odd(40);
    group({0, 0, 0, 0});
    if (ending == 0)
        odd(3);  // a final stored group shorter than four
    else if (ending == 1)
        d.insert(d.end(), 10, 0);  // final zeros
    else
        group({64, 0, 0, 0});  // ends with the end code
    Bytes out;
    unsigned x = 0;
    for (unsigned v : d) {
        // Running XOR turns differences into values: after 0x47 a difference of 0 keeps 0x47 and
        // so repeats the byte, and 64 then gives 0x07. All differences are below 256, so x stays a
        // valid index into the ordering table.
        x ^= v;
        out.push_back(kVr8Order[charset][x]);
    }
    return out;
}

std::vector<RecordSet> record_sets(int charset)
{
    // The fixed seed gives the same sets on each run. All sets draw from this one generator in
    // turn, so adding or moving a set changes the data of those after it, and possibly which code
    // families they reach.
    std::mt19937 rng(1234 + charset);
    const Chars ch = chars_of(charset);
    std::vector<RecordSet> sets;
    sets.push_back({"fields", field_records(rng, ch, 60), {}});
    sets.push_back({"one field record", field_records(rng, ch, 1), {}});
    // Bytes{ch.space} is a vector holding one blank; with parentheses it would be that many zero
    // bytes.
    sets.push_back({"empty and short", {{}, bytes("a"), bytes("ab"), {}, bytes("abc"), Bytes{ch.space}}, {}});
    sets.push_back({"all empty", {{}, {}, {}}, {}});
    // The inner braces are one record of length zero. This is not a list without records, which
    // the VR8 encoder refuses with 60.
    sets.push_back({"one empty", {{}}, {}});
    std::vector<Bytes> random;
    for (int i = 0; i < 20; ++i)
        random.push_back(random_bytes(rng, rng() % 700));
    sets.push_back({"random", random, {}});
    sets.push_back({"one random", {random_bytes(rng, 5000)}, {}});
    // Read column by column, a segment yields count times segment equal bytes, so these sets span
    // runs from 1 x 2 = 2 to 200 x 30 = 6000.
    for (unsigned count : {1u, 3u, 7u, 20u, 200u})
        for (std::size_t segment : {2u, 5u, 9u, 18u, 30u})
            sets.push_back({"segments " + std::to_string(count) + "x" + std::to_string(segment),
                            segment_records(rng, ch, count, segment), {}});
    sets.push_back({"repeats",
                    {cat({bytes("abc"), repeat('z', 300)}), repeat('q', 10), {}, cat({bytes("x"), repeat(0, 200)}),
                     bytes("yy"), repeat(ch.space, 256), bytes("ab")},
                    {}});
    // 256 equal bytes are one byte plus 255 repeats of it, which exactly reaches the largest
    // repeat count.
    sets.push_back({"one record with 255 repeats", {cat({bytes("k"), repeat('m', 256)})}, {}});
    Bytes mixed;
    while (mixed.size() < 60000) {
        const Bytes t = rng() % 2 ? text(rng, rng() % 300) : repeat(static_cast<std::uint8_t>(rng()), rng() % 3000);
        mixed.insert(mixed.end(), t.begin(), t.end());
    }
    // The last stretch may overshoot, so the record is cut back to 60000 bytes, below the 65531
    // that a single record may have.
    mixed.resize(60000);
    sets.push_back({"one long mixed record", {mixed}, {}});
    std::vector<Bytes> many;
    for (int i = 0; i < 255; ++i)
        many.push_back(text(rng, rng() % 50));
    sets.push_back({"255 records", many, {}});
    // Columns of long records, eight at a time: equal lengths, and lengths
    // that end records every few columns, with record counts that are no
    // multiple of eight.
    sets.push_back({"255 fields of 120", std::vector<Bytes>(255, text(rng, 120)), {}});
    std::vector<Bytes> staggered;
    for (int i = 0; i < 123; ++i)
        staggered.push_back(text(rng, 60 + rng() % 90));
    sets.push_back({"123 records of 60 to 149", staggered, {}});
    CxEncodeOptions literal_only;
    // Zero differences are repeated bytes that could also be coded as fills. A difference record
    // is only about 100 bytes long, so no run in it comes near this minimum and the bytes stay in
    // the literal stream.
    literal_only.vr8_min_fill = 100000;
    for (int ending = 0; ending < 3; ++ending)
        sets.push_back({"differences " + std::to_string(ending), {difference_record(charset, rng, ending)}, literal_only});
    sets.push_back({"differences in columns",
                    {difference_record(charset, rng, 2), difference_record(charset, rng, 1), difference_record(charset, rng, 0)},
                    literal_only});
    // The same sets again with small pieces, end codes and blanks.
    const std::size_t plain = sets.size();
    for (std::size_t i = 0; i < plain; ++i) {
        // A copy, not a reference: push_back below may reallocate the vector. The copy also keeps
        // options already set, such as the fill minimum of the difference sets.
        RecordSet s = sets[i];
        s.name += " (small pieces, end codes, blanks)";
        s.options.piece_limit = 700;
        s.options.end_codes = true;
        s.options.cx7_blank_every = 3;
        // Alternates so that the second pass covers blocks with and without repeat cutting.
        s.options.cut_repeats = i % 2 == 0;
        sets.push_back(s);
    }
    return sets;
}

// Walks the enumeration from first to last inclusive, so it relies on each method's families being
// declared consecutively. A family added inside the range is checked automatically; one added
// after its end is missed until the bounds here change.
std::vector<CxFamily> families_of(int method)
{
    std::vector<CxFamily> f;
    const auto [first, last] = method == kMethodCX8   ? std::pair{CxFamily::Cx8LiteralShort, CxFamily::Cx8FillMid}
                               : method == kMethodCX7 ? std::pair{CxFamily::Cx7LiteralUpper, CxFamily::Cx7End}
                                                      : std::pair{CxFamily::Vr8RunLiteralShort, CxFamily::Vr8GroupEnd};
    for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i)
        f.push_back(static_cast<CxFamily>(i));
    return f;
}

class RoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

}  // namespace

// One writer, one reader and one block object serve all sets, so state left over from an earlier
// block would show up as a mismatch in a later one.
TEST_P(RoundTrip, EveryRecordSetAndEveryCodeFamily)
{
    const auto [method, charset] = GetParam();
    auto writer = make_ctx(method, charset, kModeCompress);
    auto reader = make_ctx(method, charset, kModeDecompress);
    ASSERT_TRUE(writer && reader);
    CxEncodeStats stats;
    CxEncodedBlock block;
    unsigned sorted_blocks = 0;
    for (const RecordSet& set : record_sets(charset)) {
        // The spans only view the records, so the set must outlive the encode call.
        std::vector<std::span<const std::uint8_t>> list(set.records.begin(), set.records.end());
        ASSERT_EQ(writer->encode_block(writer.get(), list, set.options, block, &stats), 0) << set.name;
        EXPECT_EQ(block.record_count, set.records.size());
        // Adds 0 or 1 per block; the check after the loop makes sure that the reordering path was
        // taken at least once.
        sorted_blocks += block.sorted;
        const Decoded d = decode(reader.get(), block.data, block.sorted, block.record_count);
        ASSERT_EQ(d.rc, 0) << set.name;
        // Compared in the original order: for a sorted block the decoder has to put the records
        // back in their places.
        EXPECT_EQ(d.records, set.records) << set.name;
    }
    EXPECT_GT(sorted_blocks, 0u);
    for (CxFamily f : families_of(method)) {
        // The counts cover all sets together. Changing the data or options can fail here although
        // every round trip still holds, because some code is then no longer exercised.
        EXPECT_GT(stats[f], 0u) << cx_family_name(f);
        std::printf("  %-22s %u\n", cx_family_name(f), stats[f]);
    }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndCharsets, RoundTrip,
                         ::testing::Values(std::pair{kMethodCX8, kCharsetAscii}, std::pair{kMethodCX8, kCharsetEbcdic},
                                           std::pair{kMethodCX7, kCharsetAscii}, std::pair{kMethodCX7, kCharsetEbcdic},
                                           std::pair{kMethodVR8, kCharsetAscii}, std::pair{kMethodVR8, kCharsetEbcdic}));

TEST(CxEncoder, SortsLongestFirstAndKeepsOrderWhenAlreadySorted)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii, kModeCompress);
    const Bytes a = bytes("abc"), b = bytes("defgh"), c = bytes("");
    CxEncodedBlock block;
    const std::span<const std::uint8_t> unsorted[] = {a, b, c};
    ASSERT_EQ(ctx->encode_block(ctx.get(), RecordList(unsorted), {}, block, nullptr), 0);
    EXPECT_TRUE(block.sorted);
    // Header planes 0 0 0 | 9 7 4 | 2 1 3 | 0 0 0: three zeros, six literal
    // bytes, three zeros.
    const Bytes header = {0x00, 0x09, 0x82, 0x05, 9, 7, 4, 2, 1, 3, 0x82};
    // The first two bytes count the nine header bytes that follow. The lengths are record size
    // plus 4, longest first (5, 3, 0 give 9, 7, 4), and 2 1 3 are the records' original positions.
    // The outer zero planes are the high length bytes and the repeat counts.
    EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + 11), header);
    const std::span<const std::uint8_t> presorted[] = {b, a, c};
    ASSERT_EQ(ctx->encode_block(ctx.get(), RecordList(presorted), {}, block, nullptr), 0);
    EXPECT_FALSE(block.sorted);
}

TEST(CxEncoder, CutsRepeatsUpTo255)
{
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii, kModeCompress);
    // Of the 300 equal bytes 255 are cut, leaving "ab" and 45 of them: 47 bytes, plus 4 is the 51
    // expected below.
    const Bytes r = cat({bytes("ab"), repeat('z', 300)});
    const std::span<const std::uint8_t> list[] = {r};
    CxEncodedBlock block;
    ASSERT_EQ(ctx->encode_block(ctx.get(), RecordList(list), {}, block, nullptr), 0);
    // Single header: length 4 + 302 - 255 = 51, sequence 1, repeat 255.
    EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + 7), (Bytes{0x00, 0x05, 0x03, 0x00, 51, 1, 255}));
}

TEST(CxEncoder, RejectsWhatABlockCannotHold)
{
    auto ctx = make_ctx(kMethodVR8, kCharsetAscii, kModeCompress);
    CxEncodedBlock block;
    std::mt19937 rng(5);
    // Random content has no long run at its end, so repeat cutting does not bring the record back
    // under the limit.
    const Bytes small = bytes("a"), big = random_bytes(rng, 32766);
    std::vector<std::span<const std::uint8_t>> list;
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, {}, block, nullptr), 60);
    list.assign(256, small);
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, {}, block, nullptr), 60);
    list.assign(255, small);
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, {}, block, nullptr), 0);
    list = {big, small};  // 32766 + 4 > 0x8001
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, {}, block, nullptr), 60);
    // One byte less: 32765 + 4 = 32769 = 0x8001, exactly the limit for a block of several records.
    list = {std::span<const std::uint8_t>(big).first(32765), small};
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, {}, block, nullptr), 0);
    const Bytes huge = repeat(7, 65532);
    list = {huge};
    CxEncodeOptions no_cut;
    // The record is a single repeated byte, so cutting would take 255 off its length and hide the
    // limit tested here.
    no_cut.cut_repeats = false;
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, no_cut, block, nullptr), 60);
    // A single record may go further: 65531 + 4 = 65535 still fits the two-byte length, while
    // 65532 + 4 = 65536 does not.
    list = {std::span<const std::uint8_t>(huge).first(65531)};
    EXPECT_EQ(ctx->encode_block(ctx.get(), list, no_cut, block, nullptr), 0);
    // The temporary context lives until the end of this full expression, and Decoded holds its own
    // copies of the records.
    const Decoded d = decode(make_ctx(kMethodVR8, kCharsetAscii).get(), block.data, block.sorted, 1);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.records[0].size(), 65531u);
}
