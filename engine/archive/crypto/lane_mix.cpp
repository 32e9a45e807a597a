/*
 * Implements the chained lane encryption and the in-place bit permutation.
 */
#include "archive/crypto/lane_mix.h"

#include "archive/format.h"

void lane_mix(MixState& state)
{
    for (std::size_t i = 0; i < 5; ++i) {
        // For i = 0 the key is the old L4 at offset 64; for i = 4 it is the updated L3 at 48.
        Lane key = state.get(16 * ((i + 4) % 5));
        Lane lane = state.get(16 * i);
        Lane out = aes_encrypt_once(key, lane);
        state.put(16 * i, lane_xor(out, lane));
        if (i == 4)
            state.put(MixState::kScratch, out);
    }
}

void lane_permute(std::uint8_t* lane)
{
    std::array<std::uint32_t, 4> words;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& at = archive::kPermuteGather[k];
        std::uint32_t w = (std::uint32_t{lane[at[0]]} << 24) | (std::uint32_t{lane[at[1]]} << 16) |
                          (std::uint32_t{lane[at[2]]} << 8) | lane[at[3]];
        unsigned r = archive::kPermuteRotate[k];
        // The rotation must be 1 to 31, since 0 would shift by 32, which is undefined.
        words[k] = (w << r) | (w >> (32 - r));
    }
    // Storing waits until all words are gathered, because the output overwrites the input.
    for (std::size_t k = 0; k < 4; ++k) {
        std::uint8_t* out = lane + archive::kPermuteStore[k];
        out[0] = static_cast<std::uint8_t>(words[k] >> 24);
        out[1] = static_cast<std::uint8_t>(words[k] >> 16);
        out[2] = static_cast<std::uint8_t>(words[k] >> 8);
        out[3] = static_cast<std::uint8_t>(words[k]);
    }
}
