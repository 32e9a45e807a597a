/*
 * Turns a password into either the own cipher's state or the AES keys, and answers the control
 * block's protection calls from whichever is present. archive_install_password takes the kind and
 * the member number from the control block, so an element must have been read before it. aesReady_
 * gates the use of the AES keys and is set only once the archive keys and, for a member number
 * above 0, the member keys are made. Until then member_keys reports success without doing
 * anything, and verify_trailer returns kAesNotDone.
 */
#include "archive/read/archive_keys.h"

#include "archive/crypto/adc_frame.h"
#include "archive/crypto/aes_trailer.h"
#include "archive/crypto/own_cipher.h"
#include "support/secrets.h"

namespace archive {

ArchiveKeys::~ArchiveKeys() { drop(); }

void ArchiveKeys::drop()
{
    // The wipe needs the buffer, so it comes before the reset that gives it back.
    if (cipherState_)
        secure_wipe(cipherState_.get(), kCipherStateSize);
    cipherState_.reset();
    aes_.reset();  // the keys wipe themselves
    aesReady_ = false;
}

int ArchiveKeys::set_password(std::span<const std::uint8_t> password, int encryption, std::uint32_t memberNumber)
{
    // The old keys go first, so a failure below leaves no usable password rather than the previous
    // one.
    drop();
    if (password.empty() || password.size() > kCipherPasswordMax)
        return code(Msg::WrongPassword);
    if (encryption == kEncryptAes) {
        aes_ = heap_new<AesKeys>();
        if (!aes_)
            return zc::kNoMemory;
        if (!aes_password_keys(*aes_, password))
            return code(Msg::WrongPassword);
        if (memberNumber > 0 && !aes_member_keys(*aes_, memberNumber))
            return code(Msg::WrongPassword);
        aesReady_ = true;
        return 0;
    }
    cipherState_.reset(static_cast<std::uint8_t*>(heap_alloc(kCipherStateSize)));
    if (!cipherState_)
        return zc::kNoMemory;
    if (!cipher_setup(password, CipherState(cipherState_.get(), kCipherStateSize))) {
        cipherState_.reset();
        return code(Msg::WrongPassword);
    }
    return 0;
}

int ArchiveKeys::open_adc_frame(ArchiveControl& control, std::uint8_t* frame, std::size_t frameLength, bool encrypted,
                                std::size_t& payloadLength)
{
    // A clear segment gets none even when AES keys are installed, and an encrypted kind other than
    // AES counts as the own cipher.
    BlockProtection kind = !encrypted                           ? BlockProtection::none
                           : control.seg.encryption == kEncryptAes ? BlockProtection::aes
                                                                 : BlockProtection::own_cipher;
    BlockKeys keys;
    if (cipherState_)
        keys.cipherState = {cipherState_.get(), kCipherStateSize};
    if (aesReady_)
        keys.aes = aes_.get();
    AdcFrameInfo info;
    int rc = adc_frame_check({frame, frameLength}, kind, keys, info);
    if (rc == 0)
        payloadLength = info.payloadLength;
    return rc;
}

int ArchiveKeys::member_keys(ArchiveControl&, std::uint32_t memberNumber)
{
    if (!aesReady_)
        return 0;  // no password yet: the keys are made when it is set
    return aes_member_keys(*aes_, memberNumber) ? 0 : code(Msg::WrongPassword);
}

int ArchiveKeys::verify_trailer(ArchiveControl&, bool fileTrailer, const std::uint8_t* trailer,
                                std::span<const std::uint8_t> value)
{
    // The exact length check also keeps the copy below inside the fixed array.
    if (!aesReady_ || value.size() != kTrailerAuthLength)
        return static_cast<int>(kAesNotDone);
    std::uint8_t auth[kTrailerAuthLength];
    std::copy(value.begin(), value.end(), auth);
    std::span<const std::uint8_t, kTrailerLength> t(trailer, kTrailerLength);
    unsigned result = fileTrailer ? faestf(*aes_, AesDirection::decrypt, t, auth)
                                  : faestm(*aes_, AesDirection::decrypt, t, auth);
    return static_cast<int>(result);
}

int archive_install_password(ArchiveControl* control, std::span<const std::uint8_t> password)
{
    if (!archive_control_valid(control) || control->keys == nullptr)
        return zc::kBadHandle;
    int rc = control->keys->set_password(password, control->encryption, control->mem_cnt);
    // A failure records length 0, which matches the keys set_password has already dropped.
    control->passwordLength = rc == 0 ? static_cast<std::int32_t>(password.size()) : 0;
    return rc;
}

}  // namespace archive
