// AES-128 with the processor's AES instructions where it has them, else
// OpenSSL's low-level block functions. The block protection encrypts one
// 16-byte value at a time in dependent chains, so the per-call cost is what
// counts: EVP's per-call overhead would dominate, and OpenSSL's low-level
// AES_encrypt does not use the AES instructions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "archive/crypto/aes_primitive.h"


#include <cstring>

#include "support/cpu_features.h"

#if ZOLT_HAVE_AES_PATHS
#include <immintrin.h>
#endif

namespace {

#if ZOLT_HAVE_AES_PATHS

// Computes one step of the AES-128 key schedule. The shuffle copies the top word of assist, which
// holds the rotated, substituted last key word with the round constant, into all four positions.
// The three shift-and-XOR steps turn the key words (a, b, c, d) into (a, a^b, a^b^c, a^b^c^d);
// only after the third is every running XOR complete.
ZOLT_TARGET_AES inline __m128i next_round_key(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xFF);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// Fills only the byte-order round keys of a schedule. The aligned stores need roundKeys on a
// 16-byte boundary, which the alignas in AesSchedule provides.
ZOLT_TARGET_AES void expand_hardware(std::uint8_t (*roundKeys)[16], const Lane& key)
{
    __m128i k[11];
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
    // The round constant must be an immediate, hence one line per round.
    k[1] = next_round_key(k[0], _mm_aeskeygenassist_si128(k[0], 0x01));
    k[2] = next_round_key(k[1], _mm_aeskeygenassist_si128(k[1], 0x02));
    k[3] = next_round_key(k[2], _mm_aeskeygenassist_si128(k[2], 0x04));
    k[4] = next_round_key(k[3], _mm_aeskeygenassist_si128(k[3], 0x08));
    k[5] = next_round_key(k[4], _mm_aeskeygenassist_si128(k[4], 0x10));
    k[6] = next_round_key(k[5], _mm_aeskeygenassist_si128(k[5], 0x20));
    k[7] = next_round_key(k[6], _mm_aeskeygenassist_si128(k[6], 0x40));
    k[8] = next_round_key(k[7], _mm_aeskeygenassist_si128(k[7], 0x80));
    // The constant doubles each round in the AES field: 0x80 doubled is 0x100, which reduces by
    // 0x11B to 0x1B, and the next doubling gives 0x36.
    k[9] = next_round_key(k[8], _mm_aeskeygenassist_si128(k[8], 0x1B));
    k[10] = next_round_key(k[9], _mm_aeskeygenassist_si128(k[9], 0x36));
    for (int i = 0; i < 11; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(roundKeys[i]), k[i]);
    // The local array is a second copy of the whole key schedule, so it must not stay behind on
    // the stack.
    secure_wipe(k, sizeof k);
}

// Round keys are read with aligned loads, but the block with an unaligned one, because a Lane is a
// plain byte array with no 16-byte alignment guarantee.
ZOLT_TARGET_AES Lane encrypt_hardware(const std::uint8_t (*roundKeys)[16], const Lane& block)
{
    auto rk = [roundKeys](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys[i])); };
    __m128i m = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data())), rk(0));
    for (int i = 1; i < 10; ++i)
        m = _mm_aesenc_si128(m, rk(i));
    // The last AES round has no column mixing and therefore needs its own instruction.
    m = _mm_aesenclast_si128(m, rk(10));
    Lane out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), m);
    return out;
}

ZOLT_TARGET_AES void encrypt_two_hardware(const std::uint8_t (*k1)[16], const Lane& in1, Lane& out1,
                                          const std::uint8_t (*k2)[16], const Lane& in2, Lane& out2)
{
    auto rk = [](const std::uint8_t (*k)[16], int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(k[i])); };
    __m128i m1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in1.data())), rk(k1, 0));
    __m128i m2 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in2.data())), rk(k2, 0));
    for (int i = 1; i < 10; ++i) {
        m1 = _mm_aesenc_si128(m1, rk(k1, i));
        m2 = _mm_aesenc_si128(m2, rk(k2, i));
    }
    // Both inputs are already in registers here, so on this path an output may share storage with
    // either input.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out1.data()), _mm_aesenclast_si128(m1, rk(k1, 10)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out2.data()), _mm_aesenclast_si128(m2, rk(k2, 10)));
}

// Expansion and encryption in one pass, the round keys only in registers:
// nothing of the schedule is left in memory to wipe.
ZOLT_TARGET_AES Lane encrypt_once_hardware(const Lane& key, const Lane& block)
{
    // k holds just the current round key, starting with the cipher key itself, which is also the
    // key XORed in before round one. Each line below must derive the next key before using it.
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
    __m128i m = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data())), k);
    // The round constant must be an immediate, hence one line per round.
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x01)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x02)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x04)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x08)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x10)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x20)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x40)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x80)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x1B)), m = _mm_aesenc_si128(m, k);
    k = next_round_key(k, _mm_aeskeygenassist_si128(k, 0x36)), m = _mm_aesenclast_si128(m, k);
    Lane out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), m);
    return out;
}

// Fixed for the whole run, so a schedule is expanded and later used on the same path. The two
// paths fill different members of AesSchedule and cannot be mixed.
const bool kHardware = cpu::has_aes();
#else
const bool kHardware = false;
#endif

}  // namespace

bool aes_hardware() { return kHardware; }

// Fills one of the two schedule forms, roundKeys or key, and leaves the other untouched. A
// schedule must pass through here before aes_encrypt or aes_encrypt_two reads it.
void aes_expand(AesSchedule& schedule, const Lane& key)
{
#if ZOLT_HAVE_AES_PATHS
    if (kHardware) {
        expand_hardware(schedule.roundKeys, key);
        return;
    }
#endif
    // The result needs no check: the call fails only for a null pointer or an unsupported key
    // size, and neither can occur here.
    AES_set_encrypt_key(key.data(), 128, &schedule.key);
}

Lane aes_encrypt(const AesSchedule& schedule, const Lane& block)
{
#if ZOLT_HAVE_AES_PATHS
    if (kHardware)
        return encrypt_hardware(schedule.roundKeys, block);
#endif
    Lane out;
    AES_encrypt(block.data(), out.data(), &schedule.key);
    return out;
}

void aes_encrypt_two(const AesSchedule& k1, const Lane& in1, Lane& out1, const AesSchedule& k2, const Lane& in2,
                     Lane& out2)
{
#if ZOLT_HAVE_AES_PATHS
    if (kHardware) {
        encrypt_two_hardware(k1.roundKeys, in1, out1, k2.roundKeys, in2, out2);
        return;
    }
#endif
    // This path writes out1 before it reads in2, so callers must not pass the same lane for both;
    // out1 may still be in1.
    out1 = aes_encrypt(k1, in1);
    out2 = aes_encrypt(k2, in2);
}

Lane aes_encrypt_once(const Lane& key, const Lane& block)
{
#if ZOLT_HAVE_AES_PATHS
    if (kHardware)
        return encrypt_once_hardware(key, block);
#endif
    // Without the instructions the schedule has to exist in memory, so it is wiped before
    // returning.
    AesSchedule schedule;
    aes_expand(schedule, key);
    Lane out = aes_encrypt(schedule, block);
    secure_wipe(&schedule, sizeof schedule);
    return out;
}
