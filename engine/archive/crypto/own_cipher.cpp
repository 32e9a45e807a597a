#include "archive/crypto/own_cipher.h"

#include "archive/crypto/aes_primitive.h"
#include "archive/format.h"
#include "support/checksums.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kEntries = 1024;
constexpr std::size_t kRegionOffset = 18;  // frame offset of the processed region
constexpr std::uint32_t kIndexMask = 0x3FF;

using archive::be32;
using archive::put_be32;

std::uint8_t* working(std::uint8_t* s, std::uint32_t entry) { return s + 8 * entry + 4; }

// The index walk shared by all stream steps: the next table index from the
// plain byte, the running value and the step counter k.
std::uint32_t next_index(std::uint32_t& k, std::uint8_t plain, std::uint32_t running)
{
    const std::uint32_t t = k & kIndexMask;
    k = t + archive::kCipherStep;
    return ((plain ^ running) & 0xFF) ^ t;
}

// Seven rounds of the key setup that each write the previous 256 bytes,
// rotated left by one bit as one 2048-bit number, at the write position.
void rotate_rounds(std::uint8_t* s, std::size_t w)
{
    std::size_t r = 0;
    for (int round = 0; round < 7; ++round, r += 256, w += 256) {
        for (std::size_t j = 0; j < 255; ++j)
            s[w + j] = static_cast<std::uint8_t>((s[r + j] << 1) | (s[r + j + 1] >> 7));
        s[w + 255] = static_cast<std::uint8_t>((s[r + 255] << 1) | (s[r] >> 7));
    }
}

// The mixing rounds of key setup (saved words, CRC table) and of the per-block
// remix (working words, the block's first word). Each round g takes the first
// bytes of the four words of its entries in the order 4g+3 .. 4g.
void mix_rounds(std::uint8_t* s, std::size_t wordOffset, std::uint32_t v, const std::uint8_t* blockWord)
{
    const std::uint32_t* table = crc32_table();
    bool first = true;
    for (std::size_t g = 0; g < 256; ++g) {
        std::uint8_t* group = s + 32 * g + wordOffset;
        for (int step = 0; step < 4; ++step) {
            std::uint8_t& used = group[24 - 8 * step];
            v = (first ? v : v >> 8) | (std::uint32_t{used} << 24);
            first = false;
            std::uint8_t* e = s + wordOffset + (v & 0x1FF8);
            if (step == 3)
                v ^= blockWord ? be32(blockWord) : table[(v >> 2) & 0xFF];
            v ^= be32(e);
            put_be32(e, v);
            used = static_cast<std::uint8_t>(v);
        }
        v >>= 8;
    }
}

void restore_working(std::uint8_t* s)
{
    for (std::size_t e = 0; e < kEntries; ++e)
        std::memcpy(s + 8 * e + 4, s + 8 * e, 4);
}

void remix(std::uint8_t* s, const std::uint8_t* d)
{
    const std::uint32_t v = (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) | d[3];
    mix_rounds(s, 4, v, d);
    for (std::uint32_t e = 0; e < 64; ++e)
        std::swap_ranges(working(s, e), working(s, e) + 4, working(s, e + 960));
}

std::uint32_t block_seed(const std::uint8_t* frame)
{
    return (std::uint32_t{frame[10]} << 24) | (std::uint32_t{frame[11]} << 16) |
           (std::uint32_t{frame[14]} << 8) | frame[15];
}

// The head stream over the first bytes of the region; reads the state only.
void head_stream(const std::uint8_t* s, std::uint8_t* d, std::size_t length, std::uint32_t v, bool decrypt)
{
    std::uint32_t k = v >> 20;
    const std::size_t count = std::min<std::size_t>(length + 4, 32);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t mask = static_cast<std::uint8_t>(v >> 8);
        const std::uint8_t plain = decrypt ? static_cast<std::uint8_t>(d[i] ^ mask) : d[i];
        d[i] ^= mask;
        const std::uint32_t index = next_index(k, plain, v);
        v = (v >> 8) ^ be32(s + 8 * index + 4);
    }
}

// The word mixing of the first 12 bytes and its inverse (byte-wise XORs).
void mix_words(std::uint8_t* d)
{
    for (int i = 0; i < 4; ++i) {
        d[4 + i] = static_cast<std::uint8_t>(~d[4 + i]);
        d[8 + i] ^= d[i];
        d[4 + i] ^= d[8 + i];
        d[i] ^= d[4 + i];
    }
}

void unmix_words(std::uint8_t* d)
{
    for (int i = 0; i < 4; ++i) {
        d[i] ^= d[4 + i];
        d[4 + i] ^= d[8 + i];
        d[8 + i] ^= d[i];
        d[4 + i] = static_cast<std::uint8_t>(~d[4 + i]);
    }
}

// The body stream from region byte 4 on, with the remixed working words; it
// changes the working words as it goes.
class BodyStream {
public:
    BodyStream(std::uint8_t* state, bool decrypt)
        : s_(state), decrypt_(decrypt), u_(be32(working(state, 8))), k_(be32(working(state, 16)))
    {
    }

    void run(std::uint8_t* d, std::size_t length)
    {
        std::uint8_t* p = d + 4;
        for (std::size_t g = 0; g < (length >> 5); ++g, p += 32) {
            if (!decrypt_)
                fold_group(p);
            for (int step = 0; step < 4; ++step)
                wide_step(p + 8 * step);
            if (decrypt_)
                fold_group(p);
        }
        // The remaining bytes in 4-byte steps; a last short step stays
        // inside the region.
        std::uint8_t* end = d + length + 4;
        for (; p < end; p += 4)
            narrow_step(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(4, end - p)));
    }

private:
    std::uint32_t advance(std::uint8_t& first)
    {
        const std::uint8_t mask = static_cast<std::uint8_t>(u_ >> 8);
        const std::uint8_t plain = decrypt_ ? static_cast<std::uint8_t>(first ^ mask) : first;
        first ^= mask;
        const std::uint32_t index = next_index(k_, plain, u_);
        u_ = (u_ >> 8) ^ be32(working(s_, index));
        put_be32(working(s_, index), u_);
        return index;
    }

    void mask_tail_bytes(std::uint8_t* p, std::size_t count)
    {
        if (count > 1)
            p[1] ^= static_cast<std::uint8_t>(u_ >> 16);
        if (count > 2)
            p[2] ^= static_cast<std::uint8_t>(u_ >> 8);
        if (count > 3)
            p[3] ^= static_cast<std::uint8_t>(u_);
    }

    // The same steps as advance() and mask_tail_bytes() over all four bytes,
    // then the next four XORed with the mirror entry and the plain four:
    // done on words, so that no load has to wait for byte stores before it.
    void wide_step(std::uint8_t* p)
    {
        const std::uint32_t head = be32(p);
        const std::uint32_t firstMask = (u_ >> 8) & 0xFF;
        const auto first = static_cast<std::uint8_t>(head >> 24);
        const auto plainFirst = static_cast<std::uint8_t>(decrypt_ ? first ^ firstMask : first);
        const std::uint32_t index = next_index(k_, plainFirst, u_);
        u_ = (u_ >> 8) ^ be32(working(s_, index));
        put_be32(working(s_, index), u_);
        const std::uint32_t masked = head ^ (firstMask << 24) ^ (u_ & 0x00FFFFFF);
        const std::uint32_t plain = decrypt_ ? masked : head;
        put_be32(p, masked);
        put_be32(p + 4, be32(p + 4) ^ be32(working(s_, index ^ kIndexMask)) ^ plain);
    }

    void narrow_step(std::uint8_t* p, std::size_t count)
    {
        advance(p[0]);
        mask_tail_bytes(p, count);
    }

    static void fold_group(std::uint8_t* p)
    {
        for (int i = 0; i < 8; ++i)
            p[i] ^= p[24 + i];
    }

    std::uint8_t* s_;
    bool decrypt_;
    std::uint32_t u_;
    std::uint32_t k_;
};

bool region_fits(std::span<std::uint8_t> frame, std::size_t length)
{
    return frame.size() >= kRegionOffset + 4 && length <= frame.size() - kRegionOffset - 4;
}

}  // namespace

bool cipher_setup(std::span<const std::uint8_t> password, CipherState state)
{
    std::uint8_t* s = state.data();
    std::memset(s, 0, kCipherStateSize);
    const std::size_t n = password.size();
    if (n < 1 || n > kCipherPasswordMax)
        return false;

    s[0] = static_cast<std::uint8_t>(n);
    std::memcpy(s + 1, password.data(), n);
    const std::size_t k = n + 1;
    std::size_t w = k;
    for (; w < 256; w += k)
        std::memcpy(s + w, s, k);

    crc16_descramble(s, 256);
    std::swap_ranges(s, s + 32, s + 224);
    rotate_rounds(s, w);
    for (std::size_t i = 0; i < 2048; ++i)
        s[2048 + i] = static_cast<std::uint8_t>(~s[i]);
    crc32_descramble(s, 4096, 0xFFFFFFFFu);
    std::swap_ranges(s, s + 256, s + 3840);
    std::memmove(s + 4096, s + 1, 4095);

    const std::uint32_t v = (std::uint32_t{s[1]} << 16) | (std::uint32_t{s[2]} << 8) | s[3];
    mix_rounds(s, 0, v, nullptr);
    for (std::size_t i = 0; i < 64; ++i)
        std::swap_ranges(s + 8 * i, s + 8 * i + 4, s + 4 * (1920 + 2 * i));
    restore_working(s);
    return true;
}

void cipher_wipe(CipherState state)
{
    secure_wipe(state.data(), state.size());
}

bool cipher_decrypt_block(std::span<std::uint8_t> frame, std::size_t length, CipherState state)
{
    if (!region_fits(frame, length))
        return false;
    if (length <= 8)
        return true;
    std::uint8_t* s = state.data();
    std::uint8_t* d = frame.data() + kRegionOffset;
    head_stream(s, d, length, block_seed(frame.data()), true);
    mix_words(d);
    remix(s, d);
    BodyStream(s, true).run(d, length);
    restore_working(s);
    return true;
}

bool cipher_encrypt_block(std::span<std::uint8_t> frame, std::size_t length, CipherState state)
{
    if (!region_fits(frame, length))
        return false;
    if (length <= 8)
        return true;
    std::uint8_t* s = state.data();
    std::uint8_t* d = frame.data() + kRegionOffset;
    // The body stream never touches the first four bytes, so the remix sees
    // the same word as when decrypting.
    remix(s, d);
    BodyStream(s, false).run(d, length);
    restore_working(s);
    unmix_words(d);
    head_stream(s, d, length, block_seed(frame.data()), false);
    return true;
}
