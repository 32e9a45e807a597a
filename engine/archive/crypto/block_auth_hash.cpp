/*
 * Feeds one CRC register through successive strided passes, so the order of start offsets matters.
 */
#include "archive/crypto/block_auth_hash.h"

#include "archive/format.h"
#include "support/checksums.h"

std::uint32_t block_auth_hash(std::span<const std::uint8_t> data)
{
    const std::size_t n = data.size();
    std::uint32_t r = archive::kAuthHashStart;
    for (std::size_t start : archive::kAuthHashOffsets) {
        if (start + 2 > n)
            continue;
        r = crc32_steps_strided(r, data.data(), n, start, archive::kAuthHashStride);
    }
    // A one-byte span skips every pass and enters the register only here.
    if (n > 0)
        r = crc32_step(r, data[n - 1]);
    return ~r;
}
