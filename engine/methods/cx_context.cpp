// Builder and release of the record-method context `cx_ctx`.
#include "methods/cx_context.h"

#include "methods/cx_charset.h"
#include "methods/cx_decoders.h"
#include "support/codes.h"
#include "support/heap.h"

namespace {

// Letters go through cx7_character because they are not contiguous in EBCDIC, where J does not
// directly follow I. The two tables together give one header byte: C then F yields 0x20 from
// table1 and 0x05 from table2, so 0x25. Entries not written here rely on the record arriving
// zero-filled.
void set_cx7_letter_tables(CxCtx& ctx)
{
    // "B".."P" are 1..15 (as high half and as low half); "A" and every other
    // byte stay 0.
    for (int v = 1; v < 16; ++v) {
        const std::uint8_t letter = cx7_character(ctx.charset, kCx7UpperFirst + v);
        ctx.tables.table1[letter] = static_cast<std::uint8_t>(v << 4);
        ctx.tables.table2[letter] = static_cast<std::uint8_t>(v);
    }
}

void set_vr8_tables(CxCtx& ctx)
{
    // Fills only the first 32 entries: i = 3 puts 48 at index 6 and 52 at index 7.
    for (int i = 0; i < 16; ++i) {
        ctx.tables.table2[2 * i] = static_cast<std::uint8_t>(16 * i);
        ctx.tables.table2[2 * i + 1] = static_cast<std::uint8_t>(16 * i + 4);
    }
    // Splits the index into four two-bit fields, highest first, and scales each by 64: i = 27 is
    // 00 01 10 11 and gives 0, 64, 128, 192.
    for (int i = 0; i < 256; ++i) {
        ctx.tables.table3[i][0] = static_cast<std::uint8_t>(64 * (i / 64));
        ctx.tables.table3[i][1] = static_cast<std::uint8_t>(64 * ((i / 16) % 4));
        ctx.tables.table3[i][2] = static_cast<std::uint8_t>(64 * ((i / 4) % 4));
        ctx.tables.table3[i][3] = static_cast<std::uint8_t>(64 * (i % 4));
    }
    // Relies on the builder having refused any charset but the two known ones, since the value
    // indexes kVr8Order directly.
    for (int x = 0; x < 256; ++x)
        ctx.tables.table1[x] = kVr8Order[ctx.charset][x];
}

// The fixed tables of the method (CX7 letters, VR8 orderings) and the CX8
// and CX7 fill characters; decoding and encoding use them alike.
void set_tables(CxCtx& ctx)
{
    if (ctx.method == kMethodCX7)
        set_cx7_letter_tables(ctx);
    if (ctx.method == kMethodVR8) {
        set_vr8_tables(ctx);
        return;  // VR8 leaves the space and digit characters 0
    }
    const bool ascii = ctx.charset == kCharsetAscii;
    ctx.space = ascii ? 0x20 : 0x40;
    ctx.digit_zero = ascii ? 0x30 : 0xF0;
}

void set_decoding(CxCtx& ctx)
{
    switch (ctx.method) {
    case kMethodCX8:
        ctx.decode_piece = cx8_decode_piece;
        break;
    case kMethodCX7:
        ctx.decode_piece = ctx.charset == kCharsetAscii ? cx7_decode_piece_ascii : cx7_decode_piece_ebcdic;
        break;
    // Only VR8 gets here, because cx_ctx_create refuses methods outside the three.
    default:
        ctx.decode_piece = vr8_decode_piece;
        break;
    }
}

}  // namespace

CxCtx* cx_ctx_create(int mode, int method, int charset, std::uint8_t option, int* rc)
{
    int refused = zc::kOk;
    // The first failing test decides the code, and the tests precede the allocation, so a refusal
    // has nothing to free.
    if (mode < 0 || mode > 3)
        refused = static_cast<int>(Msg::BadDirection);
    else if (method < kMethodCX8 || method > kMethodVR8)
        refused = static_cast<int>(Msg::UnknownMethod);
    else if (charset != kCharsetEbcdic && charset != kCharsetAscii)
        refused = static_cast<int>(Msg::BadCharset);
    if (refused != zc::kOk) {
        if (rc)
            *rc = refused;
        return nullptr;
    }
    auto* ctx = static_cast<CxCtx*>(heap_alloc(sizeof(CxCtx)));
    if (!ctx) {
        if (rc)
            *rc = zc::kNoMemory;
        return nullptr;
    }
    ctx->self = ctx;
    ctx->charset = static_cast<std::uint8_t>(charset);
    ctx->method = static_cast<std::uint8_t>(method);
    ctx->mode = static_cast<std::uint8_t>(mode);
    ctx->option = option;
    // Charset and method must be stored by now, because both helpers read them from the record.
    set_tables(*ctx);
    // Modes 2 and 3 get a piece decoder too; in mode 1 decode_piece stays null.
    if (mode != kModeCompress)
        set_decoding(*ctx);
    if (rc)
        *rc = zc::kOk;
    return ctx;
}

int cx_ctx_release(CxCtx* ctx)
{
    if (!cx_ctx_valid(ctx))
        return zc::kBadHandle;
    ctx->self = nullptr;  // a stale pointer to the freed record no longer passes the check
    heap_free(ctx);
    return zc::kOk;
}

int cx_decoder_create(int method, int charset, void*& context)
{
    int rc = zc::kOk;
    context = cx_ctx_create(kModeDecompress, method, charset, 0, &rc);
    // A refusal by the builder is passed on unchanged, with context left null.
    return context != nullptr ? zc::kOk : (rc != zc::kOk ? rc : zc::kNoMemory);
}

int cx_decoder_release(void* context) { return cx_ctx_release(static_cast<CxCtx*>(context)); }
