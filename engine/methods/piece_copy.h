// Copies and fills of the piece decoders in 16-byte pieces. The caller makes
// sure that both the source and the target leave kPieceSlack bytes to spare
// behind the count: the bytes written there belong to what comes next.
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
