// Bit reader and writer of the VR8 piece code: most significant bit first;
// bits past the end of the input read as 0 (the reader notes the overrun).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Vr8Bits {
public:
    explicit Vr8Bits(std::span<const std::uint8_t> data) : data_(data.data()), size_(data.size()) {}

    // The next n bits (1..16) as a number, first bit most significant.
    unsigned read(unsigned n)
    {
        const std::size_t byte = bit_ >> 3;
        std::uint32_t window;
        if (byte + 3 <= size_)
            window = (std::uint32_t{data_[byte]} << 16) | (std::uint32_t{data_[byte + 1]} << 8) | data_[byte + 2];
        else
            window = (at(byte) << 16) | (at(byte + 1) << 8) | at(byte + 2);
        const unsigned shift = static_cast<unsigned>(bit_ & 7);
        bit_ += n;
        return ((window << shift) & 0xFFFFFFu) >> (24 - n);
    }

    // Position of the first whole byte not yet touched.
    std::size_t byte_position() const { return (bit_ + 7) >> 3; }
    bool overrun() const { return bit_ > size_ * 8; }

private:
    std::uint32_t at(std::size_t i) const { return i < size_ ? data_[i] : 0u; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
};

class Vr8BitWriter {
public:
    explicit Vr8BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Appends the low n bits of value (n up to 24), most significant first.
    void write(unsigned value, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1u));
            if (++fill_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                fill_ = 0;
            }
        }
    }

    // Pads the last byte with 0 bits.
    void flush()
    {
        if (fill_ != 0)
            write(0, 8 - fill_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint8_t acc_ = 0;
    unsigned fill_ = 0;
};
