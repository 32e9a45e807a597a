// Helpers for the DC8 tests: hand-written bit streams, block frames and
// contexts that release themselves.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "methods/dc8_context.h"

namespace dc8test {

// Lets std::unique_ptr release a context through dc8_ctx_release, also when a failed assertion
// leaves the test early.
struct CtxDeleter {
    void operator()(Dc8Ctx* ctx) const { dc8_ctx_release(ctx); }
};
using CtxPtr = std::unique_ptr<Dc8Ctx, CtxDeleter>;

// The mode is fixed at creation: a context made here cannot encode, and the encoder refuses it
// with -1.
inline CtxPtr decoder(int charset) { return CtxPtr(dc8_ctx_create(kDc8ModeDecompress, charset)); }
inline CtxPtr encoder(int charset) { return CtxPtr(dc8_ctx_create(kDc8ModeCompress, charset)); }

// Bits written most significant first, as the payload is read.
class Bits {
public:
    // Appends a string of '0' and '1' characters; spaces are ignored.
    Bits& operator<<(const char* pattern)
    {
        for (const char* p = pattern; *p; ++p)
            if (*p == '0' || *p == '1')
                bit(*p == '1');
        return *this;
    }
    // Appends the low bits of value, highest first, so put(5, 4) adds 0101. A count of zero adds
    // nothing, and more than 32 would shift past the type.
    Bits& put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit(((value >> i) & 1) != 0);
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }
    std::size_t bit_count() const { return count_; }

private:
    // Every eighth bit opens a new zero byte, so an unfinished last byte is padded with zeros: the
    // bits 101 give 0xA0.
    void bit(bool one)
    {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if (one)
            bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// A block as the archive layer hands it over: length word, header, payload.
inline std::vector<std::uint8_t> frame(std::uint8_t marker, std::uint16_t decoded_length,
                                       const std::vector<std::uint8_t>& payload, int charset = 1)
{
    const std::uint8_t ascii[] = {'B', 'Z', 'O', 'L', 'T'};
    const std::uint8_t ebcdic[] = {0xC2, 0xE9, 0xD6, 0xD3, 0xE3};
    const std::uint8_t* text = charset == 1 ? ascii : ebcdic;
    // The length word does not count its own two bytes. A payload of 3 gives 17 here and a block
    // of 19 bytes. Payloads above 65521 bytes would overflow the 16-bit word.
    const std::size_t n = 14 + payload.size();
    // Numbers are stored high byte first, and the marker stands between the first and second
    // letter of the text.
    const std::uint8_t head[16] = {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n),
                                   text[0], marker, text[1], text[2], text[3], text[4], 0, 1, 0, 0,
                                   static_cast<std::uint8_t>(decoded_length >> 8),
                                   static_cast<std::uint8_t>(decoded_length),
                                   static_cast<std::uint8_t>(payload.size() >> 8),
                                   static_cast<std::uint8_t>(payload.size())};
    std::vector<std::uint8_t> block(16 + payload.size());
    std::copy(std::begin(head), std::end(head), block.begin());
    std::copy(payload.begin(), payload.end(), block.begin() + 16);
    return block;
}

// Uses the default character set 1, so the result suits a decoder created with charset 1.
inline std::vector<std::uint8_t> compressed(std::uint16_t decoded_length, const Bits& bits)
{
    return frame('D', decoded_length, bits.bytes());
}

inline std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace dc8test
