/*
 * Maps requested record format codes and sizes to usable values, and codes to display names. Both
 * format functions strip the unset marker and sign before folding aliases, since the switch
 * matches only plain positive codes. Writing ends in a closed set of codes, while reading passes
 * unknown ones through. No state is kept between calls.
 */
#include "files/record_formats.h"

#include "support/codes.h"

namespace recfmt {

namespace {

std::int32_t unsigned_value(std::int32_t value)
{
    if (value == zc::kUnset)
        return kText;
    // INT32_MIN has no positive counterpart, so negating it would overflow.
    if (value < 0)
        return value == INT32_MIN ? kText : -value;
    return value;
}

std::int32_t fold_alias(std::int32_t format)
{
    switch (format) {
    case kVariableAlt:
    case kVfc:
        return kVariable;
    case kFixAlt:
    case kFixAlt2:
    case kFixAlt3:
        return kFix;
    default:
        return format;
    }
}

bool writable(std::int32_t format)
{
    switch (format) {
    case kVariable: case kFix: case kUndefined: case kText: case kDtext: case kVar2bData:
    case kEaf: case kVar4b: case kVarAscii: case kVarEbcdic: case kVarIntel: case kVar2bIn:
    case kVar4bIn: case kAsn1Blk: case kAsn1Stream:
        return true;
    default:
        return is_dtaus(format);
    }
}

struct NamedFormat {
    std::int32_t code;
    const char* name;
};

// Display order; the first row of a code wins, so 0 shows as "variable".
constexpr NamedFormat kNames[] = {
    {1, "fix"}, {9, "fix"}, {2, "undefined"}, {24, "vfc"}, {3, "text"}, {11, "text"},
    {12, "dtext"}, {0, "variable"}, {8, "variable"}, {16, "var2b_data"}, {0, "var_2b"},
    {32, "var_4b"}, {40, "var_ascii"}, {48, "var_ebcdic"}, {56, "var_intel"},
    {64, "var_2b_in"}, {72, "var_4b_in"}, {96, "dtaus_d"}, {104, "dtaus_d_ae"},
    {112, "dtaus_d_ea0"}, {120, "dtaus_d_ea1"}, {128, "dtaus_dt"}, {88, "dtaus_dt_ae"},
    {136, "dtaus_dt_ea0"}, {144, "dtaus_dt_ea1"}, {152, "dtaus_t"}, {160, "dtaus_t_ae"},
    {168, "dtaus_t_ea0"}, {184, "dtaus_t_ea1"}, {192, "dtaus_td"}, {200, "dtaus_td_ae"},
    {208, "asn1"}, {216, "asn1_blk"}, {224, "asn1_stream"}, {80, "dtaus_td_ea0"},
    {176, "dtaus_td_ea1"}, {18, "eaf"},
};

}  // namespace

std::int32_t normalise_write_format(std::int32_t requested)
{
    std::int32_t format = unsigned_value(requested);
    // Must precede the alias folding: 257 becomes 1 (fix), and 265 becomes 9, then 1. It subtracts
    // only once, so 768 becomes 512 and ends as text.
    if (format > 255)
        format -= 256;
    if (format == kAsn1)
        return kUndefined;
    format = fold_alias(format);
    return writable(format) ? format : kText;
}

std::int32_t normalise_read_format(std::int32_t requested)
{
    // Codes above 255 are not reduced here, so 257 stays 257 for the caller.
    std::int32_t format = unsigned_value(requested);
    if (format == kTextHeld)
        return kText;
    return fold_alias(format);
}

std::int32_t normalise_size(std::int32_t requested)
{
    if (requested == zc::kUnset || requested == INT32_MIN)
        return 0;
    std::int32_t size = requested < 0 ? -requested : requested;
    // 32768 itself is kept; 32769 gives 0, the same result as unset.
    return size > 32768 ? 0 : size;
}

const char* record_format_name(std::int32_t format)
{
    // Codes are not folded first: 24 gives "vfc", while 17 and 25 have no row and give null.
    for (const NamedFormat& row : kNames)
        if (row.code == format)
            return row.name;
    return nullptr;
}

}  // namespace recfmt
