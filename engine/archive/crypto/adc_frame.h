// The checks and protection of one ADC block frame: the header CRC, the end
// marker, the AES tail, the payload CRC-32 and block authentication value,
// decryption, and the payload check; and the writer's inverse that builds a
// frame with correct checks, encrypted when asked.
//
// Frame layout (offsets from the 4-byte length word N; the frame is N + 4
// bytes; P is the payload length, x the extension length, 0 or 30 with AES):
//   0  length word N = 30 + x + P      16 header check (CRC-16 of 0..15)
//   4  x                               18 first checked word (stored XOR the CRC-32)
//   5  block_orig_length (24 bits)     22 payload check, 24 length_section_size
//   8  further header bytes (8)        26 payload (P bytes)
//   26+P CRC-32 of frame 18 .. 25+P    30+P AES tail (x bytes)     N: "ZOLT"
#pragma once
#include "archive/crypto/aes_keys.h"
#include "support/codes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace adc_frame {
constexpr std::size_t kOrigLength = 5;  // block_orig_length, 24 bits
constexpr std::size_t kHeaderCheckAt = 16;
constexpr std::size_t kCheckedStart = 18;
constexpr std::size_t kPayloadCheckAt = 22;
constexpr std::size_t kLengthSection = 24;
constexpr std::size_t kPayload = 26;
constexpr std::size_t kFixedLength = 30;  // N without payload and extension
constexpr std::size_t kAesExtension = 30;
constexpr std::size_t kCheckWindow = 64;  // payload bytes under the payload check
// AES tail offsets (from the end of the payload CRC-32).
constexpr std::size_t kTailAuthValue = 0;
constexpr std::size_t kTailCheckWord = 7;
constexpr std::size_t kTailTags = 12;
constexpr std::size_t kTailScrambled = 28;
constexpr std::array<std::uint8_t, 4> kEndMarker = {'Z', 'O', 'L', 'T'};
}  // namespace adc_frame

// How the data segment says the block is protected.
enum class BlockProtection : std::uint8_t {
    none,        // plain ADC block
    own_cipher,  // encrypted with the product's own cipher
    aes,         // AES block (always encrypted, 30-byte tail)
};

// The keys installed by the password; empty when no password is set.
struct BlockKeys {
    std::span<std::uint8_t> cipherState{};  // own cipher state, kCipherStateSize bytes
    AesKeys* aes = nullptr;                 // AES keys with the current member's keys
};

struct AdcFrameInfo {
    std::size_t payloadLength = 0;  // P; the payload starts at frame offset 26
    std::uint16_t headerCheck = 0;  // H
};

// Checks, decrypts and restores one frame in place (frame = the length word
// and the N bytes after it). On success (0) the payload lies at frame offset
// 26, the payload check and length_section_size at 22..25, block_orig_length
// at 5..7. Codes: 64 header check, 11 frame/length/end marker, 356 AES tail,
// 63 payload CRC-32 or payload check of a plain block, 357 block
// authentication, 29 no password / failed decryption / payload check of an
// encrypted block. A failed frame is left partly processed.
int adc_frame_check(std::span<std::uint8_t> frame, BlockProtection protection, const BlockKeys& keys,
                    AdcFrameInfo& info);

// The writer's fields of one block.
struct AdcBlockFields {
    std::uint32_t origLength = 0;             // block_orig_length, below 2^24
    std::array<std::uint8_t, 8> further{};    // frame 8..15 (10, 11, 14, 15 seed the own cipher)
    std::uint32_t leadWord = 0;               // frame 18..21 before protection
    std::uint16_t lengthSectionSize = 0;
};

// N + 4 for a payload of payloadLength bytes.
std::size_t adc_frame_size(std::size_t payloadLength, BlockProtection protection);

// Builds the frame for payload (the bytes the decoder is to receive) into
// frame, which must be exactly adc_frame_size bytes. Encrypts with the keys
// for own_cipher and aes (AES advances the member chain, so blocks must be
// built in their order). Returns 0, or -1 for a wrong frame size, missing
// keys, a length that does not fit, or an unprotected/own-cipher payload
// shorter than 4 bytes (it could not hold the moved check fields).
int adc_frame_build(std::span<const std::uint8_t> payload, const AdcBlockFields& fields,
                    BlockProtection protection, const BlockKeys& keys, std::span<std::uint8_t> frame);

// The pieces of an AES frame that its block's step of the member chain
// reads, as stored: the 26 header bytes, the payload CRC-32 word and the
// AES tail.
struct AesChainPieces {
    std::array<std::uint8_t, adc_frame::kPayload> header{};
    std::array<std::uint8_t, 4> crc{};
    std::array<std::uint8_t, adc_frame::kAesExtension> tail{};
};

// Copies the pieces out of an AES frame not yet checked (the length word and
// the N bytes after it); false when the frame is too short to hold them.
bool adc_frame_chain_pieces(std::span<const std::uint8_t> frame, AesChainPieces& pieces);

// The member chain after the block, from its pieces alone: what
// adc_frame_check leaves in keys.member.mc when the block passes the checks
// in front of its decryption. The payload is not needed, so the chain of
// every block of a member can be known before any of them is decrypted.
Lane adc_frame_next_chain(const AesChainPieces& pieces, const AesKeys& keys);
