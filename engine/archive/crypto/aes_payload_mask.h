// The payload masking of AES blocks (applied after decryption when reading,
// before encryption when writing) and its check value.
#pragma once
#include <cstddef>
#include <cstdint>

// Reader side: unmasks data[0..n-1] in place; returns the payload check value.
// seed: the big-endian value of frame bytes 24, 25, 22, 23 (after their
// unmasking); lengthSection: the length-section size of frame bytes 24..25.
std::uint32_t payload_unmask(std::uint8_t* data, std::size_t n, std::uint32_t seed,
                             std::uint16_t lengthSection);
// Writer side: the exact inverse; returns the same check value.
std::uint32_t payload_mask(std::uint8_t* data, std::size_t n, std::uint32_t seed,
                           std::uint16_t lengthSection);
