/*
 * Checks the context that the decoders and encoders work through: its size, the arguments its
 * builders refuse, and the entry points, fill characters and tables it holds for each method,
 * character set and mode. A builder makes the context on the heap and stores the context's own
 * address in it; the entry points tested here compare that address before they work. The tests
 * share the heap's allocation counter and failure setting, so a test that changes the setting has
 * to put it back.
 */
#include "cx_test_util.h"
#include "methods/cx_charset.h"
#include "support/heap.h"

#include <gtest/gtest.h>

#include <set>

using namespace cxtest;

// Pins the size of the record and of its heap block, which are the same. A field added, removed or
// widened shows up here first.
TEST(CxContext, RecordLayout)
{
    EXPECT_EQ(sizeof(CxCtx), 2352u);
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(heap_size(ctx.get()), 2352);
    EXPECT_EQ(ctx->self, ctx.get());
}

// Valid are modes 0 to 3, methods 0 to 2 and character sets 0 and 1. The allocation count must not
// move, so the checks have to come before the memory is requested. With several bad arguments the
// first check decides: 5, 7, 9 gives 20, not 22 or 26.
TEST(CxContext, BuilderRejectsArgumentsWithoutAllocating)
{
    struct Case { int mode, method, charset, code; };
    const Case cases[] = {
        {4, 0, 1, 20}, {-1, 0, 1, 20}, {0, 3, 1, 22}, {0, -1, 0, 22}, {0, 0, 2, 26}, {3, 2, -1, 26},
        {5, 7, 9, 20},  // the mode is checked first
        {0, 5, 9, 22},  // then the method
    };
    for (const Case& c : cases) {
        const long before = heap_alloc_count();
        int rc = 0;
        EXPECT_EQ(cx_ctx_create(c.mode, c.method, c.charset, 0, &rc), nullptr);
        EXPECT_EQ(rc, c.code) << c.mode << " " << c.method << " " << c.charset;
        EXPECT_EQ(heap_alloc_count(), before);
    }
}

TEST(CxContext, NoMemoryIsMinusOne)
{
    heap_fail_at(1);
    int rc = 0;
    EXPECT_EQ(cx_ctx_create(0, kMethodVR8, kCharsetEbcdic, 0, &rc), nullptr);
    EXPECT_EQ(rc, -1);
    // The setting belongs to the heap and outlives this test, so it is cleared for the tests that
    // run later.
    heap_fail_at(0);
}

TEST(CxContext, FieldsAndEntryPointsByMode)
{
    // The read side's builder installs the decoders unless the mode is 1; the
    // write side's adds the encoders unless the mode is 0.
    for (bool with_encoders : {false, true})
        for (int mode = 0; mode < 4; ++mode)
            for (int method = 0; method < 3; ++method)
                for (int charset = 0; charset < 2; ++charset) {
                    // Starts at a value no builder is expected to return, so the 0 below proves
                    // that success was written too.
                    int rc = -99;
                    CtxPtr ctx(with_encoders ? cx_ctx_create_with_encoders(mode, method, charset, 'Q', &rc)
                                             : cx_ctx_create(mode, method, charset, 'Q', &rc));
                    ASSERT_EQ(rc, 0);
                    EXPECT_EQ(ctx->charset, charset);
                    EXPECT_EQ(ctx->method, method);
                    EXPECT_EQ(ctx->mode, mode);
                    EXPECT_EQ(ctx->option, 'Q');
                    // The mode alone decides about the decoder, whichever builder is used. Mode 1
                    // from the read side's builder therefore gives a context with neither a piece
                    // decoder nor encoders.
                    EXPECT_EQ(ctx->decode_piece != nullptr, mode != 1);
                    EXPECT_EQ(ctx->encode_block != nullptr, with_encoders && mode != 0);
                    EXPECT_EQ(ctx->encode_piece != nullptr, with_encoders && mode != 0);
                    const bool vr8 = method == kMethodVR8;
                    EXPECT_EQ(ctx->space, vr8 ? 0u : (charset ? 0x20u : 0x40u));
                    EXPECT_EQ(ctx->digit_zero, vr8 ? 0u : (charset ? 0x30u : 0xF0u));
                }
    auto cx8 = make_ctx(kMethodCX8, kCharsetAscii), vr8 = make_ctx(kMethodVR8, kCharsetAscii);
    auto cx7 = make_ctx(kMethodCX7, kCharsetAscii);
    // The decoder table: VR8 shares the CX8 block layout.
    EXPECT_EQ(method_decoder(kMethodCX8)->decode, cx8_decode_records);
    EXPECT_EQ(method_decoder(kMethodVR8)->decode, cx8_decode_records);
    EXPECT_EQ(method_decoder(kMethodCX7)->decode, cx7_decode_records);
    // VR8 brings its own piece decoder to the shared block layout, and for CX7 the character set
    // picks one of two.
    EXPECT_EQ(vr8->decode_piece, vr8_decode_piece);
    EXPECT_EQ(cx7->decode_piece, cx7_decode_piece_ascii);
    EXPECT_EQ(make_ctx(kMethodCX7, kCharsetEbcdic)->decode_piece, cx7_decode_piece_ebcdic);
}

// Two letters make one header byte: table1 gives the high half and table2 the low half. "B" and
// "F" give 0x10 and 0x05, together 0x15.
TEST(CxContext, Cx7LetterTables)
{
    for (int charset = 0; charset < 2; ++charset) {
        auto ctx = make_ctx(kMethodCX7, charset);
        // The EBCDIC letters are listed one by one because they are not contiguous: "I" is 0xC9
        // and "J" is 0xD1.
        const std::uint8_t* letters = charset ? reinterpret_cast<const std::uint8_t*>("ABCDEFGHIJKLMNOP")
                                              : reinterpret_cast<const std::uint8_t*>(
                                                    "\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xD1\xD2\xD3\xD4\xD5\xD6\xD7");
        int nonzero = 0;
        for (int b = 0; b < 256; ++b)
            nonzero += ctx->tables.table1[b] != 0;
        // "B" to "P" are the 15 entries that are not 0. "A" shares the value 0 with the bytes that
        // are no header letters, so the table cannot tell them apart.
        EXPECT_EQ(nonzero, 15);
        EXPECT_EQ(ctx->tables.table1[letters[0]], 0);  // "A" is 0
        for (int v = 1; v < 16; ++v) {
            EXPECT_EQ(ctx->tables.table1[letters[v]], v << 4);
            EXPECT_EQ(ctx->tables.table2[letters[v]], v);
        }
    }
}

TEST(CxContext, Vr8Tables)
{
    for (int charset = 0; charset < 2; ++charset) {
        auto ctx = make_ctx(kMethodVR8, charset);
        // Bytes have 256 possible values, so 256 different ones mean that none is missing.
        std::set<int> seen(std::begin(ctx->tables.table1), std::end(ctx->tables.table1));
        EXPECT_EQ(seen.size(), 256u) << "the ordering is a permutation";
        EXPECT_EQ(ctx->tables.table2[0], 0);
        EXPECT_EQ(ctx->tables.table2[1], 4);
        EXPECT_EQ(ctx->tables.table2[30], 240);
        EXPECT_EQ(ctx->tables.table2[31], 244);
        EXPECT_EQ(ctx->tables.table2[32], 0);
        // Each two-bit group of the index moves to the top of its own byte, highest group first:
        // digits 0, 1, 2, 3 times 64. For 255 all four digits are 3, hence 192 throughout.
        const std::uint8_t expect_27[4] = {0, 64, 128, 192};  // 27 = 0·64 + 1·16 + 2·4 + 3
        EXPECT_EQ(0, std::memcmp(ctx->tables.table3[27], expect_27, 4));
        const std::uint8_t expect_255[4] = {192, 192, 192, 192};
        EXPECT_EQ(0, std::memcmp(ctx->tables.table3[255], expect_255, 4));
    }
    // The ordering starts with the digit zero of the character set, 0x30 in ASCII and 0xF0 in
    // EBCDIC.
    EXPECT_EQ(make_ctx(kMethodVR8, kCharsetAscii)->tables.table1[0], 0x30);
    EXPECT_EQ(make_ctx(kMethodVR8, kCharsetAscii)->tables.table1[255], 0xEF);
    EXPECT_EQ(make_ctx(kMethodVR8, kCharsetEbcdic)->tables.table1[0], 0xF0);
    EXPECT_EQ(make_ctx(kMethodVR8, kCharsetEbcdic)->tables.table1[17], 0x7E);
}

TEST(CxContext, EveryEntryPointChecksTheSelfPointer)
{
    // Mode 2 installs the encoders too; the copy takes over that pointer, so encode_block can be
    // called through it below.
    auto ctx = make_ctx(kMethodCX8, kCharsetAscii, 2);
    CxCtx copy = *ctx;  // a copy's first word does not point to itself
    std::vector<std::uint8_t> out(4096);
    std::vector<RecordSpan> spans(kCxMaxRecords);
    RecordIndex index{spans.data(), kCxMaxRecords};
    // One record of length 4, which is valid and empty. The same input is refused with the copy
    // and accepted with the original, so the context makes the difference.
    const Bytes block = block_of({{0x03, 0, 4, 1, 0}});
    BlockInput input;
    input.block = block;
    input.length = block.size();
    input.recordCount = 1;
    EXPECT_EQ(cx8_decode_records(&copy, input, out, index), -1);
    EXPECT_EQ(cx7_decode_records(&copy, input, out, index), -1);
    const Bytes record = bytes("abc");
    const std::span<const std::uint8_t> list[] = {record};
    CxEncodedBlock encoded;
    EXPECT_EQ(copy.encode_block(&copy, RecordList(list), {}, encoded, nullptr), -1);
    // A refused release must leave both objects alone: the copy is on the stack, and the original
    // is used again below and freed by its owner.
    EXPECT_EQ(cx_ctx_release(&copy), -1);
    EXPECT_EQ(cx_ctx_release(nullptr), -1);
    // The original still works.
    EXPECT_EQ(cx8_decode_records(ctx.get(), input, out, index), 0);
    EXPECT_EQ(index.count, 1u);
}
