/*
 * Checks the life cycle of a Dc8Ctx: creation from a mode and a character set, the buffers it then
 * owns, and its release. Each successful create is paired with one release that must return 0. The
 * allocation test arms a failure through the heap support code, so its order of arming, creating
 * and disarming matters.
 */
#include "methods/dc8_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/heap.h"

TEST(Dc8Context, SignatureFollowsTheCharacterSet)
{
    struct Case {
        int charset;
        // Seven bytes with no terminating zero, hence memcmp with an explicit length below.
        std::uint8_t signature[7];
    };
    const Case cases[] = {
        {1, {'B', '0', 'D', 'Z', 'O', 'L', 'T'}},
        {0, {0xC2, 0xF0, 0xC4, 0xE9, 0xD6, 0xD3, 0xE3}},
        {2, {0xC2, 0xF0, 0xC4, 0xE9, 0xD6, 0xD3, 0xE3}},  // anything but 1 is EBCDIC
    };
    for (const Case& c : cases) {
        Dc8Ctx* ctx = dc8_ctx_create(0, c.charset);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->self, ctx);
        EXPECT_EQ(ctx->charset, static_cast<std::uint32_t>(c.charset));
        EXPECT_EQ(std::memcmp(ctx->signature, c.signature, 7), 0) << "charset " << c.charset;
        EXPECT_EQ(dc8_ctx_release(ctx), 0);
    }
}

TEST(Dc8Context, BuffersFollowTheMode)
{
    struct Case {
        int mode;
        // Expected heap_size per buffer slot; 0 marks a slot the mode leaves without a buffer.
        long sizes[5];
    };
    const Case cases[] = {
        {0, {0, 0, 131070, 131070, 131070}},
        {1, {1048560, 262144, 0, 0, 0}},
        {2, {1048560, 262144, 0, 0, 0}},
        {3, {1048560, 262144, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Dc8Ctx* ctx = dc8_ctx_create(c.mode, 1);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->mode, static_cast<std::uint32_t>(c.mode));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(heap_size(ctx->buffers[i]), c.sizes[i]) << "mode " << c.mode << " buffer " << i;
        // Mode 2 and 3 contexts hold the compression buffers; release frees
        // them too (the leak check of the sanitizer build watches this).
        EXPECT_EQ(dc8_ctx_release(ctx), 0);
    }
}

TEST(Dc8Context, FailedAllocationLeavesNothingBehind)
{
    for (int mode : {0, 1}) {
        // One for the context plus one per nonzero size in the table above: 1 + 3 in mode 0, 1 + 2
        // in mode 1.
        const int allocations = mode == 0 ? 4 : 3;
        for (int n = 1; n <= allocations; ++n) {
            heap_fail_at(n);
            Dc8Ctx* ctx = dc8_ctx_create(mode, 1);
            heap_fail_at(0);
            EXPECT_EQ(ctx, nullptr) << "mode " << mode << " failing allocation " << n;
            if (ctx)
                dc8_ctx_release(ctx);
        }
        // Arming one past the count must let creation succeed; a null here means create allocates
        // more often than the loop covered.
        heap_fail_at(allocations + 1);
        Dc8Ctx* ctx = dc8_ctx_create(mode, 1);
        heap_fail_at(0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(dc8_ctx_release(ctx), 0);
    }
}

TEST(Dc8Context, ReleaseChecksTheSelfPointer)
{
    EXPECT_EQ(dc8_ctx_release(nullptr), -1);
    Dc8Ctx* ctx = dc8_ctx_create(0, 1);
    ASSERT_NE(ctx, nullptr);
    // The copy's self still holds the address of ctx, so release refuses it and the shared buffers
    // stay owned by ctx for the last call.
    Dc8Ctx copy = *ctx;
    EXPECT_EQ(dc8_ctx_release(&copy), -1);
    EXPECT_EQ(dc8_ctx_release(ctx), 0);
}
