// Authentication of member and file trailers of AES archives: a 12-byte value
// (three 4-byte words w0, w1, w2) stored after the 45-byte trailer element.
#pragma once
#include "archive/crypto/aes_block.h"

constexpr std::size_t kTrailerLength = 45;
constexpr std::size_t kTrailerAuthLength = 12;

// Result bits of the verify direction.
constexpr unsigned kTrailerWord0 = 1;
constexpr unsigned kTrailerWord1 = 2;
constexpr unsigned kTrailerWord2 = 4;

// Member trailer. Of the trailer only its type byte enters the value.
// encrypt direction (generate): writes the value into auth, returns 0.
// decrypt direction (verify): compares auth with the value, returns the bits
// of the words that differ. Both advance the archive chain (which the next
// member trailer's w1 and the file trailer depend on). Needs member keys;
// kAesNotDone without them.
unsigned faestm(AesKeys& keys, AesDirection direction, std::span<const std::uint8_t, kTrailerLength> trailer,
                std::span<std::uint8_t, kTrailerAuthLength> auth);

// File trailer, from the archive keys and the archive chain (not changed).
// Generating stores w0 = 0; verifying never compares w0.
unsigned faestf(AesKeys& keys, AesDirection direction, std::span<const std::uint8_t, kTrailerLength> trailer,
                std::span<std::uint8_t, kTrailerAuthLength> auth);
