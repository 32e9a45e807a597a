// Context of the record methods CX8, CX7 and VR8 (`cx_ctx`): the fixed
// tables and the piece decoder of the method and character set. The block
// decoders (cx_decoders.h) take it through the decoder table; the write side
// (engine/encoders/cx_encoders.h) installs its encoders into the same record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/format.h"

// The methods handled by `cx_ctx` (low four bits of the method code) and the
// character sets, by the archive format's names.
using archive::kCharsetAscii;
using archive::kCharsetEbcdic;
using archive::kMethodCX7;
using archive::kMethodCX8;
using archive::kMethodVR8;

// Context modes: 0 decompress, 1 compress, 2 and 3 both sets of entry points.
constexpr int kModeDecompress = 0;
constexpr int kModeCompress = 1;

constexpr std::size_t kPieceScratchSize = 2056;  // output of one piece of a multi-record block
constexpr unsigned kCxMaxRecords = 255;

struct CxCtx;

// Fixed tables of a context. CX7: table1/table2 give a header letter's value
// as high/low half of a byte. VR8: table1 is the byte ordering, table2 the
// sixteen (16i, 16i+4) pairs, table3 the four-value groups of multiples of 64.
struct CxTables {
    std::uint8_t table1[256];
    std::uint8_t table2[256];
    std::uint8_t table3[256][4];
};

// Decodes one piece into out; *produced gets the number of bytes written.
// Output that would not fit into out is an error (60).
using DecodePieceFn = void (*)(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                               const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);

// The encoding side (engine/encoders/cx_encoders.h) shares the context: its
// entry points and tables are installed by cx_ctx_create_with_encoders.
struct CxEncodeOptions;
struct CxEncodedBlock;
struct CxEncodeStats;

using RecordList = std::span<const std::span<const std::uint8_t>>;

// Encodes records into one block (see cx_encoders.h).
using EncodeBlockFn = int (*)(CxCtx* ctx, RecordList records, const CxEncodeOptions& options,
                              CxEncodedBlock& out, CxEncodeStats* stats);
// Encodes bytes as one piece (see cx_encoders.h).
using EncodePieceFn = int (*)(const CxCtx& ctx, std::span<const std::uint8_t> bytes, const CxEncodeOptions& options,
                               std::vector<std::uint8_t>& out, CxEncodeStats* stats);

// The context record. Zero-filled heap block of 2352 bytes; the first word
// points to the record itself and every entry point checks it.
struct CxCtx {
    CxCtx* self;
    std::uint8_t charset;
    std::uint8_t method;
    std::uint8_t mode;
    std::uint8_t option;
    std::uint32_t space;
    std::uint32_t digit_zero;
    DecodePieceFn decode_piece;
    EncodeBlockFn encode_block;
    EncodePieceFn encode_piece;
    CxTables tables;
    // Compression side: the inverse of the VR8 byte ordering and the CX7 code
    // characters ("A".."Z", "a".."z", "0".."9", blank, end) in the charset.
    std::uint8_t value_of_byte[256];
    std::uint8_t alphabet[64];
    std::uint8_t reserved[2352 - 1904];
};
static_assert(sizeof(CxCtx) == 2352);

// Builds a context. *rc: 0, −1 (no memory), 20 (mode outside 0..3),
// 22 (method outside 0..2), 26 (charset not 0 or 1); nothing is allocated
// unless *rc is 0.
CxCtx* cx_ctx_create(int mode, int method, int charset, std::uint8_t option, int* rc);

// Releases a context: 0, or −1 when its self pointer does not match.
int cx_ctx_release(CxCtx* ctx);

// True when ctx is a live context (its first word points to itself).
inline bool cx_ctx_valid(const CxCtx* ctx) { return ctx != nullptr && ctx->self == ctx; }
