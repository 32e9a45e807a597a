/*
 * Checks and builds the frame around the payload of one block. adc_frame_build folds the header
 * check into the end of the payload, scrambles it, encrypts if asked and puts a CRC layer over the
 * result; adc_frame_check takes these layers off in the opposite order. Both work in place, so a
 * frame that fails a check may be left partly changed. The two chain functions work out the chain
 * value for the next AES block from copied pieces of a frame, which must be taken before
 * adc_frame_check alters it.
 */
#include "archive/crypto/adc_frame.h"

#include "archive/crypto/aes_block.h"
#include "archive/crypto/block_auth_hash.h"
#include "archive/crypto/own_cipher.h"
#include "archive/format.h"
#include "support/checksums.h"
#include "support/codes.h"

#include <algorithm>
#include <cstring>

using namespace adc_frame;

namespace {

// The leading 4 are the length word, which does not count itself.
constexpr std::size_t kMinimumFrame = 4 + kFixedLength;
constexpr std::size_t kMovedBytes = 4;  // plain blocks: payload end <-> frame 22..25

using archive::be16;
using archive::be32;
using archive::put_be16;
using archive::put_be32;

// Only AES adds an extension; the own cipher leaves the frame size as it is.
std::size_t extension_length(BlockProtection protection)
{
    return protection == BlockProtection::aes ? kAesExtension : 0;
}

bool has_cipher_state(const BlockKeys& keys) { return keys.cipherState.size() == kCipherStateSize; }
bool has_aes_keys(const BlockKeys& keys) { return keys.aes && keys.aes->hasMemberKeys; }

// The last 64 payload bytes (all of a shorter payload).
std::span<std::uint8_t> check_window(std::uint8_t* frame, std::size_t payloadLength)
{
    // A payload of 100 bytes gives its bytes 36 to 99, one of 10 bytes gives all ten.
    const std::size_t n = std::min(payloadLength, kCheckWindow);
    return {frame + kPayload + payloadLength - n, n};
}

// The header check is folded into the first two window bytes; a window
// shorter than two bytes takes only what it has.
void fold_header_check(std::span<std::uint8_t> window, std::uint16_t h)
{
    // XOR undoes itself, so the same function serves both directions: building folds before
    // scrambling, checking unfolds after descrambling.
    if (window.size() > 0)
        window[0] ^= static_cast<std::uint8_t>(h >> 8);
    if (window.size() > 1)
        window[1] ^= static_cast<std::uint8_t>(h);
}

// A swap is its own inverse, so building and checking share it. It needs a payload of at least
// four bytes, which both callers test for frames without AES.
void swap_moved_bytes(std::uint8_t* frame, std::size_t payloadLength)
{
    std::swap_ranges(frame + kPayloadCheckAt, frame + kPayloadCheckAt + kMovedBytes,
                     frame + kPayload + payloadLength - kMovedBytes);
}

std::span<std::uint8_t, 4> tail_check_word(std::uint8_t* tail)
{
    return std::span<std::uint8_t, 4>(tail + kTailCheckWord, 4);
}
std::span<std::uint8_t, 16> tail_tags(std::uint8_t* tail)
{
    return std::span<std::uint8_t, 16>(tail + kTailTags, 16);
}

// Missing keys and a failed decryption both give WrongPassword.
int decrypt_payload(std::uint8_t* f, std::span<std::uint8_t> frame, std::size_t p, BlockProtection protection,
                    const BlockKeys& keys)
{
    if (protection == BlockProtection::own_cipher) {
        if (!has_cipher_state(keys))
            return code(Msg::WrongPassword);
        CipherState state(keys.cipherState.data(), kCipherStateSize);
        return cipher_decrypt_block(frame, p + 4, state) ? zc::kOk : code(Msg::WrongPassword);
    }
    if (!has_aes_keys(keys))
        return code(Msg::WrongPassword);
    std::uint8_t* tail = f + kPayload + p + 4;
    const unsigned result =
        aes_block_transform(*keys.aes, AesDirection::decrypt, frame, p, tail_check_word(tail), tail_tags(tail));
    return result == 0 ? zc::kOk : code(Msg::WrongPassword);
}

}  // namespace

std::size_t adc_frame_size(std::size_t payloadLength, BlockProtection protection)
{
    return 4 + kFixedLength + extension_length(protection) + payloadLength;
}

// The order of the checks decides which error is reported, and info is filled only when all have
// passed.
int adc_frame_check(std::span<std::uint8_t> frame, BlockProtection protection, const BlockKeys& keys,
                    AdcFrameInfo& info)
{
    std::uint8_t* f = frame.data();
    if (frame.size() < kCheckedStart)
        return code(Msg::FormatError);
    // Comes before the length fields are used, so a damaged header is reported as such and not as
    // a format error.
    const std::uint16_t h = crc16(f, kHeaderCheckAt);
    if (h != be16(f + kHeaderCheckAt))
        return code(Msg::HeaderCheck);

    const bool aes = protection == BlockProtection::aes;
    const std::size_t n = be32(f);
    const std::size_t x = f[4];
    // The last test also keeps the payload length below from wrapping round, as the sizes are
    // unsigned.
    if (frame.size() < kMinimumFrame || n != frame.size() - 4 || n < kFixedLength + x)
        return code(Msg::FormatError);
    if (aes && x != kAesExtension)
        return code(Msg::FormatError);
    if (!std::equal(kEndMarker.begin(), kEndMarker.end(), f + n))
        return code(Msg::FormatError);
    const std::size_t p = n - kFixedLength - x;
    if (!aes && p < kMovedBytes)
        return code(Msg::FormatError);
    std::uint8_t* e = f + kPayload + p;
    std::uint8_t* tail = e + 4;

    std::uint32_t expectedAuth = 0;
    if (aes) {
        // Descrambles the tail in place, so the authentication value can be read only after this.
        if (crc16_descramble(tail, kTailScrambled) != be16(tail + kTailScrambled))
            return code(Msg::AesTailCheck);
        expectedAuth = be32(tail + kTailAuthValue) ^ (std::uint32_t{h} << 16);
    }

    const std::uint32_t crc = be32(e);
    // Building XORs the CRC into the lead word last, so it has to come out before the region is
    // descrambled.
    put_be32(f + kCheckedStart, be32(f + kCheckedStart) ^ crc);
    // The 8 bytes besides the payload are the lead word, the payload check and the length section
    // size.
    if (crc32_descramble(f + kCheckedStart, p + 8, 0xFFFFFFFFu) != crc)
        return code(Msg::PayloadCheck);
    // The hash covers the encrypted bytes, so it is compared before decryption.
    if (aes && block_auth_hash({f + kCheckedStart, p + 8}) != expectedAuth)
        return code(Msg::AesBlockAuth);

    const bool encrypted = protection != BlockProtection::none;
    if (encrypted) {
        if (int rc = decrypt_payload(f, frame, p, protection, keys); rc != zc::kOk)
            return rc;
    }
    if (!aes)
        swap_moved_bytes(f, p);

    const std::span<std::uint8_t> window = check_window(f, p);
    // The CRC over the encrypted bytes has already matched, so a mismatch here in an encrypted
    // block points to the key rather than to damage.
    if (crc16_descramble(window.data(), window.size()) != be16(f + kPayloadCheckAt))
        return encrypted ? code(Msg::WrongPassword) : code(Msg::PayloadCheck);
    fold_header_check(window, h);

    info.payloadLength = p;
    info.headerCheck = h;
    return zc::kOk;
}

// Fills a frame buffer that must have exactly the size adc_frame_size gives. Fields and keys are
// tested before the first byte is written.
int adc_frame_build(std::span<const std::uint8_t> payload, const AdcBlockFields& fields,
                    BlockProtection protection, const BlockKeys& keys, std::span<std::uint8_t> frame)
{
    const std::size_t p = payload.size();
    const bool aes = protection == BlockProtection::aes;
    // The original length has three bytes in the header, hence the limit of 0xFFFFFF.
    if (frame.size() != adc_frame_size(p, protection) || frame.size() - 4 > 0xFFFFFFFFu ||
        fields.origLength > 0xFFFFFF || (!aes && p < kMovedBytes))
        return zc::kBadHandle;  // a frame buffer or fields that do not fit the payload
    if ((protection == BlockProtection::own_cipher && !has_cipher_state(keys)) || (aes && !has_aes_keys(keys)))
        return zc::kOutOfOrder;  // protection asked for before its keys were made

    std::uint8_t* f = frame.data();
    std::memset(f, 0, frame.size());
    const std::size_t n = frame.size() - 4;
    put_be32(f, static_cast<std::uint32_t>(n));
    f[4] = static_cast<std::uint8_t>(extension_length(protection));
    f[5] = static_cast<std::uint8_t>(fields.origLength >> 16);
    f[6] = static_cast<std::uint8_t>(fields.origLength >> 8);
    f[7] = static_cast<std::uint8_t>(fields.origLength);
    std::memcpy(f + 8, fields.further.data(), 8);
    // Covers all header bytes before it, so those fields must be complete by now.
    const std::uint16_t h = crc16(f, kHeaderCheckAt);
    put_be16(f + kHeaderCheckAt, h);
    put_be32(f + kCheckedStart, fields.leadWord);
    if (p > 0)
        std::memcpy(f + kPayload, payload.data(), p);

    const std::span<std::uint8_t> window = check_window(f, p);
    fold_header_check(window, h);
    // Scrambles the window in place and returns the check. In frames without AES the check is then
    // among the bytes that are moved.
    const std::uint16_t check = crc16_scramble(window.data(), window.size());
    put_be16(f + kPayloadCheckAt, check);
    put_be16(f + kLengthSection, fields.lengthSectionSize);
    if (!aes)
        swap_moved_bytes(f, p);

    std::uint8_t* e = f + kPayload + p;
    std::uint8_t* tail = e + 4;
    if (protection == BlockProtection::own_cipher) {
        CipherState state(keys.cipherState.data(), kCipherStateSize);
        cipher_encrypt_block(frame, p + 4, state);
    } else if (aes) {
        // The order is fixed: the hash needs the encrypted bytes, and the scrambling of the tail
        // covers the hash.
        aes_block_transform(*keys.aes, AesDirection::encrypt, frame, p, tail_check_word(tail), tail_tags(tail));
        put_be32(tail + kTailAuthValue, block_auth_hash({f + kCheckedStart, p + 8}) ^ (std::uint32_t{h} << 16));
        put_be16(tail + kTailScrambled, crc16_scramble(tail, kTailScrambled));
    }

    // The CRC layer goes on last, over encrypted data. The CRC itself lies behind the region it
    // covers.
    const std::uint32_t crc = crc32_scramble(f + kCheckedStart, p + 8, 0xFFFFFFFFu);
    put_be32(f + kCheckedStart, be32(f + kCheckedStart) ^ crc);
    put_be32(e, crc);
    std::memcpy(f + n, kEndMarker.data(), 4);
    return 0;
}

// Takes the payload length from the frame size alone, assuming an AES extension; a frame too short
// for one gives false.
bool adc_frame_chain_pieces(std::span<const std::uint8_t> frame, AesChainPieces& pieces)
{
    if (frame.size() < kMinimumFrame + kAesExtension)
        return false;
    const std::uint8_t* f = frame.data();
    const std::size_t p = frame.size() - kMinimumFrame - kAesExtension;
    std::memcpy(pieces.header.data(), f, kPayload);
    std::memcpy(pieces.crc.data(), f + kPayload + p, 4);
    std::memcpy(pieces.tail.data(), f + kPayload + p + 4, kAesExtension);
    return true;
}

// Works on a copy, so the pieces stay as they were taken. The results of the descrambling calls
// are not compared, as checking is the work of adc_frame_check.
Lane adc_frame_next_chain(const AesChainPieces& pieces, const AesKeys& keys)
{
    AesChainPieces in = pieces;
    std::uint8_t* f = in.header.data();
    crc16_descramble(in.tail.data(), kTailScrambled);
    put_be32(f + kCheckedStart, be32(f + kCheckedStart) ^ be32(in.crc.data()));
    // Descrambling is a running register: the first bytes of the checked
    // region come out the same whether the rest follows or not.
    crc32_descramble(f + kCheckedStart, kPayload - kCheckedStart, 0xFFFFFFFFu);
    return aes_block_next_chain(keys, f, tail_check_word(in.tail.data()), tail_tags(in.tail.data()));
}
