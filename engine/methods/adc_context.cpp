/*
 * Builds a context once its arguments pass their range checks, and frees it only while its self
 * pointer still names it.
 */
#include "methods/adc_context.h"

#include <cstring>

#include "support/codes.h"
#include "support/heap.h"

AdcCtx* adc_ctx_create(int mode, int method, int charset)
{
    if (mode < 0 || mode > 3 || (method != 3 && method != 4) || (charset != 0 && charset != 1))
        return nullptr;
    auto* ctx = static_cast<AdcCtx*>(heap_alloc(sizeof(AdcCtx)));
    if (ctx == nullptr)
        return nullptr;
    ctx->self = ctx;
    ctx->mode = std::uint32_t(mode);
    ctx->method = std::uint32_t(method);
    ctx->charset = std::uint32_t(charset);
    // Each context keeps its own copy of both start tables, from which the stream decoder resets
    // its rank table and group widths for each stream.
    std::memcpy(ctx->initialRanking, adc::kInitialRanking, sizeof ctx->initialRanking);
    std::memcpy(ctx->initialGroupWidth, adc::kInitialGroupWidth, sizeof ctx->initialGroupWidth);
    return ctx;
}

int adc_ctx_release(AdcCtx* ctx)
{
    if (ctx == nullptr)
        return 0;
    if (ctx->self != ctx)
        return zc::kBadHandle;
    ctx->self = nullptr;
    heap_free(ctx);
    return 0;
}
