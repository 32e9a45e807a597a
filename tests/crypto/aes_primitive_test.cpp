/*
 * Checks single-block AES-128 encryption in two ways: fixed key, plaintext and ciphertext triples
 * go through the one-shot call, and random inputs go through an expanded schedule and are compared
 * with OpenSSL. Hex text is turned into a Lane before the fixed comparison, while the random test
 * hands the same key and block to both implementations.
 */
#include "archive/crypto/aes_primitive.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace {

// Needs at least 32 hex digits. Byte i comes from characters 2i and 2i + 1, so "69c4..." starts
// with 0x69, 0xc4.
Lane lane_of_hex(const char* hex)
{
    Lane l{};
    for (std::size_t i = 0; i < 16; ++i)
        l[i] = std::uint8_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return l;
}

// The reference: one AES-128 block through OpenSSL's EVP interface.
Lane evp_encrypt(const Lane& key, const Lane& block)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Lane out{};
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
    // No final call follows: the update already emits the whole 16-byte block, which the check on
    // n confirms.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, block.data(), 16), 1);
    EXPECT_EQ(n, 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST(AesPrimitive, PublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aes_encrypt_once(lane_of_hex(c.key), lane_of_hex(c.plain)), lane_of_hex(c.cipher)) << c.key;
    }
}

// One schedule encrypts many blocks; every key and block agrees with EVP.
TEST(AesPrimitive, AgreesWithEvpForRandomKeysAndBlocks)
{
    // The fixed seed draws the same keys and blocks on each run, so a reported key and block
    // number can be reproduced.
    std::mt19937 rng(20261215);
    auto random_lane = [&] {
        Lane l;
        for (auto& b : l)
            b = std::uint8_t(rng());
        return l;
    };
    for (int k = 0; k < 50; ++k) {
        const Lane key = random_lane();
        AesSchedule schedule;
        aes_expand(schedule, key);
        for (int b = 0; b < 4; ++b) {
            const Lane block = random_lane();
            ASSERT_EQ(aes_encrypt(schedule, block), evp_encrypt(key, block)) << "key " << k << " block " << b;
        }
    }
    std::cout << "AES instructions used: " << (aes_hardware() ? "yes" : "no") << "\n";
}

}  // namespace
