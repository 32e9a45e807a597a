// Eight bytes as one word, byte k in bits 8k..8k+7 whatever the machine's
// byte order, and the lowest byte of a word that is zero: what the loops
// that take eight bytes per step share.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint64_t load_le64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int k = 7; k >= 0; --k)
            v = (v << 8) | p[k];
    }
    return v;
}

inline void store_le64(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (int k = 0; k < 8; ++k)
            p[k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The byte value in all eight bytes.
constexpr std::uint64_t repeated_byte(std::uint8_t value) { return kEveryByte * value; }

// The index (0..7) of the lowest zero byte of v, or 8 when no byte is zero.
// Borrows only run upwards from a zero byte, so the lowest flag is exact.
inline unsigned lowest_zero_byte(std::uint64_t v)
{
    const std::uint64_t flags = (v - kEveryByte) & ~v & (kEveryByte << 7);
    return flags == 0 ? 8u : unsigned(std::countr_zero(flags)) / 8;
}

// Length of the common prefix of a and b, up to limit; eight bytes at a
// time (the first byte that differs is the lowest differing byte of the
// words).
inline std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit)
{
    std::uint32_t k = 0;
    for (; k + 8 <= limit; k += 8) {
        const std::uint64_t diff = load_le64(a + k) ^ load_le64(b + k);
        if (diff != 0)
            return k + static_cast<std::uint32_t>(std::countr_zero(diff) >> 3);
    }
    while (k < limit && a[k] == b[k])
        ++k;
    return k;
}
