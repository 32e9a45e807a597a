// DC8 block encoder. It builds the decoded layout of a list of records
// (records, their lengths, the count) and codes it as one block, keeping the
// decoder's state in step item by item; a block whose coding does not pay
// is stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "methods/dc8_context.h"

// The largest decoded block: a stored block of it still fits the 16-bit
// block length together with the 14-byte header.
constexpr std::size_t kDc8MaxDecodedLength = 65535 - 14;

// What the encoder used, counted per block it produced.
struct Dc8EncodeStats {
    std::uint32_t stored_blocks;
    std::uint32_t compressed_blocks;
    std::uint32_t new_bytes;           // explicit 8-bit bytes
    std::uint32_t plain_literals;      // a literal code 1..k for exactly its byte
    std::uint32_t class_literals;      // a high-half class code with a new low half
    std::uint32_t class0_literals;     // the same through literal code 0 (after the 16th new byte)
    std::uint32_t class_conversions;   // a class code whose half had 15 codes became a plain code
    std::uint32_t code0_literals;      // literal code 0 as a plain code
    std::uint32_t mtf_moves;           // move-to-front hits at a position above 0
    std::uint32_t phrases;             // phrase items by slot index in normal mode
    std::uint32_t last_used_phrases;   // the last used phrase again
    std::uint32_t wide_phrases;        // phrase items in wide mode
    std::uint32_t length_codes[6];     // 2-3, 4-7, 8-23, 24-87, 88-215, 216-4311
    std::uint32_t length_base_steps;   // item code 12
    std::uint32_t wide_entries;
    std::uint32_t wide_exits;
    std::uint32_t biased_items;        // items whose index followed wide mode
    std::uint32_t widenings;
    std::uint32_t phrases_added;
};

// Bytes the decoded layout of these records takes.
std::size_t dc8_layout_size(std::span<const std::span<const std::uint8_t>> records);

// Writes the decoded layout: 0, or 60 when it does not fit out or is longer
// than kDc8MaxDecodedLength.
int dc8_build_layout(std::span<const std::span<const std::uint8_t>> records, std::span<std::uint8_t> out,
                     std::size_t* size);

// Codes data (a decoded layout) as one block: the 2-byte length, the header
// and the payload, as dc8_decode_block takes it. out needs data.size() + 16
// bytes. Returns 0; −1 when ctx is not a valid compression context or out is
// too small; 60 when data is longer than kDc8MaxDecodedLength. stats, when
// given, is added to.
int dc8_encode_data(Dc8Ctx* ctx, std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                    std::size_t* block_size, Dc8EncodeStats* stats = nullptr);

// Builds the layout of the records in the context and codes it.
int dc8_encode_records(Dc8Ctx* ctx, std::span<const std::span<const std::uint8_t>> records,
                       std::span<std::uint8_t> out, std::size_t* block_size, Dc8EncodeStats* stats = nullptr);
