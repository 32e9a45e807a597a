// Fixed character tables of the record methods: the VR8 byte orderings and
// the code characters of CX7, for ASCII and EBCDIC archives.
#pragma once
#include <cstdint>

// VR8 byte ordering: value x decodes to byte kVr8Order[charset][x].
extern const std::uint8_t kVr8Order[2][256];

// CX7 code characters, by index: 0..25 "A".."Z", 26..51 "a".."z",
// 52..61 "0".."9", 62 blank, 63 the end character 0x7F.
constexpr int kCx7UpperFirst = 0;
constexpr int kCx7LowerFirst = 26;
constexpr int kCx7DigitFirst = 52;
constexpr int kCx7BlankIndex = 62;
constexpr int kCx7EndIndex = 63;
constexpr std::uint8_t kCx7EndChar = 0x7F;

constexpr std::uint8_t ebcdic_letter(int k)  // k = 0 for "A" .. 25 for "Z"
{
    return static_cast<std::uint8_t>(k < 9 ? 0xC1 + k : k < 18 ? 0xD1 + (k - 9) : 0xE2 + (k - 18));
}

constexpr std::uint8_t cx7_character(int charset, int index)
{
    const bool ascii = charset == 1;
    if (index < kCx7LowerFirst)
        return ascii ? static_cast<std::uint8_t>('A' + index) : ebcdic_letter(index);
    if (index < kCx7DigitFirst) {
        const int k = index - kCx7LowerFirst;
        return ascii ? static_cast<std::uint8_t>('a' + k) : static_cast<std::uint8_t>(ebcdic_letter(k) - 0x40);
    }
    if (index < kCx7BlankIndex)
        return static_cast<std::uint8_t>((ascii ? 0x30 : 0xF0) + (index - kCx7DigitFirst));
    if (index == kCx7BlankIndex)
        return ascii ? 0x20 : 0x40;
    return kCx7EndChar;
}
