// Check words and CRCs used by the archive layer and the start-up files.
// All routines are table-driven and work in place; CRC-32 descrambling
// takes eight bytes per step.
#pragma once
#include <cstddef>
#include <cstdint>

// 16-bit rotate-XOR check word over the first L - 2 bytes of a record of
// total length L (the last two bytes are the stored check word).
std::uint16_t record_check(const std::uint8_t* data, std::size_t recordLength);

// CRC-16/X-25 (reflected 0x8408, start 0xFFFF, final XOR 0xFFFF).
std::uint16_t crc16(const std::uint8_t* data, std::size_t length);
// Scrambling pair: the register's bits 8..15 mask every byte it passes.
std::uint16_t crc16_scramble(std::uint8_t* data, std::size_t length);
std::uint16_t crc16_descramble(std::uint8_t* data, std::size_t length);

// CRC-32 (reflected 0xEDB88320) with start value S and final XOR S.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t start);
std::uint32_t crc32_scramble(std::uint8_t* data, std::size_t length, std::uint32_t start);
std::uint32_t crc32_descramble(std::uint8_t* data, std::size_t length, std::uint32_t start);
// The common CRC-32 (start and final XOR 0xFFFFFFFF).
std::uint32_t crc32_std(const std::uint8_t* data, std::size_t length);

// Raw register steps, for callers that run a CRC over a sample of bytes.
const std::uint32_t* crc32_table();
const std::uint32_t* crc16_table();
inline std::uint32_t crc32_step(std::uint32_t r, std::uint8_t b)
{
    return (r >> 8) ^ crc32_table()[(r ^ b) & 0xFF];
}
// Register steps over data[first], data[first + stride], ... below length
// (stride at least 1).
std::uint32_t crc32_steps_strided(std::uint32_t r, const std::uint8_t* data, std::size_t length, std::size_t first,
                                  std::size_t stride);
