/*
 * Runs one CRC-32 register through the sampling passes in table order, so the offsets' order
 * matters.
 */
#include "archive/crypto/block_auth_hash.h"

#include "archive/format_constants.h"
#include "support/checksums.h"

std::uint32_t block_auth_hash(std::span<const std::uint8_t> data)
{
    const std::size_t n = data.size();
    std::uint32_t r = fc::kAuthHashStart;
    for (std::size_t start : fc::kAuthHashOffsets) {
        // With n = 5 a start of 3 is sampled, 4 is skipped.
        if (start + 2 > n)
            continue;
        for (std::size_t i = start; i < n; i += fc::kAuthHashStride)
            r = crc32_step(r, data[i]);
    }
    if (n > 0)
        r = crc32_step(r, data[n - 1]);
    return ~r;
}
