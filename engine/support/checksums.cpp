#include "support/checksums.h"

#include "support/byte_words.h"
#include "support/cpu_features.h"

#include <array>
#include <bit>
#include <cstring>

#if ZOLT_HAVE_VBMI_PATHS
#include <immintrin.h>
#endif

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

// Slicing tables of the plain CRC-32: entry k of a byte value is the
// register contribution of that byte with k zero bytes after it.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_slices()
{
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    t[0] = kCrc32Table;
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t v = 0; v < 256; ++v)
            t[k][v] = (t[k - 1][v] >> 8) ^ kCrc32Table[t[k - 1][v] & 0xFF];
    return t;
}

constexpr auto kCrc32Slices = make_slices();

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

// CRC-32 descrambling eight bytes per step. One byte step,
//   r' = (r >> 8) ^ T[(r ^ (r >> 8) ^ s) & 0xFF], restored byte s ^ byte1(r),
// is linear over GF(2) in the register r and the stored byte s, since the
// table is. So the register after eight bytes, and the eight masks byte1(r)
// met on the way, are the XOR of one table entry per byte of the register
// and one per stored byte. Only the four register lookups wait for the step
// before; the loads for the stored bytes run ahead.
struct EightByteStep {
    std::uint32_t next[12][256];   // register after eight bytes: r's bytes 0..3, then stored bytes 0..7
    std::uint64_t masks[11][256];  // masks of the eight bytes, byte j in bits 8j..8j+7; the last
                                   // stored byte masks nothing after it
};

// Runs eight byte steps from register r over stored bytes s, returning the
// register; the masks met go to `masks`.
constexpr std::uint32_t run_eight(std::uint32_t r, const std::uint8_t (&s)[8], std::uint64_t& masks)
{
    masks = 0;
    for (int j = 0; j < 8; ++j) {
        masks |= std::uint64_t((r >> 8) & 0xFF) << (8 * j);
        r = (r >> 8) ^ kCrc32Table[(r ^ (r >> 8) ^ s[j]) & 0xFF];
    }
    return r;
}

constexpr EightByteStep make_eight_byte_step()
{
    EightByteStep t{};
    for (std::uint32_t v = 0; v < 256; ++v) {
        const std::uint8_t none[8] = {};
        for (int q = 0; q < 4; ++q) {
            std::uint64_t masks = 0;
            t.next[q][v] = run_eight(v << (8 * q), none, masks);
            t.masks[q][v] = masks;
        }
        for (int k = 0; k < 8; ++k) {
            std::uint8_t s[8] = {};
            s[k] = static_cast<std::uint8_t>(v);
            std::uint64_t masks = 0;
            t.next[4 + k][v] = run_eight(0, s, masks);
            if (k < 7)
                t.masks[4 + k][v] = masks;
        }
    }
    return t;
}

constexpr EightByteStep kCrc32EightByteStep = make_eight_byte_step();

// The stored bytes' part of one group step: what they add to the register
// after the group and to its masks.
struct GroupPart {
    std::uint32_t next;
    std::uint64_t masks;
};

inline GroupPart stored_part(const EightByteStep& t, std::uint64_t s)
{
    auto sb = [s](int k) { return static_cast<std::uint8_t>(s >> (8 * k)); };
    return {t.next[4][sb(0)] ^ t.next[5][sb(1)] ^ t.next[6][sb(2)] ^ t.next[7][sb(3)] ^ t.next[8][sb(4)] ^
                t.next[9][sb(5)] ^ t.next[10][sb(6)] ^ t.next[11][sb(7)],
            t.masks[4][sb(0)] ^ t.masks[5][sb(1)] ^ t.masks[6][sb(2)] ^ t.masks[7][sb(3)] ^ t.masks[8][sb(4)] ^
                t.masks[9][sb(5)] ^ t.masks[10][sb(6)]};
}

// Descrambles the whole eight-byte groups of p[0..n); returns the register.
// The stored part of each group is taken one group ahead, so that the
// compiler cannot chain its XORs behind the register's lookups: only those
// four wait for the group before.
std::uint32_t descramble32_groups(std::uint8_t* p, std::size_t n, std::uint32_t r)
{
    const EightByteStep& t = kCrc32EightByteStep;
    if (n < 8)
        return r;
    std::uint64_t s = load_le64(p);
    GroupPart part = stored_part(t, s);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t stored = s;
        const GroupPart own = part;
        if (i + 16 <= n) {
            s = load_le64(p + i + 8);
            part = stored_part(t, s);
        }
        const std::uint32_t r0 = r & 0xFF, r1 = (r >> 8) & 0xFF, r2 = (r >> 16) & 0xFF, r3 = r >> 24;
        const std::uint64_t masks =
            own.masks ^ t.masks[0][r0] ^ t.masks[1][r1] ^ t.masks[2][r2] ^ t.masks[3][r3];
        r = own.next ^ t.next[0][r0] ^ t.next[1][r1] ^ t.next[2][r2] ^ t.next[3][r3];
        store_le64(p + i, stored ^ masks);
    }
    return r;
}

#if ZOLT_HAVE_VBMI_PATHS
// The stored bytes' parts of eight groups (64 bytes) at once. Each part is
// linear in the group's bytes: output byte o (register bytes 0..3, then the
// eight mask bytes) is the XOR over k of an 8 x 8 bit matrix M(o, k) times
// stored byte k. With lane o of a vector holding byte k of the eight groups
// (one group per byte), one bit-matrix multiply per k gives every group's
// share of all eight outputs of that vector; two vectors hold the twelve.
struct GroupMatrices {
    // [half][k][lane]: the matrix of output byte 8 * half + lane from stored
    // byte k, in the layout of the multiply (row i of the output bit in byte
    // 7 - i).
    std::uint64_t m[2][8][8];
};

constexpr std::uint8_t part_output_byte(const EightByteStep& t, int o, int k, unsigned value)
{
    if (o < 4)
        return static_cast<std::uint8_t>(t.next[4 + k][value] >> (8 * o));
    if (o < 12 && k < 7)
        return static_cast<std::uint8_t>(t.masks[4 + k][value] >> (8 * (o - 4)));
    return 0;
}

constexpr GroupMatrices make_group_matrices()
{
    GroupMatrices g{};
    for (int o = 0; o < 16; ++o)
        for (int k = 0; k < 8; ++k) {
            std::uint64_t matrix = 0;
            for (int i = 0; i < 8; ++i) {      // output bit
                std::uint64_t row = 0;
                for (int j = 0; j < 8; ++j)  // input bit
                    if ((part_output_byte(kCrc32EightByteStep, o, k, 1u << j) >> i) & 1)
                        row |= std::uint64_t{1} << j;
                matrix |= row << (8 * (7 - i));
            }
            g.m[o / 8][k][o % 8] = matrix;
        }
    return g;
}

constexpr GroupMatrices kGroupMatrices = make_group_matrices();

// Byte indexes of the permutes: byte k of each group into every lane, one
// group per byte; and the parts back out, one group after the other.
struct GroupPermutes {
    std::uint8_t spread[8][64];  // lane l, byte g <- stored byte 8g + k
    std::uint8_t masks[64];      // mask byte m of group g <- its output lane
    std::uint8_t next[64];       // register byte o of group g (32 bytes used)
};

constexpr GroupPermutes make_group_permutes()
{
    GroupPermutes p{};
    for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l)
            for (int g = 0; g < 8; ++g)
                p.spread[k][8 * l + g] = static_cast<std::uint8_t>(8 * g + k);
    for (int g = 0; g < 8; ++g) {
        for (int m = 0; m < 8; ++m) {
            const int o = 4 + m;  // output byte: lane o % 8 of vector o / 8
            p.masks[8 * g + m] = static_cast<std::uint8_t>(64 * (o / 8) + 8 * (o % 8) + g);
        }
        for (int o = 0; o < 4; ++o)
            p.next[4 * g + o] = static_cast<std::uint8_t>(8 * o + g);
    }
    return p;
}

constexpr GroupPermutes kGroupPermutes = make_group_permutes();

// (The permutes go through their zero-masked forms: the plain ones leave
// GCC 12 warning about an undefined pass-through vector.)
ZOLT_TARGET_VBMI_GFNI void stored_parts_gfni(const std::uint8_t* p, std::uint64_t (&masks)[8],
                                             std::uint32_t (&next)[8])
{
    constexpr __mmask64 kAll = ~__mmask64{0};
    const __m512i stored = _mm512_loadu_si512(p);
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    for (int k = 0; k < 8; ++k) {
        const __m512i spread =
            _mm512_maskz_permutexvar_epi8(kAll, _mm512_loadu_si512(kGroupPermutes.spread[k]), stored);
        low = _mm512_xor_si512(low, _mm512_gf2p8affine_epi64_epi8(
                                        spread, _mm512_loadu_si512(kGroupMatrices.m[0][k]), 0));
        high = _mm512_xor_si512(high, _mm512_gf2p8affine_epi64_epi8(
                                          spread, _mm512_loadu_si512(kGroupMatrices.m[1][k]), 0));
    }
    _mm512_storeu_si512(masks, _mm512_permutex2var_epi8(low, _mm512_loadu_si512(kGroupPermutes.masks), high));
    std::uint8_t gathered[64];
    _mm512_storeu_si512(gathered, _mm512_maskz_permutexvar_epi8(kAll, _mm512_loadu_si512(kGroupPermutes.next), low));
    std::memcpy(next, gathered, sizeof next);
}

// The groups of whole 64-byte blocks: their stored parts by the vector
// multiplies, then the register's chain over them. Returns the register;
// *done gets the bytes handled.
ZOLT_TARGET_VBMI_GFNI std::uint32_t descramble32_blocks_gfni(std::uint8_t* p, std::size_t n, std::uint32_t r,
                                                             std::size_t* done)
{
    const EightByteStep& t = kCrc32EightByteStep;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t partMasks[8];
        std::uint32_t partNext[8];
        stored_parts_gfni(p + i, partMasks, partNext);
        for (int g = 0; g < 8; ++g) {
            std::uint8_t* at = p + i + 8 * g;
            const std::uint32_t r0 = r & 0xFF, r1 = (r >> 8) & 0xFF, r2 = (r >> 16) & 0xFF, r3 = r >> 24;
            const std::uint64_t masks =
                partMasks[g] ^ t.masks[0][r0] ^ t.masks[1][r1] ^ t.masks[2][r2] ^ t.masks[3][r3];
            r = partNext[g] ^ t.next[0][r0] ^ t.next[1][r1] ^ t.next[2][r2] ^ t.next[3][r3];
            store_le64(at, load_le64(at) ^ masks);
        }
    }
    *done = i;
    return r;
}
#endif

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
    std::uint32_t r = start;
    std::size_t blocks = 0;
#if ZOLT_HAVE_VBMI_PATHS
    if (cpu::has_vbmi_gfni())
        r = descramble32_blocks_gfni(data, length, r, &blocks);
#endif
    const std::size_t grouped = (length - blocks) & ~std::size_t{7};
    r = descramble32_groups(data + blocks, grouped, r);
    const std::size_t rest = blocks + grouped;
    return run_descramble(kCrc32Table, kCrc32IndexMix, data + rest, length - rest, r) ^ start;
}

std::uint32_t crc32_steps_strided(std::uint32_t r, const std::uint8_t* data, std::size_t length, std::size_t first,
                                  std::size_t stride)
{
    std::size_t i = first;
    // Eight bytes of the sample per step: their register contributions come
    // from the slicing tables, so one step waits for one lookup, not eight.
    if (stride > 0 && length > 7 * stride) {
        const auto& t = kCrc32Slices;
        for (; i < length - 7 * stride; i += 8 * stride) {
            std::uint64_t w = 0;
            for (std::size_t k = 0; k < 8; ++k)
                w |= std::uint64_t{data[i + k * stride]} << (8 * k);
            w ^= r;
            r = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
                t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
        }
    }
    for (; i < length; i += stride)
        r = step(kCrc32Table, r, data[i]);
    return r;
}

std::uint32_t crc32_std(const std::uint8_t* data, std::size_t length)
{
    return crc32(data, length, 0xFFFFFFFFu);
}
