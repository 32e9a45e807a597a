// The writer's block protection: ADC frames with their checks, encrypted
// with the own cipher or the AES procedure, and trailer authentication
// values, all from one password.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "archive/crypto/aes_keys.h"
#include "archive/write/writer.h"

namespace archive {

class ArchiveSealer final : public BlockSealer {
public:
    // An empty password seals only unencrypted frames.
    explicit ArchiveSealer(std::span<const std::uint8_t> password);
    ~ArchiveSealer() override;
    ArchiveSealer(const ArchiveSealer&) = delete;
    ArchiveSealer& operator=(const ArchiveSealer&) = delete;

    // 0 when the password could be installed (1 to 64 bytes, or none).
    int status() const { return status_; }

    int member_started(std::uint32_t memberNumber, int encryption) override;
    int seal_adc_frame(const AdcFrameRequest& request, std::vector<std::uint8_t>& frame) override;
    int trailer_value(bool fileTrailer, int encryption, const std::uint8_t* trailer,
                      std::span<std::uint8_t> value) override;

private:
    std::vector<std::uint8_t> cipherState_;
    AesKeys aes_;
    bool havePassword_ = false;
    std::uint32_t blocks_ = 0;
    int status_ = 0;
};

}  // namespace archive
