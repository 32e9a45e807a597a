#include "support/checksums.h"

#include <array>

namespace {

template <std::uint32_t Poly>
constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ Poly : r >> 1;
        t[i] = r;
    }
    return t;
}

constexpr auto kCrc16Table = make_table<0x8408>();
constexpr auto kCrc32Table = make_table<0xEDB88320>();
static_assert(kCrc16Table[1] == 0x1189);
static_assert(kCrc32Table[1] == 0x77073096);

// One register step for either width; the CRC-16 register stays 16 bits wide
// because its table entries never exceed 0xFFFF.
template <class Table>
inline std::uint32_t step(const Table& t, std::uint32_t r, std::uint8_t b)
{
    return (r >> 8) ^ t[(r ^ b) & 0xFF];
}

template <class Table>
std::uint32_t run_plain(const Table& t, const std::uint8_t* p, std::size_t n, std::uint32_t r)
{
    for (std::size_t i = 0; i < n; ++i)
        r = step(t, r, p[i]);
    return r;
}

template <class Table>
std::uint32_t run_scramble(const Table& t, std::uint8_t* p, std::size_t n, std::uint32_t r)
{
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = p[i];
        std::uint8_t mask = static_cast<std::uint8_t>(r >> 8);
        r = step(t, r, b);
        p[i] = b ^ mask;
    }
    return r;
}

// Low two bytes of each table entry XORed: what an entry adds to the next
// step's table index.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> make_index_mix(const std::array<std::uint32_t, N>& t)
{
    std::array<std::uint8_t, N> u{};
    for (std::size_t i = 0; i < N; ++i)
        u[i] = static_cast<std::uint8_t>(t[i] ^ (t[i] >> 8));
    return u;
}

constexpr auto kCrc16IndexMix = make_index_mix(kCrc16Table);
constexpr auto kCrc32IndexMix = make_index_mix(kCrc32Table);

// Descrambling feeds each restored byte into the register, so every table
// index hangs on the step before. The index is carried on its own: with r
// the register before step i,
//   index(i+1) = mix[index(i)] ^ byte1(r) ^ byte2(r) ^ p[i+1],
// so one table load and one XOR lie between two indexes instead of the whole
// register step.
template <class Table, class Mix>
std::uint32_t run_descramble(const Table& t, const Mix& mix, std::uint8_t* p, std::size_t n, std::uint32_t r)
{
    if (n == 0)
        return r;
    std::uint32_t index = (r ^ (r >> 8) ^ p[0]) & 0xFF;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        p[i] ^= static_cast<std::uint8_t>(r >> 8);
        const std::uint32_t next = (r >> 8) ^ t[index];
        index = (mix[index] ^ (r >> 8) ^ (r >> 16) ^ p[i + 1]) & 0xFF;
        r = next;
    }
    p[n - 1] ^= static_cast<std::uint8_t>(r >> 8);
    return (r >> 8) ^ t[index];
}

}  // namespace

const std::uint32_t* crc32_table() { return kCrc32Table.data(); }
const std::uint32_t* crc16_table() { return kCrc16Table.data(); }

std::uint16_t record_check(const std::uint8_t* data, std::size_t recordLength)
{
    std::uint32_t r = 0xAAAA;
    if (recordLength < 2)
        return static_cast<std::uint16_t>(r);
    std::size_t n = recordLength - 2;
    auto fold = [&r](std::uint32_t word) {
        r ^= word;
        r = ((r << 1) | (r >> 15)) & 0xFFFF;
    };
    std::size_t i = 0;
    for (; i + 1 < n; i += 2)
        fold((std::uint32_t{data[i]} << 8) | data[i + 1]);
    if (n & 1)
        fold((std::uint32_t{data[i]} << 8) | 0xAA);
    return static_cast<std::uint16_t>(r);
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length)
{
    return static_cast<std::uint16_t>(run_plain(kCrc16Table, data, length, 0xFFFF) ^ 0xFFFF);
}

std::uint16_t crc16_scramble(std::uint8_t* data, std::size_t length)
{
    return static_cast<std::uint16_t>(run_scramble(kCrc16Table, data, length, 0xFFFF) ^ 0xFFFF);
}

std::uint16_t crc16_descramble(std::uint8_t* data, std::size_t length)
{
    return static_cast<std::uint16_t>(run_descramble(kCrc16Table, kCrc16IndexMix, data, length, 0xFFFF) ^ 0xFFFF);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t start)
{
    return run_plain(kCrc32Table, data, length, start) ^ start;
}

std::uint32_t crc32_scramble(std::uint8_t* data, std::size_t length, std::uint32_t start)
{
    return run_scramble(kCrc32Table, data, length, start) ^ start;
}

std::uint32_t crc32_descramble(std::uint8_t* data, std::size_t length, std::uint32_t start)
{
    return run_descramble(kCrc32Table, kCrc32IndexMix, data, length, start) ^ start;
}

std::uint32_t crc32_std(const std::uint8_t* data, std::size_t length)
{
    return crc32(data, length, 0xFFFFFFFFu);
}
