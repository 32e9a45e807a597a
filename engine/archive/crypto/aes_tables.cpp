#include "archive/crypto/aes_tables.h"

#include "archive/crypto/lane_mix.h"

void build_lane_table(const Lane& outer, const Lane& mid1, const Lane& mid2, const Lane (&xs)[4],
                      const Lane (&ys)[4], std::array<std::uint8_t, 256>& table)
{
    std::array<std::uint8_t, 256> u;
    MixState st;
    for (std::size_t k = 0; k < 4; ++k) {
        st.load_frame(outer, xs[k], mid1, mid2, ys[k]);
        lane_mix(st);
        std::memcpy(u.data() + 64 * (3 - k), st.s.data() + 8, 64);
    }
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 16; ++i)
            std::memcpy(table.data() + 4 * (16 * j + i), u.data() + 4 * (4 * i + j), 4);
    secure_wipe(u.data(), u.size());
}
