// Fixed values of the archive format that writer and reader must share.
// They are part of the file format: never change them. Every part of the
// engine that needs one of them takes it from here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace fc {

// ---- Own block cipher ------------------------------------------------------

// Step constant of the block decryption's index walk (9 bits).
constexpr std::uint32_t kCipherStep = 0x13B;
static_assert(kCipherStep < 0x200);

// ---- Block authentication hash ---------------------------------------------

constexpr std::uint32_t kAuthHashStart = 0x6A09E667u;
constexpr std::size_t kAuthHashStride = 11;
constexpr std::array<std::size_t, 6> kAuthHashOffsets = {0, 7, 3, 9, 5, 1};

// ---- AES-based block protection --------------------------------------------

using Bytes16 = std::array<std::uint8_t, 16>;

constexpr std::array<std::uint8_t, 64> kC64 = {
    0x1D, 0xB6, 0x08, 0x77, 0x75, 0x86, 0xE3, 0xB7, 0xAB, 0xC9, 0x7F, 0xDC, 0x57, 0x29, 0x48, 0x82,
    0x48, 0x81, 0xF3, 0x7A, 0x9A, 0xDA, 0xF2, 0x62, 0xAE, 0xB4, 0xD9, 0xF6, 0x59, 0xF7, 0xEB, 0x04,
    0x54, 0xD8, 0x08, 0x77, 0xB8, 0x67, 0x25, 0x46, 0xD3, 0xC0, 0xCB, 0xD2, 0x1F, 0x9E, 0x04, 0xB5,
    0x0A, 0x4B, 0x63, 0x76, 0x58, 0x95, 0x95, 0xFD, 0xCE, 0x41, 0x97, 0xDB, 0x53, 0x3F, 0x96, 0x20,
};

// K32a = bytes 0..15, K32b = bytes 16..31.
constexpr std::array<std::uint8_t, 32> kK32 = {
    0x48, 0xF0, 0xEC, 0x56, 0x10, 0x70, 0x64, 0x45, 0x34, 0x82, 0xF9, 0x5C, 0xD1, 0x09, 0x2E, 0x1C,
    0x06, 0x43, 0x1A, 0x4E, 0x97, 0xEC, 0xD4, 0x66, 0x1A, 0x66, 0xD3, 0x77, 0xF7, 0x36, 0x5D, 0x75,
};

constexpr Bytes16 kE16 = {0x36, 0xB6, 0x96, 0x42, 0x27, 0x02, 0xF6, 0xA1,
                          0x63, 0x91, 0x9E, 0x26, 0x2C, 0x30, 0x77, 0x4D};
constexpr Bytes16 kD16 = {0x15, 0x47, 0x49, 0xC8, 0x7D, 0x9E, 0x99, 0xD2,
                          0xDD, 0x5D, 0xA4, 0x7A, 0x21, 0xD7, 0x17, 0x3E};
constexpr Bytes16 kF16 = {0x46, 0x23, 0x2C, 0x59, 0xC6, 0x7A, 0xD6, 0xF8,
                          0xF7, 0x86, 0xB5, 0x47, 0x0D, 0x80, 0x78, 0x4A};

// Lane permutation: word k is gathered big-endian from the four lane bytes
// kPermuteGather[k], rotated left by kPermuteRotate[k] and stored big-endian
// at lane offset kPermuteStore[k].
constexpr std::array<std::array<std::uint8_t, 4>, 4> kPermuteGather = {{
    {13, 2, 8, 7},
    {0, 11, 5, 14},
    {6, 15, 1, 10},
    {9, 4, 12, 3},
}};
constexpr std::array<unsigned, 4> kPermuteRotate = {7, 19, 3, 26};
constexpr std::array<std::uint8_t, 4> kPermuteStore = {4, 12, 0, 8};

// Payload unmasking: right rotations (reader) of the big-endian words at
// positions 0..3 of a 16-byte group; the writer rotates left.
constexpr std::array<unsigned, 4> kUnmaskRotate = {5, 11, 17, 29};
// The walk of 4-byte XORs: modulus and step.
constexpr std::uint32_t kWalkModulus = 97;
constexpr std::uint32_t kWalkStep = 5;
static_assert(kWalkModulus >= 1);

}  // namespace fc
