// Key material of one open archive and the block checks that use it: the
// state of the own cipher or the AES keys made from the password, the ADC
// frame checks, the AES member keys and the AES trailer authentication.
#pragma once
#include <cstdint>
#include <span>

#include "archive/read/archive_control.h"
#include "archive/crypto/aes_keys.h"
#include "archive/crypto/own_cipher.h"
#include "support/heap.h"

namespace archive {

class ArchiveKeys final : public ProtectionHooks {
public:
    ArchiveKeys() = default;
    ArchiveKeys(const ArchiveKeys&) = delete;
    ArchiveKeys& operator=(const ArchiveKeys&) = delete;
    ~ArchiveKeys() override;

    // Installs a password (1 to 64 bytes) for an encryption kind: AES makes
    // the archive keys and the keys of member `memberNumber` (when above 0);
    // any other kind the own cipher's state. 0, -1 (no memory) or 29.
    int set_password(std::span<const std::uint8_t> password, int encryption, std::uint32_t memberNumber);
    bool has_password() const { return cipherState_ != nullptr || aesReady_; }

    // For a reader that checks frames with copies of the keys (the parallel
    // block decoder): the own cipher's state (empty without one) and the AES
    // keys (null before a password), whose member chain it then advances in
    // block order.
    std::span<const std::uint8_t> cipher_state() const
    {
        return cipherState_ ? std::span<const std::uint8_t>(cipherState_.get(), kCipherStateSize)
                            : std::span<const std::uint8_t>();
    }
    AesKeys* aes_keys() { return aesReady_ ? aes_.get() : nullptr; }

    int open_adc_frame(ArchiveControl& control, std::uint8_t* frame, std::size_t frameLength, bool encrypted,
                       std::size_t& payloadLength) override;
    int member_keys(ArchiveControl& control, std::uint32_t memberNumber) override;
    int verify_trailer(ArchiveControl& control, bool fileTrailer, const std::uint8_t* trailer,
                       std::span<const std::uint8_t> value) override;

private:
    void drop();

    HeapPtr<std::uint8_t> cipherState_;
    HeapObject<AesKeys> aes_;
    bool aesReady_ = false;
};

// Installs the password of an open archive for the encryption of its current
// member (control->encryption; AES also makes the keys of member mem_cnt) and
// records its length. 0, -1 or 29 (length outside 1..64).
int archive_install_password(ArchiveControl* control, std::span<const std::uint8_t> password);

}  // namespace archive
