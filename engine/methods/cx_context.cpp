// Builder and release of the record-method context `cx_ctx`.
#include "methods/cx_context.h"

#include "methods/cx_charset.h"
#include "methods/cx_codecs.h"
#include "support/codes.h"
#include "support/heap.h"

namespace {

// Needs ctx.charset to be set already. Letters go through cx7_character because EBCDIC letters are
// not contiguous: value 10, "K", is 0x4B in ASCII and 0xD2 in EBCDIC, and gets 0xA0 in table1 and
// 0x0A in table2.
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

// Fills table1 and table2 with other contents than the CX7 setup does, so one context can serve
// only one method.
void set_vr8_tables(CxCtx& ctx)
{
    // Each pair sits at 2i and 2i + 1; i = 3 gives 48 and 52.
    for (int i = 0; i < 16; ++i) {
        ctx.tables.table2[2 * i] = static_cast<std::uint8_t>(16 * i);
        ctx.tables.table2[2 * i + 1] = static_cast<std::uint8_t>(16 * i + 4);
    }
    // Splits the index into four base-4 digits, highest first, and scales each by 64: 27 is 0 1 2
    // 3 in base 4 and gives 0, 64, 128, 192.
    for (int i = 0; i < 256; ++i) {
        ctx.tables.table3[i][0] = static_cast<std::uint8_t>(64 * (i / 64));
        ctx.tables.table3[i][1] = static_cast<std::uint8_t>(64 * ((i / 16) % 4));
        ctx.tables.table3[i][2] = static_cast<std::uint8_t>(64 * ((i / 4) % 4));
        ctx.tables.table3[i][3] = static_cast<std::uint8_t>(64 * (i % 4));
    }
    for (int x = 0; x < 256; ++x)
        ctx.tables.table1[x] = kVr8Order[ctx.charset][x];
}

// Reads charset and method, which the builder must have stored before the call.
void set_decoding(CxCtx& ctx)
{
    const bool ascii = ctx.charset == kCharsetAscii;
    switch (ctx.method) {
    case kMethodCx8:
        ctx.decode_block = cx8_decode_block;
        ctx.decode_piece = cx8_decode_piece;
        break;
    case kMethodCx7:
        ctx.decode_block = cx7_decode_block;
        ctx.decode_piece = ascii ? cx7_decode_piece_ascii : cx7_decode_piece_ebcdic;
        set_cx7_letter_tables(ctx);
        break;
    // Stands for VR8 alone, since the builder has already refused method numbers outside 0..2. VR8
    // uses the CX8 block decoder with its own piece decoder.
    default:
        ctx.decode_block = cx8_decode_block;
        ctx.decode_piece = vr8_decode_piece;
        set_vr8_tables(ctx);
        return;  // VR8 leaves the space and digit characters 0
    }
    ctx.space = ascii ? 0x20 : 0x40;
    ctx.digit_zero = ascii ? 0x30 : 0xF0;
}

// In modes 2 and 3 this runs after set_decoding and writes the same table values again; in
// compress mode it is the only step that fills them.
void set_encoding(CxCtx& ctx)
{
    // Both arrays are indexed by method number, so their order must follow kMethodCx8, kMethodCx7,
    // kMethodVr8.
    static constexpr EncodeBlockFn block_encoders[] = {cx8_encode_block, cx7_encode_block, vr8_encode_block};
    static constexpr EncodePieceFn piece_encoders[] = {cx8_encode_piece, cx7_encode_piece, vr8_encode_piece};
    ctx.encode_block = block_encoders[ctx.method];
    ctx.encode_piece = piece_encoders[ctx.method];
    // The encoders need the decoding tables too (VR8 ordering, CX7 letters).
    if (ctx.method == kMethodVr8)
        set_vr8_tables(ctx);
    else if (ctx.method == kMethodCx7)
        set_cx7_letter_tables(ctx);
    // Inverts the ordering by storing x at the byte it decodes to. This relies on each row of
    // kVr8Order holding every byte value once; a duplicate would keep only its highest x.
    for (int x = 0; x < 256; ++x)
        ctx.value_of_byte[kVr8Order[ctx.charset][x]] = static_cast<std::uint8_t>(x);
    // The block encoder takes the first sixteen entries, "A" to "P", as the half-byte letters of
    // the CX7 header piece.
    for (int i = 0; i < 64; ++i)
        ctx.alphabet[i] = cx7_character(ctx.charset, i);
    if (ctx.method != kMethodVr8) {  // the CX8 fill characters (CX7 sets them alike)
        const bool ascii = ctx.charset == kCharsetAscii;
        ctx.space = ascii ? 0x20 : 0x40;
        ctx.digit_zero = ascii ? 0x30 : 0xF0;
    }
}

}  // namespace

// Checks mode, method and charset in that order and reports the first that fails, before
// allocating. rc may be null. The caller owns the returned context and gives it back through
// cx_ctx_release.
CxCtx* cx_ctx_create(int mode, int method, int charset, std::uint8_t option, int* rc)
{
    int code = zc::kOk;
    if (mode < 0 || mode > 3)
        code = cxc::kBadMode;
    else if (method < kMethodCx8 || method > kMethodVr8)
        code = cxc::kBadMethod;
    else if (charset != kCharsetEbcdic && charset != kCharsetAscii)
        code = cxc::kBadCharset;
    if (code != zc::kOk) {
        if (rc)
            *rc = code;
        return nullptr;
    }
    // The setters fill only what their method and mode need and count on the rest being zero. A
    // null encode_piece, for example, is how the block encoder recognizes a context without
    // compression.
    auto* ctx = static_cast<CxCtx*>(heap_alloc(sizeof(CxCtx)));
    if (!ctx) {
        if (rc)
            *rc = zc::kNoMemory;
        return nullptr;
    }
    ctx->self = ctx;
    // These fields come before the setters, which pick tables and entry points by charset and
    // method.
    ctx->charset = static_cast<std::uint8_t>(charset);
    ctx->method = static_cast<std::uint8_t>(method);
    ctx->mode = static_cast<std::uint8_t>(mode);
    ctx->option = option;
    // The two tests exclude one mode each, so modes 2 and 3 pass both and get both sets of entry
    // points.
    if (mode != kModeCompress)
        set_decoding(*ctx);
    if (mode != kModeDecompress)
        set_encoding(*ctx);
    if (rc)
        *rc = zc::kOk;
    return ctx;
}

// Null or a record whose self pointer does not match is refused without freeing anything;
// kNoMemory doubles as the code for a bad context.
int cx_ctx_release(CxCtx* ctx)
{
    if (!cx_ctx_valid(ctx))
        return zc::kNoMemory;
    ctx->self = nullptr;  // a stale pointer to the freed record no longer passes the check
    heap_free(ctx);
    return zc::kOk;
}

// Looks the name up by enum value, so the list must keep the order of CxFamily: Cx8End is 3 and
// gives "cx8 end".
const char* cx_family_name(CxFamily family)
{
    static constexpr const char* names[] = {
        "cx8 literal short", "cx8 literal 7D", "cx8 literal 7E", "cx8 end",
        "cx8 zero n", "cx8 zero v", "cx8 zero 3..16", "cx8 zero 17..32",
        "cx8 space n", "cx8 space v", "cx8 space 3..16", "cx8 space 17..32",
        "cx8 digit n", "cx8 digit v", "cx8 digit 3..16", "cx8 digit 17..32",
        "cx8 fill n", "cx8 fill v", "cx8 fill 3..16", "cx8 fill 17..32",
        "cx7 literal A..Z", "cx7 literal a..f", "cx7 fill g..i", "cx7 fill j..z", "cx7 fill 0..9",
        "cx7 blank", "cx7 end",
        "vr8 run L 1..4", "vr8 run F 3..6", "vr8 run 8", "vr8 run 9", "vr8 run 10", "vr8 run 11",
        "vr8 run 12", "vr8 run 13", "vr8 run 14 L", "vr8 run 14 F",
        "vr8 stored literals", "vr8 coded literals",
        "vr8 group 0", "vr8 group 0 final", "vr8 group 1", "vr8 group 2/3", "vr8 group 4..7",
        "vr8 group 8..15", "vr8 group 16..23", "vr8 group 24/25", "vr8 group 26", "vr8 group 26 final",
        "vr8 group 27", "vr8 group 28/29", "vr8 group 30/31", "vr8 end code",
    };
    // Catches a missing or extra name, but not two names in swapped places.
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<int>(CxFamily::Count));
    const int i = static_cast<int>(family);
    // Count itself and values outside the enum's range give "?" instead of reading past the array.
    return i >= 0 && i < static_cast<int>(CxFamily::Count) ? names[i] : "?";
}
