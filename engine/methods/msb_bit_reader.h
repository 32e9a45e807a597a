// Bit reader of the ADC stream and VR8 piece codes: most significant bit
// first; the last two bits read can be given back.
//
// The unread bits wait in a 64-bit buffer. refill() tops it up to at least
// 56 bits with one load and no branch on how many bits are left; the decoder
// calls it at the start of each item, so that the reads within an item find
// their bits without a refill (read() still refills when they would not be
// there). Both are always inlined: a call would take the reader's address,
// and the decoder's state would then have to live in memory.
//
// Positions are offsets into the section. Bytes behind the section are
// never read: past its end the reader delivers zero bits, and overrun()
// tells that bits beyond the section were taken, which the decoder reports
// as a format error.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

struct MsbBitReader {
    static constexpr int kRefilledBits = 56;  // bits a refill leaves at least

    MsbBitReader() = default;
    explicit MsbBitReader(std::span<const std::uint8_t> section)
    {
        start(section.data(), static_cast<std::uint32_t>(section.size()));
    }

    void start(const std::uint8_t* section, std::uint32_t sectionLength)
    {
        input_ = section;
        length_ = sectionLength;
        loaded_ = 0;
        buffer_ = 0;
        avail_ = 0;
        refill();
    }

    // Tops the buffer up to 56 or more bits.
    [[gnu::always_inline]] void refill()
    {
        if (std::uint64_t(loaded_) + 8 <= length_) [[likely]] {
            std::uint64_t word;
            std::memcpy(&word, input_ + loaded_, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const int take = (63 - avail_) >> 3;  // whole bytes that fit, 0..7
            // Two shifts, so that taking no byte shifts by 1 + 63, not 64.
            buffer_ = (buffer_ << (8 * take)) | ((word >> 1) >> (63 - 8 * take));
            loaded_ += std::uint32_t(take);
            avail_ += 8 * take;
            return;
        }
        while (avail_ <= kRefilledBits) {
            const std::uint8_t byte = loaded_ < length_ ? input_[loaded_] : 0;
            buffer_ = (buffer_ << 8) | byte;
            ++loaded_;
            avail_ += 8;
        }
    }

    // Next n bits (0 <= n <= 32), the first bit read on top.
    [[gnu::always_inline]] std::uint32_t read(int n)
    {
        if (avail_ < n) [[unlikely]]
            refill();
        avail_ -= n;
        return std::uint32_t((buffer_ >> avail_) & low_mask(n));
    }

    // read(n) for widths that may be zero or negative (then no bits).
    [[gnu::always_inline]] std::uint32_t read_width(int n) { return n > 0 ? read(n) : 0; }

    // Gives back the last two bits read; no refill may lie in between.
    void unread2() { avail_ += 2; }

    // Bits taken so far.
    std::uint64_t taken() const { return 8 * std::uint64_t(loaded_) - std::uint64_t(avail_); }
    // Whether bits beyond the section were taken.
    bool overrun() const { return taken() > 8 * std::uint64_t(length_); }
    // Bytes of the section the stream occupied, the last one possibly in part.
    std::uint32_t finish() const { return std::uint32_t((taken() + 7) / 8); }

private:
    static std::uint64_t low_mask(int n) { return (std::uint64_t(1) << n) - 1; }

    const std::uint8_t* input_ = nullptr;
    std::uint32_t length_ = 0;   // bytes of the section that may be read
    std::uint32_t loaded_ = 0;   // bytes moved into the buffer (past the end: zeros)
    std::uint64_t buffer_ = 0;   // the unread bits at the bottom, avail_ of them
    int avail_ = 0;
};
