// The encoding side of the record-method context: the builder that installs
// the encoders and their tables, and the names of the code families.
#include "encoders/cx_encoders.h"

#include "methods/cx_charset.h"

namespace {

// Needs a context whose method is already set, as the method indexes both tables without a check.
// The block and piece encoders must stay in the same method order.
void set_encoding(CxCtx& ctx)
{
    static constexpr EncodeBlockFn block_encoders[] = {cx8_encode_block, cx7_encode_block, vr8_encode_block};
    static constexpr EncodePieceFn piece_encoders[] = {cx8_encode_piece, cx7_encode_piece, vr8_encode_piece};
    ctx.encode_block = block_encoders[ctx.method];
    ctx.encode_piece = piece_encoders[ctx.method];
    // Inverts the ordering: where the table holds byte b at place x, b is given the value x.
    for (int x = 0; x < 256; ++x)
        ctx.value_of_byte[kVr8Order[ctx.charset][x]] = static_cast<std::uint8_t>(x);
    for (int i = 0; i < 64; ++i)
        ctx.alphabet[i] = cx7_character(ctx.charset, i);
}

}  // namespace

CxCtx* cx_ctx_create_with_encoders(int mode, int method, int charset, std::uint8_t option, int* rc)
{
    CxCtx* ctx = cx_ctx_create(mode, method, charset, option, rc);
    // A context for decompression is returned just as cx_ctx_create made it, without the encoders
    // and tables. On a null result nothing is installed and rc keeps what cx_ctx_create reported.
    if (ctx != nullptr && mode != kModeDecompress)
        set_encoding(*ctx);
    return ctx;
}

const char* cx_family_name(CxFamily family)
{
    // The names are looked up by enum value, so they must follow the order of CxFamily exactly.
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
    // This catches a missing or extra name, but not two names that are swapped.
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<int>(CxFamily::Count));
    const int i = static_cast<int>(family);
    // Count itself and values outside the enum give "?". The result is a static string that the
    // caller must not free.
    return i >= 0 && i < static_cast<int>(CxFamily::Count) ? names[i] : "?";
}
