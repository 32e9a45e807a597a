// Entry points of the record methods, installed into a `cx_ctx` by its
// builder. Callers go through the context; tests may call them directly.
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

// Block encoders (one per method) and piece encoders.
int cx8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);
int cx7_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);
int vr8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);
int cx8_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats);
int cx7_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats);
int vr8_encode_piece(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                      std::vector<std::uint8_t>& out, CxEncodeStats* stats);

// Coded VR8 literal section for bytes (1 to 2056), appended to out; 60 when
// the count is outside that range.
int vr8_encode_literals(const CxCtx& ctx, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                         CxEncodeStats* stats);
