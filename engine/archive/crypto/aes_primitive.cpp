// The low-level AES interface is the plain key expansion and block encryption
// the protection needs; OpenSSL 3 marks it deprecated in favour of EVP, whose
// per-call overhead would dominate the 16-byte steps of the block protection.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "archive/crypto/aes_primitive.h"

#include <openssl/crypto.h>

void aes_expand(AesSchedule& schedule, const Lane& key)
{
    AES_set_encrypt_key(key.data(), 128, &schedule.key);
}

Lane aes_encrypt(const AesSchedule& schedule, const Lane& block)
{
    Lane out;
    AES_encrypt(block.data(), out.data(), &schedule.key);
    return out;
}

Lane aes_encrypt_once(const Lane& key, const Lane& block)
{
    AesSchedule schedule;
    aes_expand(schedule, key);
    Lane out = aes_encrypt(schedule, block);
    secure_wipe(&schedule, sizeof schedule);
    return out;
}

void secure_wipe(void* data, std::size_t length)
{
    OPENSSL_cleanse(data, length);
}
