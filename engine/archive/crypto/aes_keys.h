// Key material of the AES-based block protection: the archive keys made once
// from the password and the member keys made from them and a member number.
// The archive layer keeps one AesKeys per open archive (in its control block);
// the block and trailer procedures (aes_block.h, aes_trailer.h) read and
// advance it. Everything is wiped when the object is destroyed.
#pragma once
#include "archive/crypto/aes_primitive.h"

#include <span>

struct AesArchiveKeys {
    AesSchedule ka1, ka2, ka3, ka4;
    Lane p1, p2, p3, p4, p5, p6, p7, p8;
    std::array<std::uint8_t, 64> tr;
    Lane ch;  // archive chain: advanced by every authenticated member trailer
};

struct AesMemberKeys {
    Lane m0;
    AesSchedule km1, km2, km3, km4;
    Lane m1, m2, m3, m4, m5;
    Lane mc;  // member chain: advanced by every block of the member
    std::array<std::uint8_t, 256> mt;
};

struct AesKeys {
    AesArchiveKeys archive{};
    AesMemberKeys member{};
    bool hasArchiveKeys = false;
    bool hasMemberKeys = false;

    AesKeys() = default;
    AesKeys(const AesKeys&) = default;
    AesKeys& operator=(const AesKeys&) = default;
    ~AesKeys() { secure_wipe(this, sizeof *this); }
};

constexpr std::size_t kAesPasswordMax = 64;

// Derives the archive keys from a password of 1 to 64 bytes; drops any member
// keys. Returns false (and leaves no keys) for any other length.
bool aes_password_keys(AesKeys& keys, std::span<const std::uint8_t> password);

// Derives the member keys for member number `member` (the member's count in
// the archive, from 1) and resets the member chain. Returns false when no
// archive keys are present.
bool aes_member_keys(AesKeys& keys, std::uint32_t member);
