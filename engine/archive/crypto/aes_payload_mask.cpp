#include "archive/crypto/aes_payload_mask.h"

#include "archive/format.h"
#include "support/checksums.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Each word at position 4i+0..3 after p[0..3] is XORed with the word 20 bytes
// further on, ending with the 16-byte step that also takes D[4..7]. Every
// XOR changes a word at a 16-byte offset and reads one at offset 4 of a group,
// which is never changed, so the walk is its own inverse.
// The words are XORed whole (the two words of a step never overlap).
void xor_word(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint32_t a, b;
    std::memcpy(&a, to, 4);
    std::memcpy(&b, from, 4);
    a ^= b;
    std::memcpy(to, &a, 4);
}

void xor_chain(std::uint8_t* d, std::size_t n)
{
    if (n <= 23)
        return;
    std::uint8_t* p = d;
    std::size_t u = n - 24;
    while (u > 15) {
        xor_word(p, p + 20);
        p += 16;
        u -= 16;
    }
    xor_word(p, p + 20);
    xor_word(p + 16, d + 4);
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

void rotate_word(std::uint8_t* p, unsigned r, bool right)
{
    const std::uint32_t x = archive::be32(p);
    archive::put_be32(p, right ? std::rotr(x, int(r)) : std::rotl(x, int(r)));
}

// Big-endian words turned by the rotations in turn: four words (one turn of
// the rotations) per step, then the rest.
void rotate_words(std::uint8_t* d, std::size_t n, bool right)
{
    const auto& rotation = archive::kUnmaskRotate;
    std::size_t w = 0;
    for (; 4 * w + 16 <= n; w += 4)
        for (std::size_t k = 0; k < 4; ++k)
            rotate_word(d + 4 * (w + k), rotation[k], right);
    for (; 4 * w + 4 <= n; ++w)
        rotate_word(d + 4 * w, rotation[w % 4], right);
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
