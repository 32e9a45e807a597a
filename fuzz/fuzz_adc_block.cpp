// Fuzz target: arbitrary bytes as an ADC/NDC block.
// Input: two bytes record count - 1 (big-endian, modulo 4096), three bytes
// data length (big-endian), then the block payload.
// The block is decoded twice on one context, the second time with the
// phrase ring the first left; and the same two blocks the way the parallel
// decoding takes them: each in a context that decodes blocks apart, handed
// over to a context of its own in order, or decoded again in it when it
// names what the block before left. Both ways give the same codes, records
// and ring.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"
#include "support/codes.h"

namespace {

struct Pass {
    int rc;
    std::vector<std::uint8_t> work;
};

Pass decode(AdcCtx* ctx, const std::vector<std::uint8_t>& payload, std::uint32_t dataLength, std::uint32_t count)
{
    Pass p{0, std::vector<std::uint8_t>(adc::kWorkAreaBytes)};
    p.rc = adc_decode_block(ctx, payload.data(), std::uint32_t(payload.size()), dataLength, count, p.work.data());
    return p;
}

bool same_records(const Pass& a, const Pass& b, std::uint32_t dataLength, std::uint32_t count)
{
    if (a.rc != b.rc)
        return false;
    if (a.rc != 0)
        return true;
    return std::memcmp(a.work.data(), b.work.data(), 4 * std::size_t(count)) == 0 &&
           std::memcmp(adc_record_data(a.work.data()), adc_record_data(b.work.data()), dataLength) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint32_t count = 1 + ((std::uint32_t(data[0]) << 8 | data[1]) % adc::kMaxRecords);
    const std::uint32_t dataLength = std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4];
    // The payload in a buffer of its own size, so that any read behind it shows.
    const std::vector<std::uint8_t> payload(data + 5, data + size);
    const int charset = data[0] & 1;
    AdcCtx* ctx = adc_ctx_create(0, 3, charset);
    AdcCtx* apart = adc_ctx_create(0, 3, charset);
    AdcCtx* inOrder = adc_ctx_create(0, 3, charset);
    if (ctx == nullptr || apart == nullptr || inOrder == nullptr) {
        adc_ctx_release(ctx);
        adc_ctx_release(apart);
        adc_ctx_release(inOrder);
        return 0;
    }
    adc_decode_apart(apart);
    for (int pass = 0; pass < 2; ++pass) {
        const Pass p = decode(ctx, payload, dataLength, count);
        if (p.rc != 0 && p.rc != Msg::BadData && p.rc != Msg::SizeMismatch)
            std::abort();
        if (p.rc == 0) {
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                sum += adc_record_length(p.work.data(), i);
            if (sum != dataLength)
                std::abort();
        }
        Pass q = decode(apart, payload, dataLength, count);
        if (q.rc == kNeedsEarlierBlocks)
            q = decode(inOrder, payload, dataLength, count);
        else
            adc_hand_over_ring(apart, inOrder);
        if (!same_records(p, q, dataLength, count))
            std::abort();
    }
    if (std::memcmp(ctx->phraseRing, inOrder->phraseRing, sizeof ctx->phraseRing) != 0)
        std::abort();
    adc_ctx_release(ctx);
    adc_ctx_release(apart);
    adc_ctx_release(inOrder);
    return 0;
}
