/*
 * Turns one password into keys for both ciphers, then uses them to build ADC frames and trailer
 * values for the writer. The constructor prepares the cipher state and AES keys, and a failure
 * there stays in the status for the caller to check. With AES, member_started must run before that
 * member's frames, since it sets up the member's keys in the shared AES state. A block counter
 * runs across all members, so the header bytes depend on the order of sealing.
 */
#include "archive/write/archive_sealer.h"

#include "archive/crypto/adc_frame.h"
#include "archive/crypto/aes_trailer.h"
#include "archive/crypto/block_auth_hash.h"
#include "archive/crypto/own_cipher.h"
#include "support/codes.h"

namespace archive {

ArchiveSealer::ArchiveSealer(std::span<const std::uint8_t> password)
{
    // No password is not an error: the status stays 0, and only requests for encryption are
    // refused later.
    if (password.empty())
        return;
    cipherState_.assign(kCipherStateSize, 0);
    bool ok = cipher_setup(password, CipherState(cipherState_.data(), kCipherStateSize)) &&
              aes_password_keys(aes_, password);
    havePassword_ = ok;
    status_ = ok ? 0 : code(Msg::WrongPassword);
}

ArchiveSealer::~ArchiveSealer()
{
    if (!cipherState_.empty())
        secure_wipe(cipherState_.data(), cipherState_.size());
}

int ArchiveSealer::member_started(std::uint32_t memberNumber, int encryption)
{
    if (encryption != kEncryptAes || !havePassword_)
        return 0;
    return aes_member_keys(aes_, memberNumber) ? 0 : code(Msg::WrongPassword);
}

int ArchiveSealer::seal_adc_frame(const AdcFrameRequest& request, std::vector<std::uint8_t>& frame)
{
    BlockProtection kind = request.encryption == kEncryptAes   ? BlockProtection::aes
                           : request.encryption == kEncryptOwn ? BlockProtection::own_cipher
                                                               : BlockProtection::none;
    if (kind != BlockProtection::none && !havePassword_)
        return code(Msg::WrongPassword);
    BlockKeys keys;
    if (havePassword_) {
        keys.cipherState = {cipherState_.data(), cipherState_.size()};
        keys.aes = &aes_;
    }
    // The further header bytes seed the own cipher: vary them per block.
    ++blocks_;
    AdcBlockFields fields;
    fields.origLength = request.origLength;
    fields.lengthSectionSize = request.lengthSectionSize;
    // Block 1 gives B9, 9B, 79 and so on, each byte overlapping the last by four bits. The shift
    // stays below 32 only for up to eight bytes.
    for (std::size_t i = 0; i < fields.further.size(); ++i)
        fields.further[i] = static_cast<std::uint8_t>((blocks_ * 0x9E3779B9u) >> (i * 4));
    fields.leadWord = blocks_ * 0x85EBCA6Bu;
    std::vector<std::uint8_t> whole(adc_frame_size(request.payload.size(), kind));
    int rc = adc_frame_build(request.payload, fields, kind, keys, whole);
    if (rc != 0)
        return rc;
    // The caller's frame omits the first 4 bytes built, and is left untouched on failure.
    frame.assign(whole.begin() + 4, whole.end());
    return 0;
}

int ArchiveSealer::trailer_value(bool fileTrailer, int encryption, const std::uint8_t* trailer,
                                 std::span<std::uint8_t> value)
{
    std::span<const std::uint8_t, kTrailerLength> t(trailer, kTrailerLength);
    if (encryption == kEncryptAes) {
        if (!havePassword_ || value.size() != kTrailerAuthLength)
            return code(Msg::WrongPassword);
        std::span<std::uint8_t, kTrailerAuthLength> auth(value.data(), kTrailerAuthLength);
        unsigned result = fileTrailer ? faestf(aes_, AesDirection::encrypt, t, auth)
                                      : faestm(aes_, AesDirection::encrypt, t, auth);
        return result == 0 ? 0 : code(Msg::WrongPassword);
    }
    // The own cipher's 4-byte value is not checked by readers.
    std::uint32_t v = block_auth_hash(t);
    // High byte first, repeating after four: 0x11223344 fills five bytes as 11 22 33 44 11.
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(v >> (24 - 8 * (i % 4)));
    return 0;
}

}  // namespace archive
