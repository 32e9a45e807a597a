// The product's own block cipher for ADC blocks: a password-keyed state of
// 1024 entries (a saved and a working 32-bit word each) that drives a byte
// stream over the checked region of a block. The working words change while
// a block is processed and are restored from the saved ones afterwards, so
// every block starts from the state that cipher_setup made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kCipherStateSize = 8192;
constexpr std::size_t kCipherPasswordMax = 64;
using CipherState = std::span<std::uint8_t, kCipherStateSize>;

// Builds the state from a password of 1 to 64 bytes. Returns false (state
// cleared) for any other length.
bool cipher_setup(std::span<const std::uint8_t> password, CipherState state);

// Clears a state that held key material (before its memory is released).
void cipher_wipe(CipherState state);

// frame: an ADC frame from its 4-byte length word. The processed region is
// the length + 4 bytes from frame offset 18; frame bytes 10, 11, 14 and 15
// seed it. A length of 8 or less leaves the region unchanged. Returns false
// (nothing changed) when the region does not fit in the frame.
bool cipher_decrypt_block(std::span<std::uint8_t> frame, std::size_t length, CipherState state);
// The exact inverse, for the archive writer.
bool cipher_encrypt_block(std::span<std::uint8_t> frame, std::size_t length, CipherState state);
