// Context of the record methods CX8, CX7 and VR8 (`cx_ctx`): the fixed
// tables, the decoding and encoding entry points, and the shape of a decoded
// block (descriptor table at the start of the work area, records 2048 bytes
// after it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Method numbers (low four bits of the method code) handled by `cx_ctx`.
constexpr int kMethodCx8 = 0;
constexpr int kMethodCx7 = 1;
constexpr int kMethodVr8 = 2;

// Context modes: 0 decompress, 1 compress, 2 and 3 both sets of entry points.
constexpr int kModeDecompress = 0;
constexpr int kModeCompress = 1;

constexpr int kCharsetEbcdic = 0;
constexpr int kCharsetAscii = 1;

// Codes of the builder and the decoders.
namespace cxc {
constexpr int kBadMode = 20;
constexpr int kBadMethod = 22;
constexpr int kBadCharset = 26;
constexpr int kBadData = 60;         // malformed block or piece
constexpr int kTooManyRuns = 61;     // VR8: more than 1024 runs
constexpr int kEndInside = 62;       // end code before the end of the piece
constexpr int kBadSingleHeader = 65; // single record: header piece of the wrong size
constexpr int kBadColumn = 66;       // column without a record / piece off a column boundary
constexpr int kBadSequence = 69;     // sequence number 0 while restoring the order
constexpr int kLiteralStart = 70;    // VR8 literal section: first three bits not 0
constexpr int kZeroGroup = 71;       // VR8: zero group with five leading 0 bits
constexpr int kEarlyEnd = 72;        // VR8: end code while values are still wanted
constexpr int kLiteralCount = 73;    // VR8: stored group or final count does not fit
constexpr int kCheckByte = 74;       // VR8: last literal byte differs from the check byte
}  // namespace cxc

// Layout of the work area that `decode_block` fills.
constexpr std::size_t kRecordAreaOffset = 2048;  // records start here
constexpr std::size_t kPieceScratchSize = 2056;  // output of one piece of a multi-record block
constexpr unsigned kMaxBlockRecords = 255;

// One decoded record: length including the four-byte prefix, sequence number
// and pending repeat count (both 0 after decoding), and the position of the
// record's prefix as an offset from the start of the work area (an 8-byte
// entry on every platform). The record's data starts four bytes after it.
struct RecordDescriptor {
    std::uint16_t length;
    std::uint8_t sequence;
    std::uint8_t repeat;
    std::uint32_t offset;
};
static_assert(sizeof(RecordDescriptor) == 8);

// The data of a decoded record, inside the work area.
inline std::span<const std::uint8_t> record_data(std::span<const std::uint8_t> work, const RecordDescriptor& d)
{
    return work.subspan(d.offset + 4, d.length - 4u);
}

struct CxCtx;

// Fixed tables of a context. CX7: table1/table2 give a header letter's value
// as high/low half of a byte. VR8: table1 is the byte ordering, table2 the
// sixteen (16i, 16i+4) pairs, table3 the four-value groups of multiples of 64.
struct CxTables {
    std::uint8_t table1[256];
    std::uint8_t table2[256];
    std::uint8_t table3[256][4];
};

// Decodes one block of length-prefixed pieces (two-byte big-endian length,
// then the piece) holding record_count records into work: descriptor table at
// the start, records from kRecordAreaOffset on. The number of descriptors
// written is max(record_count, 1). *rc gets 0 or the block's error code.
using DecodeBlockFn = void (*)(CxCtx* ctx, int* rc, std::span<const std::uint8_t> block, bool sorted,
                               unsigned record_count, std::span<std::uint8_t> work);

// Decodes one piece into out; *produced gets the number of bytes written.
// Output that would not fit into out is an error (60).
using DecodePieceFn = void (*)(std::span<const std::uint8_t> piece, std::uint32_t space, std::uint32_t digit_zero,
                               const CxTables& tables, std::span<std::uint8_t> out, int* rc, std::size_t* produced);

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

using RecordList = std::span<const std::span<const std::uint8_t>>;

// Encodes records (1 to 255, each short enough for a 16-bit length with its
// prefix, at most 0x8001 - 4 bytes in a block of several) into one block.
// Returns 0, −1 for a bad context, or 60 when the records cannot be encoded.
using EncodeBlockFn = int (*)(CxCtx* ctx, RecordList records, const CxEncodeOptions& options,
                              CxEncodedBlock& out, CxEncodeStats* stats);

// Encodes bytes as one piece (without its length field), appended to out.
// Returns 0, or 60 when the bytes do not fit one piece of the method (VR8:
// more than 2056 bytes).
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
    DecodeBlockFn decode_block;
    DecodePieceFn decode_piece;
    EncodeBlockFn encode_block;
    EncodePieceFn encode_piece;
    CxTables tables;
    // Compression side: the inverse of the VR8 byte ordering and the CX7 code
    // characters ("A".."Z", "a".."z", "0".."9", blank, end) in the charset.
    std::uint8_t value_of_byte[256];
    std::uint8_t alphabet[64];
    std::uint8_t reserved[2352 - 1912];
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
