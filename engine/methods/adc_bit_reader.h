// Bit reader of the ADC stream code: most significant bit first, input
// fetched in groups of four bytes, two bits can be given back.
//
// Positions are offsets into the section. Bytes behind the section are
// never read: a fetch past its end is filled with zeros and marks the
// reader as overrun, which the decoder reports as a format error.
#pragma once
#include <cstdint>

struct AdcBitReader {
    const std::uint8_t* input = nullptr;
    std::uint32_t length = 0;      // bytes of the section that may be read
    std::uint32_t position = 0;    // offset of the next byte to fetch
    std::uint32_t word = 0;        // last four bytes fetched, first one on top
    int bitsLeft = 0;              // bits of word not used yet, 0..32
    bool overrun = false;          // bits beyond the section were needed

    void start(const std::uint8_t* section, std::uint32_t sectionLength)
    {
        input = section;
        length = sectionLength;
        position = 0;
        overrun = false;
        word = fetch();
        bitsLeft = 32;
    }

    // Next n bits (1 <= n <= 31), the first bit read on top.
    std::uint32_t read(int n)
    {
        if (bitsLeft >= n) {
            bitsLeft -= n;
            return (word >> bitsLeft) & low_mask(n);
        }
        const int missing = n - bitsLeft;
        const std::uint32_t high = word & low_mask(bitsLeft);
        word = fetch();
        bitsLeft = 32 - missing;
        return (high << missing) | (word >> bitsLeft);
    }

    // read(n) for widths that may be zero or negative (then no bits).
    std::uint32_t read_width(int n) { return n > 0 ? read(n) : 0; }

    // Gives back the last two bits read.
    void unread2()
    {
        if (bitsLeft > 30) {
            // The last read fetched a new word and took one bit from it:
            // restore the previous word's last byte in front of it.
            word = (word >> 8) | (std::uint32_t(byte_at(position - 5)) << 24);
            position -= 1;
            bitsLeft -= 8;
        }
        bitsLeft += 2;
    }

    // Bytes of the section the stream occupied, the last one possibly in part.
    std::uint32_t finish() const { return position - std::uint32_t(bitsLeft / 8); }

private:
    static std::uint32_t low_mask(int n) { return (std::uint32_t(1) << n) - 1; }

    std::uint8_t byte_at(std::uint32_t at) const { return at < length ? input[at] : 0; }

    std::uint32_t fetch()
    {
        const std::uint32_t at = position;
        position += 4;
        if (at + 4 <= length) [[likely]]
            return (std::uint32_t(input[at]) << 24) | (std::uint32_t(input[at + 1]) << 16) |
                   (std::uint32_t(input[at + 2]) << 8) | input[at + 3];
        if (at >= length)
            overrun = true;
        return (std::uint32_t(byte_at(at)) << 24) | (std::uint32_t(byte_at(at + 1)) << 16) |
               (std::uint32_t(byte_at(at + 2)) << 8) | byte_at(at + 3);
    }
};
