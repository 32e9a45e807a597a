#include "archive/crypto/aes_payload_mask.h"

#include "archive/format.h"
#include "support/checksums.h"

#include <cstdint>

namespace {

// Each word at position 4i+0..3 after p[0..3] is XORed with the word 20 bytes
// further on, ending with the 16-byte step that also takes D[4..7]. Every
// XOR changes a word at a 16-byte offset and reads one at offset 4 of a group,
// which is never changed, so the walk is its own inverse.
void xor_chain(std::uint8_t* d, std::size_t n)
{
    if (n <= 23)
        return;
    std::uint8_t* p = d;
    std::size_t u = n - 24;
    while (u > 15) {
        for (std::size_t i = 0; i < 4; ++i)
            p[i] ^= p[20 + i];
        p += 16;
        u -= 16;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        p[i] ^= p[20 + i];
        p[16 + i] ^= d[4 + i];
    }
}

// The check value: the first half descrambled (or scrambled) with the CRC of
// the second half as its start.
std::uint32_t check_stream(std::uint8_t* d, std::size_t n, std::uint32_t seed, bool unmask)
{
    auto run = unmask ? crc32_descramble : crc32_scramble;
    if (n == 0)
        return 0;
    if (n < 8)
        return run(d, n, seed);
    std::size_t h = n >> 1;
    std::uint32_t c1 = run(d + h, h, seed);
    return run(d, h, c1);
}

// The head is XORed with the tail; h never exceeds n / 2, so both regions are
// disjoint and the step is its own inverse. A length-section size beyond the
// payload selects the halving rule; a head that would go below zero is empty.
void fold_head_tail(std::uint8_t* d, std::size_t n, std::uint16_t ls)
{
    const auto sn = static_cast<std::int64_t>(n);
    const auto sls = static_cast<std::int64_t>(ls);
    std::int64_t h = (sn - sls < sls + 128) ? sn / 2 : sls + 64;
    if (h % 16 < 4)
        h -= 4 - h % 16;
    if (h <= 0)
        return;
    const std::size_t count = static_cast<std::size_t>(h);
    for (std::size_t i = 0; i < count; ++i)
        d[i] ^= d[n - count + i];
}

void rotate_words(std::uint8_t* d, std::size_t n, bool right)
{
    for (std::size_t w = 0; 4 * w + 4 <= n; ++w) {
        std::uint8_t* p = d + 4 * w;
        std::uint32_t x = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                          (std::uint32_t{p[2]} << 8) | p[3];
        unsigned r = archive::kUnmaskRotate[w % 4];
        x = right ? (x >> r) | (x << (32 - r)) : (x << r) | (x >> (32 - r));
        p[0] = static_cast<std::uint8_t>(x >> 24);
        p[1] = static_cast<std::uint8_t>(x >> 16);
        p[2] = static_cast<std::uint8_t>(x >> 8);
        p[3] = static_cast<std::uint8_t>(x);
    }
}

// The walk of 4-byte XORs. Its path follows the stored (masked) bytes, which
// the reader finds in the buffer and the writer produces, so both take the
// same path. Each word lies inside the payload: offset + t never exceeds n.
void xor_walk(std::uint8_t* d, std::size_t n, std::uint32_t seed, bool unmask)
{
    constexpr std::int64_t M = archive::kWalkModulus;
    constexpr std::int64_t A = archive::kWalkStep;
    std::size_t offset = 0;
    std::int64_t t = static_cast<std::int64_t>(n);
    std::uint32_t x = seed;
    while (t >= M + A + 3) {
        const std::int64_t m = x % M;
        if (m + A + 3 >= t)
            break;
        offset += static_cast<std::size_t>(m + A);
        const std::uint32_t q = x / static_cast<std::uint32_t>(M);
        std::uint8_t* p = d + offset;
        std::uint8_t stored[4];
        for (int i = 0; i < 4; ++i) {
            const auto qb = static_cast<std::uint8_t>(q >> (24 - 8 * i));
            stored[i] = unmask ? p[i] : static_cast<std::uint8_t>(p[i] ^ qb);
            p[i] ^= qb;
        }
        x = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(stored[0] ^ q ^ (m + A + 3))) << 24) |
            (static_cast<std::uint32_t>(static_cast<std::uint8_t>(stored[1] ^ (q >> 24))) << 16) |
            (static_cast<std::uint32_t>(static_cast<std::uint8_t>(stored[2] ^ (q >> 16))) << 8) |
            static_cast<std::uint8_t>(stored[3] ^ (q >> 8));
        t -= m + A + 7;
    }
}

}  // namespace

std::uint32_t payload_unmask(std::uint8_t* data, std::size_t n, std::uint32_t seed,
                             std::uint16_t lengthSection)
{
    xor_chain(data, n);
    std::uint32_t check = check_stream(data, n, seed, true);
    fold_head_tail(data, n, lengthSection);
    rotate_words(data, n, true);
    xor_walk(data, n, seed, true);
    return check;
}

std::uint32_t payload_mask(std::uint8_t* data, std::size_t n, std::uint32_t seed,
                           std::uint16_t lengthSection)
{
    xor_walk(data, n, seed, false);
    rotate_words(data, n, false);
    fold_head_tail(data, n, lengthSection);
    std::uint32_t check = check_stream(data, n, seed, false);
    xor_chain(data, n);
    return check;
}
