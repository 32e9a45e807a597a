// The back-reference copy of the LZ-style decoders.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes to `to` from `from` < `to` in increasing order, so that a
// source overlapping the target repeats its first to - from bytes.
inline void copy_forward(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n)
{
    const std::size_t distance = std::size_t(to - from);
    if (distance >= n) {
        std::memcpy(to, from, n);
    } else if (distance == 1) {
        std::memset(to, from[0], n);
    } else {
        // [from, to + done) repeats with the distance as period, so ever
        // longer pieces can be taken from its start.
        std::uint32_t done = 0;
        while (done < n) {
            const std::uint32_t piece = std::uint32_t(std::min<std::size_t>(distance + done, n - done));
            std::memcpy(to + done, from, piece);
            done += piece;
        }
    }
}
