// AES protection of one ADC block: decryption with its three tags and the
// payload check word, and the exact inverse for the archive writer.
#pragma once
#include "archive/crypto/aes_keys.h"

#include <span>

enum class AesDirection : std::uint8_t { decrypt = 0, encrypt = 1 };

// Result bits of aes_block_transform (decrypt direction).
constexpr unsigned kAesTag1 = 1;      // tag 1 or the payload check word differs
constexpr unsigned kAesTag2 = 2;
constexpr unsigned kAesTag3 = 4;
constexpr unsigned kAesNotDone = 8;   // no member keys, or the frame is too short

// frame: the ADC frame from its 4-byte length word; frame[0..25] is the block
// header, the payload of payloadLength bytes starts at frame offset 26, so
// frame.size() must be at least 26 + payloadLength.
//
// decrypt: checkWord is the masked check word and tags the 16 tag bytes as
// stored in the block's AES tail. Unmasks frame[22..25], decrypts and unmasks
// the payload in place, advances the member chain, and returns 0 or the
// mismatch bits. The payload is garbage unless the result is 0.
//
// encrypt: frame[22..25] holds the plain payload check and length-section
// size and the payload its plain bytes (the form the decrypt direction
// delivers). Masks and encrypts them in place, advances the member chain and
// writes the masked check word and the tags. Returns 0.
unsigned aes_block_transform(AesKeys& keys, AesDirection direction, std::span<std::uint8_t> frame,
                             std::size_t payloadLength, std::span<std::uint8_t, 4> checkWord,
                             std::span<std::uint8_t, 16> tags);

// The member chain that decrypting a block leaves in keys.member.mc, from
// the block's header and tail alone: header is frame[0..25], checkWord and
// tags the tail's fields, all as the decrypt direction receives them. Reads
// the keys only; a reader that checks the blocks of a member side by side
// takes each block's chain from here in block order.
Lane aes_block_next_chain(const AesKeys& keys, const std::uint8_t* header, std::span<const std::uint8_t, 4> checkWord,
                          std::span<const std::uint8_t, 16> tags);
