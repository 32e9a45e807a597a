// Processor extensions that some hot loops use when the machine has them.
// Each such loop keeps a portable version for other machines.
#pragma once
#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__)
#define ZOLT_HAVE_VBMI_PATHS 1
// 64-byte vectors with byte permutes (AVX-512 F, BW and VBMI).
#define ZOLT_TARGET_VBMI [[gnu::target("avx512f,avx512bw,avx512vbmi")]]
// The same with the bit-matrix multiplies of GFNI.
#define ZOLT_TARGET_VBMI_GFNI [[gnu::target("avx512f,avx512bw,avx512vbmi,gfni")]]
#else
#define ZOLT_HAVE_VBMI_PATHS 0
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ZOLT_HAVE_AES_PATHS 1
// The AES round instructions on 16-byte vectors.
#define ZOLT_TARGET_AES [[gnu::target("aes,sse2")]]
#else
#define ZOLT_HAVE_AES_PATHS 0
#endif

namespace cpu {

// True when the processor has AVX-512 F, BW and VBMI; asked once. The
// environment variable ZOLT_NO_VBMI turns the vector paths off (the tests
// run the portable paths that way).
inline bool has_vbmi()
{
#if ZOLT_HAVE_VBMI_PATHS
    static const bool supported = std::getenv("ZOLT_NO_VBMI") == nullptr && __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return supported;
#else
    return false;
#endif
}

// True when the processor has the vector paths of has_vbmi() and GFNI;
// ZOLT_NO_VBMI turns these off too.
inline bool has_vbmi_gfni()
{
#if ZOLT_HAVE_VBMI_PATHS
    static const bool supported = has_vbmi() && __builtin_cpu_supports("gfni");
    return supported;
#else
    return false;
#endif
}

// True when the processor has the AES instructions; asked once. The
// environment variable ZOLT_NO_AESNI turns them off (the tests run the
// portable AES that way).
inline bool has_aes()
{
#if ZOLT_HAVE_AES_PATHS
    static const bool supported =
        std::getenv("ZOLT_NO_AESNI") == nullptr && __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
    return supported;
#else
    return false;
#endif
}

}  // namespace cpu
