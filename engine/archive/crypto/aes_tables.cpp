/*
 * Builds 256-byte tables from four mixing runs and rotates table rows by bits. The runs are stored
 * last first, then regrouped by word: for j = 1 and i = 2, table word 18 takes u word 9.
 */
#include "archive/crypto/aes_tables.h"

#include "archive/crypto/lane_mix.h"

#include <algorithm>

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

void rotate_row_left(std::span<std::uint8_t> row, unsigned bits)
{
    const std::size_t n = row.size();
    if (n == 0)
        return;
    std::rotate(row.begin(), row.begin() + static_cast<std::ptrdiff_t>((bits >> 3) % n), row.end());
    const unsigned s = bits & 7;
    if (s == 0)
        return;
    // Saved because the loop overwrites row[0] before the last byte needs it. Turning 12 34 56
    // (hex) by 12 bits gives 34 56 12, then 45 61 23.
    const std::uint8_t first = row[0];
    for (std::size_t j = 0; j + 1 < n; ++j)
        row[j] = static_cast<std::uint8_t>((row[j] << s) | (row[j + 1] >> (8 - s)));
    row[n - 1] = static_cast<std::uint8_t>((row[n - 1] << s) | (first >> (8 - s)));
}
