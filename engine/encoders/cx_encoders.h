// The encoding side of the record methods CX8, CX7 and VR8: what the
// encoders count, their options and output, their entry points, and the
// builder that installs them into a record-method context.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "methods/cx_block.h"
#include "methods/cx_context.h"

// Code families that the encoders count, so that tests can show each in use.
enum class CxFamily : int {
    // CX8 opcodes
    Cx8LiteralShort, Cx8LiteralByte, Cx8LiteralWord, Cx8End,
    Cx8ZeroByte, Cx8ZeroWord, Cx8ZeroShort, Cx8ZeroMid,
    Cx8SpaceByte, Cx8SpaceWord, Cx8SpaceShort, Cx8SpaceMid,
    Cx8DigitByte, Cx8DigitWord, Cx8DigitShort, Cx8DigitMid,
    Cx8FillByte, Cx8FillWord, Cx8FillShort, Cx8FillMid,
    // CX7 characters
    Cx7LiteralUpper, Cx7LiteralLower, Cx7FillGhi, Cx7FillJz, Cx7FillDigit, Cx7Blank, Cx7End,
    // VR8 run codes (by the four-bit code) and literal sections
    Vr8RunLiteralShort, Vr8RunFillShort, Vr8Run8, Vr8Run9, Vr8Run10, Vr8Run11, Vr8Run12, Vr8Run13,
    Vr8Run14Literal, Vr8Run14Fill,
    Vr8SectionStored, Vr8SectionCoded,
    // VR8 group codes
    Vr8Group0Stored, Vr8Group0Final, Vr8Group1, Vr8Group2, Vr8Group4, Vr8Group8, Vr8Group16, Vr8Group24,
    Vr8Group26, Vr8Group26Final, Vr8Group27, Vr8Group28, Vr8Group30, Vr8GroupEnd,
    Count
};
const char* cx_family_name(CxFamily family);

struct CxEncodeStats {
    std::uint32_t count[static_cast<int>(CxFamily::Count)] = {};
    void add(CxFamily f, std::uint32_t n = 1) { count[static_cast<int>(f)] += n; }
    std::uint32_t operator[](CxFamily f) const { return count[static_cast<int>(f)]; }
};

struct CxEncodeOptions {
    std::size_t piece_limit = kPieceScratchSize;  // decoded bytes per piece (at most 2056)
    bool cut_repeats = true;    // cut runs of a repeated last byte off the records
    bool end_codes = false;     // close every piece with its end code
    unsigned vr8_min_fill = 3;  // VR8: shortest run of equal bytes coded as a fill
    unsigned cx7_blank_every = 0;  // CX7: insert a blank after every k-th code (0: none)
};

// An encoded block: pieces in the decoder's form (two-byte big-endian length,
// then the piece), the sorted flag to store with it and the record count.
struct CxEncodedBlock {
    std::vector<std::uint8_t> data;
    bool sorted = false;
    unsigned record_count = 0;
};

// Builds a record-method context like cx_ctx_create (same arguments and
// codes) and, unless mode is 0, installs the encoding entry points and the
// tables the encoders use (the inverse VR8 ordering, the CX7 code
// characters).
CxCtx* cx_ctx_create_with_encoders(int mode, int method, int charset, std::uint8_t option, int* rc);

// Block encoders (one per method): encode records (1 to 255, each short
// enough for a 16-bit length with its prefix, at most 0x8001 - 4 bytes in a
// block of several) into one block. Return 0, -1 for a bad context, or 60
// when the records cannot be encoded.
int cx8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);
int cx7_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);
int vr8_encode_block(CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                     CxEncodeStats* stats);

// Piece encoders: encode bytes as one piece (without its length field),
// appended to out. Return 0, or 60 when the bytes do not fit one piece of the
// method (VR8: more than 2056 bytes).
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

// Encodes records into one block with the context's piece encoder (see the
// block encoders); the header piece is coded in the given form.
int encode_record_block(const CxCtx* ctx, RecordList records, const CxEncodeOptions& options, CxEncodedBlock& out,
                        CxEncodeStats* stats, HeaderForm form);
