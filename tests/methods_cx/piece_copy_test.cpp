// The piece decoders' copies and fills: the bytes of the count and, for the
// exact fill and the fallbacks, not one byte more.
#include "methods/piece_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint8_t kGuard = 0xEE;

}  // namespace

TEST(PieceCopy, ExactFillWritesOnlyItsCount)
{
    for (std::size_t count = 0; count <= 40; ++count) {
        std::vector<std::uint8_t> buffer(count + 32, kGuard);
        fill_exact(buffer.data() + 16, 0x5A, count);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= 16 && i < 16 + count;
            EXPECT_EQ(buffer[i], inside ? 0x5A : kGuard) << count << " " << i;
        }
    }
}

TEST(PieceCopy, CopiesAndFillsKeepToTheRoomTheyAreGiven)
{
    std::vector<std::uint8_t> source(80);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 40u}) {
        // Room for count + 16 takes the 16-byte pieces, less room the exact
        // copy: either way the count is there and the guard behind a tight
        // room stays.
        for (std::size_t room : {count, count + 16}) {
            std::vector<std::uint8_t> target(room + 16, kGuard);
            copy_bytes(target.data(), room, source.data(), source.size(), count);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(target[i], source[i]) << count << " " << room;
            if (room == count) {
                EXPECT_EQ(target[count], kGuard) << count;
            }
            std::vector<std::uint8_t> filled(room + 16, kGuard);
            fill_bytes(filled.data(), room, 0x33, count);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(filled[i], 0x33) << count << " " << room;
            if (room == count) {
                EXPECT_EQ(filled[count], kGuard) << count;
            }
        }
    }
}
