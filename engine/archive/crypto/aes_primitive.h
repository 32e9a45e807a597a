// The AES-128 primitive (key expansion and encryption of one 16-byte value)
// and the 16-byte lane type that the block protection is built from.
#pragma once
#include <openssl/aes.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/secrets.h"

using Lane = std::array<std::uint8_t, 16>;

// An expanded AES-128 encryption key schedule: the eleven round keys in
// byte order for the processor's AES instructions, and OpenSSL's schedule
// for machines without them.
struct AesSchedule {
    alignas(16) std::uint8_t roundKeys[11][16];
    AES_KEY key;
};

void aes_expand(AesSchedule& schedule, const Lane& key);
Lane aes_encrypt(const AesSchedule& schedule, const Lane& block);
// Two independent encryptions at once: their rounds interleave, so two
// chains cost about one encryption's latency.
void aes_encrypt_two(const AesSchedule& k1, const Lane& in1, Lane& out1, const AesSchedule& k2, const Lane& in2,
                     Lane& out2);
// AES(expand(key), block) with a schedule that lives only for this call.
Lane aes_encrypt_once(const Lane& key, const Lane& block);
// Whether aes_encrypt uses the processor's AES instructions.
bool aes_hardware();


inline Lane lane_xor(const Lane& a, const Lane& b)
{
    Lane r;
    for (std::size_t i = 0; i < 16; ++i)
        r[i] = a[i] ^ b[i];
    return r;
}

inline Lane lane_xor(const Lane& a, const std::uint8_t* b)
{
    Lane r;
    for (std::size_t i = 0; i < 16; ++i)
        r[i] = a[i] ^ b[i];
    return r;
}

inline Lane lane_from(const std::uint8_t* p)
{
    Lane r;
    for (std::size_t i = 0; i < 16; ++i)
        r[i] = p[i];
    return r;
}

// Two 8-byte halves joined into one lane.
inline Lane lane_join(const std::uint8_t* first8, const std::uint8_t* second8)
{
    Lane r;
    for (std::size_t i = 0; i < 8; ++i) {
        r[i] = first8[i];
        r[8 + i] = second8[i];
    }
    return r;
}
