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

    // The next n bits (1..32) as a number, first bit most significant.
    std::uint32_t read(unsigned n)
    {
        if (have_ < n)
            refill();
        const auto value = static_cast<std::uint32_t>(buffer_ >> (64 - n));
        buffer_ <<= n;
        have_ -= n;
        taken_ += n;
        return value;
    }

    // The next n bits (0..32) as a number; no bits for n = 0.
    std::uint32_t read_upto(unsigned n)
    {
        if (have_ < n)
            refill();
        // Two shifts, so that n = 0 shifts by 1 + 63, not 64.
        const auto value = static_cast<std::uint32_t>((buffer_ >> 1) >> (63 - n));
        buffer_ <<= n;
        have_ -= n;
        taken_ += n;
        return value;
    }

    // Position of the first whole byte not yet touched.
    std::size_t byte_position() const { return (taken_ + 7) >> 3; }
    bool overrun() const { return taken_ > size_ * 8; }

private:
    // Tops the buffer up to at least 57 bits; past the end it loads zeros.
    void refill()
    {
        while (have_ <= 56) {
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0u;
            buffer_ |= byte << (56 - have_);
            ++next_;
            have_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;     // next byte to load
    std::uint64_t buffer_ = 0;  // unread bits, first at the top
    unsigned have_ = 0;         // bits in buffer_
    std::size_t taken_ = 0;     // bits read so far
};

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
