// Helpers shared by the block protection tests.
#pragma once
#include "archive/crypto/adc_frame.h"
#include "archive/crypto/aes_keys.h"
#include "archive/crypto/own_cipher.h"

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace crypto_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes random_bytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// AES keys for a password with the member keys of `member`.
inline AesKeys aes_keys_for(std::string_view password, std::uint32_t member = 1)
{
    AesKeys keys;
    const Bytes pw = bytes_of(password);
    if (aes_password_keys(keys, pw))
        aes_member_keys(keys, member);
    return keys;
}

// An own-cipher state for a password.
struct OwnCipherKey {
    Bytes state = Bytes(kCipherStateSize);
    explicit OwnCipherKey(std::string_view password) { cipher_setup(bytes_of(password), view()); }
    CipherState view() { return CipherState(state.data(), kCipherStateSize); }
};

}  // namespace crypto_test
