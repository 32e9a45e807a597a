// Copies and fills of the piece decoders in 16-byte pieces. The caller makes
// sure that both the source and the target leave kPieceSlack bytes to spare
// behind the count: the bytes written there belong to what comes next.
// fill_exact writes no byte outside its count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kPieceSlack = 16;

// count bytes from `from` to `to`; the ranges do not overlap.
inline void copy_in_pieces(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
{
    for (std::size_t done = 0; done < count; done += kPieceSlack)
        std::memcpy(to + done, from + done, kPieceSlack);
}

// count copies of value at `to`.
inline void fill_in_pieces(std::uint8_t* to, std::uint8_t value, std::size_t count)
{
    std::uint8_t piece[kPieceSlack];
    std::memset(piece, value, kPieceSlack);
    for (std::size_t done = 0; done < count; done += kPieceSlack)
        std::memcpy(to + done, piece, kPieceSlack);
}

// The same where the room allows, else exactly count bytes.
inline void copy_bytes(std::uint8_t* to, std::size_t toRoom, const std::uint8_t* from, std::size_t fromRoom,
                       std::size_t count)
{
    if (toRoom >= count + kPieceSlack && fromRoom >= count + kPieceSlack) [[likely]]
        copy_in_pieces(to, from, count);
    else
        std::memcpy(to, from, count);
}

inline void fill_bytes(std::uint8_t* to, std::size_t toRoom, std::uint8_t value, std::size_t count)
{
    if (toRoom >= count + kPieceSlack) [[likely]]
        fill_in_pieces(to, value, count);
    else
        std::memset(to, value, count);
}

// count copies of value at `to` and not one byte more: two overlapping
// stores of 8 or 16 bytes where the count allows, without a call.
inline void fill_exact(std::uint8_t* to, std::uint8_t value, std::size_t count)
{
    const std::uint64_t word = 0x0101010101010101ull * value;
    if (count >= 8) {
        std::size_t done = 0;
        for (; done + 8 < count; done += 8)
            std::memcpy(to + done, &word, 8);
        std::memcpy(to + count - 8, &word, 8);
        return;
    }
    if (count >= 4) {
        std::memcpy(to, &word, 4);
        std::memcpy(to + count - 4, &word, 4);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        to[i] = value;
}
