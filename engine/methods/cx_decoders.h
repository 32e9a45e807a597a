// Decoding entry points of the record methods, installed into a `cx_ctx` by
// its builder. Callers go through the context; tests may call them directly.
#pragma once
#include "methods/cx_context.h"
#include "methods/method_decoders.h"

// The decoder-table rows of CX8, CX7 and VR8 (method_decoders.h): the block
// decoders (CX8 and VR8 share the CX8 block layout; CX7 codes its header
// piece as letters), the builder of a decompression context and its release.
// The work buffer is the one of block_size_layout.
int cx8_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index);
int cx7_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index);
int cx_decoder_create(int method, int charset, void*& context);
int cx_decoder_release(void* context);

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
