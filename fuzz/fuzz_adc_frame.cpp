// Feeds arbitrary bytes to the ADC frame checks: the first byte chooses the
// protection (plain, own cipher, AES), the rest is the frame. Keys are fixed,
// so seed frames built with the password "fuzz" get through to decryption.
#include "archive/crypto/adc_frame.h"
#include "archive/crypto/own_cipher.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const std::uint8_t password[] = {'f', 'u', 'z', 'z'};
    static std::vector<std::uint8_t> state = [] {
        std::vector<std::uint8_t> s(kCipherStateSize);
        cipher_setup(password, CipherState(s.data(), kCipherStateSize));
        return s;
    }();
    AesKeys aes;
    aes_password_keys(aes, password);
    aes_member_keys(aes, 1);

    const auto protection = static_cast<BlockProtection>(data[0] % 3);
    std::vector<std::uint8_t> frame(data + 1, data + size);
    AdcFrameInfo info;
    const int rc = adc_frame_check(frame, protection, {state, &aes}, info);
    if (rc == 0 && info.payloadLength + 26 > frame.size())
        std::abort();
    return 0;
}
