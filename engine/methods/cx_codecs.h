// Decoding entry points of the record methods, installed into a `cx_ctx` by
// its builder. Callers go through the context; tests may call them directly.
#pragma once
#include "methods/cx_context.h"

// Block decoders: CX8 and VR8 share the CX8 block layout; CX7 codes its
// header piece as letters.
void cx8_decode_block(CxCtx* ctx, int* rc, std::span<const std::uint8_t> block, bool sorted, unsigned record_count,
                      std::span<std::uint8_t> work);
void cx7_decode_block(CxCtx* ctx, int* rc, std::span<const std::uint8_t> block, bool sorted, unsigned record_count,
                      std::span<std::uint8_t> work);

// Piece decoders.
void cx8_decode_piece(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                      const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);
void cx7_decode_piece_ascii(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                            const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);
void cx7_decode_piece_ebcdic(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                             const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);
void vr8_decode_piece(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                      const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);

// Decodes a coded VR8 literal section into out (value_count bytes; out must
// hold value_count + 3 bytes for a last group's overshoot).
void vr8_literals(int* rc, const CxTables& tables, std::span<const std::uint8_t> section, std::span<std::uint8_t> out,
                  std::size_t value_count);
