/*
 * Builds and frees the heap record that DC8 block decoding works from. Creation fills in the
 * record, picks the signature bytes by character set and then attaches the buffers of the mode, so
 * the caller gets either a complete context or a null pointer. Release accepts only a record whose
 * self pointer still matches.
 */
#include "methods/dc8_context.h"

#include <cstring>

#include "support/codes.h"
#include "support/heap.h"

namespace {

constexpr std::uint8_t kSignatureAscii[7] = {'B', '0', 'D', 'Z', 'O', 'L', 'T'};
constexpr std::uint8_t kSignatureEbcdic[7] = {0xC2, 0xF0, 0xC4, 0xE9, 0xD6, 0xD3, 0xE3};

void free_buffers(Dc8Ctx* ctx)
{
    for (auto*& buffer : ctx->buffers)
        heap_free_clear(buffer);
}

bool allocate(Dc8Ctx* ctx, int index, std::size_t size)
{
    ctx->buffers[index] = static_cast<std::uint8_t*>(heap_alloc(size));
    return ctx->buffers[index] != nullptr;
}

}  // namespace

Dc8Ctx* dc8_ctx_create(int mode, int charset)
{
    auto* ctx = static_cast<Dc8Ctx*>(heap_alloc(sizeof(Dc8Ctx)));
    if (!ctx)
        return nullptr;
    ctx->self = ctx;
    ctx->mode = static_cast<std::uint32_t>(mode);
    ctx->charset = static_cast<std::uint32_t>(charset);
    std::memcpy(ctx->signature, charset == 1 ? kSignatureAscii : kSignatureEbcdic, sizeof ctx->signature);

    bool ok;
    // Mode 0 gets the phrase tables, any other mode the two compression areas. Each && chain stops
    // at the first failed allocation, leaving the later entries unassigned.
    if (ctx->mode == kDc8ModeDecompress)
        ok = allocate(ctx, kDc8PhraseLength, kDc8DecodeBufferSize) &&
             allocate(ctx, kDc8PhraseOffset, kDc8DecodeBufferSize) &&
             allocate(ctx, kDc8PhraseSlot, kDc8DecodeBufferSize);
    else
        ok = allocate(ctx, kDc8EncodeLarge, kDc8EncodeLargeSize) &&
             allocate(ctx, kDc8EncodeSmall, kDc8EncodeSmallSize);
    if (!ok) {
        // This walks all five entries, including those never assigned, so they must be null from
        // the start.
        free_buffers(ctx);
        heap_free(ctx);
        return nullptr;
    }
    return ctx;
}

int dc8_ctx_release(Dc8Ctx* ctx)
{
    if (!dc8_ctx_valid(ctx))
        return zc::kBadHandle;
    // Every buffer that exists is freed, whatever the mode: a context built
    // in mode 2 or 3 holds the compression buffers although it is not mode 1.
    free_buffers(ctx);
    ctx->self = nullptr;
    heap_free(ctx);
    return 0;
}
