// The mixing state of the AES key and authentication procedures: five
// 16-byte lanes L0..L4 at offsets 0, 16, 32, 48, 64 and a scratch lane at 80.
#pragma once
#include "archive/crypto/aes_primitive.h"

#include <cstring>

struct MixState {
    static constexpr std::size_t kLane4 = 64;
    static constexpr std::size_t kScratch = 80;

    std::array<std::uint8_t, 96> s{};

    Lane get(std::size_t offset) const { return lane_from(s.data() + offset); }
    void put(std::size_t offset, const std::uint8_t* bytes, std::size_t count)
    {
        std::memcpy(s.data() + offset, bytes, count);
    }
    void put(std::size_t offset, const Lane& lane) { put(offset, lane.data(), 16); }
    void mix_in(std::size_t offset, const std::uint8_t* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            s[offset + i] ^= bytes[i];
    }
    void mix_in(std::size_t offset, const Lane& lane) { mix_in(offset, lane.data(), 16); }
    // S[offset..offset+15] = AES(key, S[offset..offset+15] XOR with).
    void encrypt_window(std::size_t offset, const AesSchedule& key, const Lane& with)
    {
        put(offset, aes_encrypt(key, lane_xor(get(offset), with)));
    }
    // Loads the 80-byte layout (a[0..7], b, c, d, e, a[8..15]) used by most
    // key and tag computations.
    void load_frame(const Lane& outer, const Lane& b, const Lane& c, const Lane& d, const Lane& e)
    {
        put(0, outer.data(), 8);
        put(8, b);
        put(24, c);
        put(40, d);
        put(56, e);
        put(72, outer.data() + 8, 8);
    }
    Lane lane4() const { return get(kLane4); }
    Lane scratch() const { return get(kScratch); }

    ~MixState() { secure_wipe(s.data(), s.size()); }
};

// For lane i = 0..4: the lane becomes AES(previous lane, lane) XOR lane, the
// previous lane of L0 being L4 and of the others the one already updated.
// The scratch lane receives the last AES output (before its XOR into L4).
void lane_mix(MixState& state);

// The fixed permutation of the 128 bits of the 16 bytes at lane, in place.
void lane_permute(std::uint8_t* lane);
