// Bit writer of the VR8 piece code: most significant bit first (the decoder
// reads with methods/msb_bit_reader.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Vr8BitWriter {
public:
    explicit Vr8BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Appends the low n bits of value (n up to 24), most significant first.
    void write(unsigned value, unsigned n)
    {
        acc_ = (acc_ << n) | (value & ((1u << n) - 1));
        fill_ += n;
        while (fill_ >= 8) {
            fill_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> fill_));
        }
        acc_ &= (1u << fill_) - 1;
    }

    // Pads the last byte with 0 bits.
    void flush()
    {
        if (fill_ != 0)
            write(0, 8 - fill_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t acc_ = 0;  // fill_ pending bits, at the bottom
    unsigned fill_ = 0;
};
