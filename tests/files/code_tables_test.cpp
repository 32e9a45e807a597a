// Code tables: the built-in tables, loading a code table file, the choice
// by translate with the trim character, trimming and translating records.
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "params/run_settings.h"
#include "files/code_tables.h"
#include "files_test_util.h"
#include "support/codes.h"
#include "support/ebcdic.h"
#include "support/heap.h"

using namespace files_test;

namespace {

// Checks record translation and the tables behind it: translate_record against a plain lookup, the
// built-in tables as data, and the loading and choosing of a table through a RunSettings. The
// loaded table is state shared between tests, reached through code_table_first and
// code_table_second, so it is released when a test is done with it. A choosing test sets
// translate, trimChar and the table name, calls prepare_translation or choose_code_table, and
// reads codeTable and trimChar back. Choices are compared by pointer, which tells which table was
// taken and not merely what bytes it holds.
std::array<std::uint8_t, 256> table_of(const std::uint8_t* t)
{
    std::array<std::uint8_t, 256> out{};
    std::copy(t, t + 256, out.begin());
    return out;
}

// Every length around the 8- and 64-byte steps, at an odd place in a
// larger buffer: each byte is looked up, the bytes around stay untouched.
TEST(TranslateRecord, EveryLengthMatchesTableLookup)
{
    std::array<std::uint8_t, 256> table{};
    // 167 is odd, so i * 167 reaches each value modulo 256 once. The difference between result and
    // index, i * 166 + 13, is odd and so never 0, which means a byte that was skipped cannot look
    // translated. For example 1 becomes 180 and 2 becomes 347 - 256 = 91.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(i * 167 + 13);  // a permutation, no byte maps to itself
    using Translate = void (*)(std::span<std::uint8_t>, const std::uint8_t*);
    // Both functions are measured against the table lookup and not against each other, so an error
    // they share would still be seen.
    for (Translate translate : {&translate_record, &translate_record_portable}) {
        for (std::size_t length = 0; length <= 200; ++length) {
            // Leaves 65 bytes in front of the record and 65 behind it, so a 64-byte step taken too
            // early or too late still lands inside the buffer, where the comparison finds it.
            std::vector<std::uint8_t> buffer(length + 130);
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = static_cast<std::uint8_t>(i * 7 + length);
            const std::vector<std::uint8_t> before = buffer;
            translate(std::span(buffer).subspan(65, length), table.data());
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                // The range is half open: with length 8 the bytes 65 to 72 are translated, while
                // 64 and 73 have to keep their old values. With length 0 no byte is inside.
                const bool inside = i >= 65 && i < 65 + length;
                ASSERT_EQ(buffer[i], inside ? table[before[i]] : before[i]) << "length " << length << " at " << i;
            }
        }
    }
}

// The two lists pin known pairs in one direction. The loop behind them carries this over to the
// whole table by showing that the second table undoes the first.
TEST(BuiltinTables, AsciiEbcdicPair)
{
    const std::uint8_t* a2e = builtin_ascii_to_ebcdic();
    const std::uint8_t* e2a = builtin_ebcdic_to_ascii();
    // Printable characters as code page 500, with 0x7C as 0x6A.
    const std::pair<std::uint8_t, std::uint8_t> printable[] = {
        {' ', 0x40}, {'!', 0x4F}, {'A', 0xC1}, {'J', 0xD1}, {'S', 0xE2}, {'a', 0x81}, {'z', 0xA9},
        {'0', 0xF0}, {'[', 0x4A}, {']', 0x5A}, {'^', 0x5F}, {'|', 0x6A}, {'~', 0xA1}, {'@', 0x7C},
    };
    for (auto [a, e] : printable)
        EXPECT_EQ(a2e[a], e) << int(a);
    const std::pair<std::uint8_t, std::uint8_t> listed[] = {
        {0x04, 0x37}, {0x05, 0x2D}, {0x06, 0x2E}, {0x07, 0x2F}, {0x08, 0x16}, {0x09, 0x05}, {0x0A, 0x25},
        {0x14, 0x3C}, {0x15, 0x3D}, {0x16, 0x32}, {0x17, 0x26}, {0x1A, 0x3F}, {0x1B, 0x27}, {0x7F, 0x07},
        {0x00, 0x00}, {0x03, 0x03}, {0x0B, 0x0B}, {0x13, 0x13}, {0x18, 0x18}, {0x19, 0x19}, {0x1C, 0x1C},
        {0x1F, 0x1F}, {0x80, 0x20}, {0x81, 0x21}, {0x85, 0x15}, {0x86, 0x06}, {0x87, 0x17}, {0xA0, 0x41},
        {0xFF, 0xFF},
    };
    for (auto [a, e] : listed)
        EXPECT_EQ(a2e[a], e) << int(a);
    // A permutation, and the other table is its inverse.
    std::array<int, 256> seen{};
    for (int i = 0; i < 256; ++i) {
        // 256 inputs spread over 256 counters, so a count of 1 everywhere means that no EBCDIC
        // value is hit twice and none is left out.
        ++seen[a2e[i]];
        EXPECT_EQ(e2a[a2e[i]], i);
    }
    for (int count : seen)
        EXPECT_EQ(count, 1);
}

// These two tables are no inverse pair, so each direction has a list of its own. Going to EBCDIC,
// 0x5B and 0x8E both become 0x4A, while 0x4A goes back to 0x8E.
TEST(BuiltinTables, TransferFormatTables)
{
    const auto& e2a = codetab::kDtausEbcdicToAscii;
    const auto& a2e = codetab::kDtausAsciiToEbcdic;
    const std::pair<std::uint8_t, std::uint8_t> e2aPairs[] = {
        {0x40, 0x20}, {0xC1, 0x41}, {0xC9, 0x49}, {0xD1, 0x4A}, {0xD9, 0x52}, {0xE2, 0x53}, {0xE9, 0x5A},
        {0xF0, 0x30}, {0xF9, 0x39}, {0x4B, 0x2E}, {0x4E, 0x2B}, {0x50, 0x26}, {0x5B, 0x24}, {0x5C, 0x2A},
        {0x60, 0x2D}, {0x61, 0x2F}, {0x6B, 0x2C}, {0x6C, 0x25}, {0x4A, 0x8E}, {0xE0, 0x99}, {0x5A, 0x9A},
        {0xA1, 0xE1}, {0xCA, 0xBA}, {0xCF, 0xBF},
        {0x81, 0x81}, {0x00, 0x00}, {0x20, 0x20}, {0xFF, 0xFF},  // everything else unchanged
    };
    for (auto [e, a] : e2aPairs)
        EXPECT_EQ(e2a[e], a) << int(e);
    const std::pair<std::uint8_t, std::uint8_t> a2ePairs[] = {
        {0x20, 0x40}, {0x41, 0xC1}, {0x5A, 0xE9}, {0x30, 0xF0}, {0x2E, 0x4B}, {0x25, 0x6C},
        {0x5B, 0x4A}, {0x8E, 0x4A}, {0x5C, 0xE0}, {0x99, 0xE0}, {0x5D, 0x5A}, {0x9A, 0x5A},
        {0x7E, 0xA1}, {0xE1, 0xA1},
        {0xBA, 0xBA}, {0x61, 0x61}, {0x00, 0x00},  // not in the character set: unchanged
    };
    for (auto [a, e] : a2ePairs)
        EXPECT_EQ(a2e[a], e) << int(a);
}

class CodeTableFiles : public ::testing::Test {
protected:
    // A loaded table outlives the test that loaded it. Without the release, a later test that
    // expects nullptr from code_table_first would meet the table of an earlier one.
    void TearDown() override { release_code_table(); }
    // Writes a table whose halves can be told apart. Bytes 0 to 255 hold 255 - i, so entry 0 is
    // 255; from 256 on they hold i * 7 cut to a byte, so entry 257 is 1799 - 1792 = 7. The size is
    // free, so that refused sizes can be written too.
    std::string table_file(const std::string& name, std::size_t size)
    {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i < 256 ? 255 - i : i * 7);
        write_file(dir.file(name), data);
        return dir.file(name);
    }
    // An empty name means that no table file is asked for. trimChar starts at -1, not given, so a
    // test can see whether the choice of a table filled it in.
    std::unique_ptr<RunSettings> context(std::int32_t translate, const std::string& tableName = "")
    {
        auto ctx = std::make_unique<RunSettings>();
        ctx->translate = translate;
        ctx->trimChar = -1;
        ctx->codeTableName.set(tableName);
        return ctx;
    }
    TempDir dir;
    // Copies at addresses of their own: a codeTable equal to defE2A.data() must come from the
    // argument passed in and not from the built-in table.
    std::array<std::uint8_t, 256> defE2A = table_of(builtin_ebcdic_to_ascii());
    std::array<std::uint8_t, 256> defA2E = table_of(builtin_ascii_to_ebcdic());
};

// The refused loads come first, while nothing is loaded, so the nullptr check shows that none of
// them left a table behind.
TEST_F(CodeTableFiles, SizesAndErrors)
{
    EXPECT_EQ(load_code_table(table_file("t300", 300).c_str()), code(Msg::CodeTableSize));
    EXPECT_EQ(load_code_table(table_file("t0", 0).c_str()), code(Msg::CodeTableSize));
    EXPECT_EQ(load_code_table(dir.file("none").c_str()), code(Msg::CodeTableMissing));
    EXPECT_EQ(code_table_first(), nullptr);
    // Makes the allocation inside the load fail. The 0 afterwards switches this off again before
    // the loads that have to succeed.
    heap_fail_at(1);
    EXPECT_EQ(load_code_table(table_file("t256", 256).c_str()), code(Msg::AllocationFailed));
    heap_fail_at(0);

    ASSERT_EQ(load_code_table(table_file("t256", 256).c_str()), 0);
    // A file of 256 bytes serves both directions, so both pointers are the same; a file of 512
    // bytes is split in the middle.
    EXPECT_EQ(code_table_first(), code_table_second());
    EXPECT_EQ(code_table_first()[0], 255);
    ASSERT_EQ(load_code_table(table_file("t512", 512).c_str()), 0);
    EXPECT_EQ(code_table_second(), code_table_first() + 256);
    EXPECT_EQ(code_table_second()[1], static_cast<std::uint8_t>(257 * 7));
    // A failed load keeps the table that was there.
    EXPECT_EQ(load_code_table(table_file("t300", 300).c_str()), code(Msg::CodeTableSize));
    EXPECT_NE(code_table_first(), nullptr);
}

TEST_F(CodeTableFiles, ChoiceByTranslate)
{
    std::string t256 = table_file("t256", 256), t512 = table_file("t512", 512);
    struct Case {
        std::string file;
        std::int32_t translate;
        int half;  // 0 first, 1 second, 2 definitions e/a, 3 definitions a/e
    };
    const Case cases[] = {
        {t256, codetab::kTranslateEA, 0}, {t256, codetab::kTranslateAE, 0},
        {t512, codetab::kTranslateEA, 0}, {t512, codetab::kTranslateTab1, 0},
        {t512, codetab::kTranslateAE, 1}, {t512, codetab::kTranslateTab2, 1},
        {"", codetab::kTranslateEA, 2},   {"", codetab::kTranslateTab2, 3},
    };
    for (const Case& c : cases) {
        // Each case starts without a table. Otherwise the cases with an empty name could find the
        // t512 table of the case before them.
        release_code_table();
        auto ctx = context(c.translate, c.file);
        ASSERT_EQ(prepare_translation(*ctx, defE2A.data(), defA2E.data()), 0);
        // Worked out after the call, because code_table_first gives the new table only once it is
        // loaded.
        const std::uint8_t* expect = c.half == 0   ? code_table_first()
                                     : c.half == 1 ? code_table_first() + 256
                                     : c.half == 2 ? defE2A.data()
                                                   : defA2E.data();
        EXPECT_EQ(ctx->codeTable, expect) << c.file << " " << c.translate;
    }
}

// A file of 300 bytes is refused when it is loaded, so a result of 0 shows that the name is not
// followed when translate is none.
TEST_F(CodeTableFiles, TranslateNoneIgnoresTheTable)
{
    auto ctx = context(codetab::kTranslateNone, table_file("t300", 300));
    EXPECT_EQ(prepare_translation(*ctx, defE2A.data(), defA2E.data()), 0);
    EXPECT_EQ(ctx->codeTable, nullptr);
    EXPECT_EQ(code_table_first(), nullptr);  // not loaded
    // With translation the same file is refused.
    ctx = context(codetab::kTranslateEA, table_file("t300", 300));
    EXPECT_EQ(prepare_translation(*ctx, defE2A.data(), defA2E.data()), code(Msg::CodeTableSize));
    // No table anywhere.
    ctx = context(codetab::kTranslateEA);
    // With no file name and null for both definitions there is nothing to fall back on, and this
    // is an error rather than a run without translation.
    EXPECT_EQ(prepare_translation(*ctx, nullptr, nullptr), code(Msg::CodeTableMissing));
}

TEST_F(CodeTableFiles, TrimCharacterRule)
{
    // e/a with a table that turns 0x40 into a blank: the EBCDIC blank is trimmed.
    auto ctx = context(codetab::kTranslateEA);
    ASSERT_EQ(choose_code_table(*ctx, defE2A.data(), defA2E.data()), 0);
    EXPECT_EQ(ctx->trimChar, 0x40);
    Bytes record{0xC1, 0xC2, 0x40, 0x40, 0x40};
    // Trimming comes before translating because the trim character is a byte of the untranslated
    // record: five bytes shrink to two, and C1 C2 become AB. After translation the blanks would be
    // 0x20, and 0x40 would match none of them.
    record.resize(trimmed_length(record, static_cast<std::uint8_t>(ctx->trimChar)));
    translate_record(record, ctx->codeTable);
    EXPECT_EQ(record, bytes("AB"));

    // A given trim character stays; a/e never changes it.
    ctx = context(codetab::kTranslateEA);
    ctx->trimChar = 0x20;
    ASSERT_EQ(choose_code_table(*ctx, defE2A.data(), defA2E.data()), 0);
    EXPECT_EQ(ctx->trimChar, 0x20);
    ctx = context(codetab::kTranslateAE);
    ASSERT_EQ(choose_code_table(*ctx, defE2A.data(), defA2E.data()), 0);
    EXPECT_EQ(ctx->trimChar, -1);
    // A table that keeps 0x40 leaves the default to the parser.
    ctx = context(codetab::kTranslateTab1, table_file("t256", 256));
    // Entry 0x40 of this file is 255 - 64 = 191 and no blank, so trimChar stays at -1.
    ASSERT_EQ(prepare_translation(*ctx, defE2A.data(), defA2E.data()), 0);
    EXPECT_EQ(ctx->trimChar, -1);
    // A record made up of nothing but trim characters shrinks to length 0.
    EXPECT_EQ(trimmed_length(bytes("   "), 0x20), 0u);
}

}  // namespace

namespace {

TEST(ShippedCodeTables, GermanTableTranslatesTrimmedRecords)
{
    // The front end's request: translate=e/a with the German code page file.
    auto ctx = std::make_unique<RunSettings>();
    ctx->translate = codetab::kTranslateEA;
    ctx->trimChar = -1;
    const std::string tableName = std::string(ZOLT_TEST_BIN_DIR) + "/ISO8859CP273.tab";
    ctx->codeTableName.set(tableName);
    // Null for both definitions leaves the file as the one source of a table, so the bytes checked
    // below come from it.
    ASSERT_EQ(prepare_translation(*ctx, nullptr, nullptr), 0);
    EXPECT_EQ(ctx->codeTable, code_table_first());
    EXPECT_EQ(ctx->trimChar, 0x40);
    // "Grüße" in code page 273, followed by EBCDIC blanks.
    Bytes record{0xC7, 0x99, 0xD0, 0xA1, 0x85, 0x40, 0x40, 0x40};
    record.resize(trimmed_length(record, 0x40));
    translate_record(record, ctx->codeTable);
    EXPECT_EQ(record, (Bytes{'G', 'r', 0xFC, 0xDF, 'e'}));
    // a/e takes the second half: back to code page 273.
    ctx->translate = codetab::kTranslateAE;
    ASSERT_EQ(prepare_translation(*ctx, nullptr, nullptr), 0);
    // The record still holds the translated text, so this completes a round trip. The three blanks
    // do not come back, since they were trimmed and not translated.
    translate_record(record, ctx->codeTable);
    EXPECT_EQ(record, (Bytes{0xC7, 0x99, 0xD0, 0xA1, 0x85}));
    // There is no fixture here to release the table.
    release_code_table();
}

}  // namespace
