// Fuzz target: arbitrary bytes as an ADC/NDC block.
// Input: two bytes record count - 1 (big-endian, modulo 4096), three bytes
// data length (big-endian), then the block payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "methods/adc_block_decoder.h"
#include "methods/adc_context.h"
#include "support/codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint32_t count = 1 + ((std::uint32_t(data[0]) << 8 | data[1]) % adc::kMaxRecords);
    const std::uint32_t dataLength = std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4];
    // The payload in a buffer of its own size, so that any read behind it shows.
    const std::vector<std::uint8_t> payload(data + 5, data + size);
    std::vector<std::uint8_t> work(adc::kWorkAreaBytes);
    AdcCtx* ctx = adc_ctx_create(0, 3, data[0] & 1);
    if (ctx == nullptr)
        return 0;
    // Twice on one context: the second run starts with the phrase ring the
    // first one left.
    for (int pass = 0; pass < 2; ++pass) {
        const int rc = adc_decode_block(ctx, payload.data(), std::uint32_t(payload.size()), dataLength, count,
                                        work.data());
        if (rc != 0 && rc != Msg::BadData && rc != Msg::SizeMismatch)
            std::abort();
        if (rc == 0) {
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                sum += adc_record_length(work.data(), i);
            if (sum != dataLength)
                std::abort();
        }
    }
    adc_ctx_release(ctx);
    return 0;
}
