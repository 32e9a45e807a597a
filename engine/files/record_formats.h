// Record format codes of plain files, their display names and the rules
// that turn a requested format into the one a file is written or read in.
#pragma once
#include <cstdint>

namespace recfmt {

constexpr std::int32_t kVariable = 0;  // also var_2b
constexpr std::int32_t kFix = 1;
constexpr std::int32_t kUndefined = 2;
constexpr std::int32_t kText = 3;
constexpr std::int32_t kVariableAlt = 8;
constexpr std::int32_t kFixAlt = 9;
constexpr std::int32_t kTextHeld = 11;  // text as an open file holds it
constexpr std::int32_t kDtext = 12;
constexpr std::int32_t kVar2bData = 16;
constexpr std::int32_t kFixAlt2 = 17;
constexpr std::int32_t kEaf = 18;
constexpr std::int32_t kVfc = 24;
constexpr std::int32_t kFixAlt3 = 25;
constexpr std::int32_t kVar4b = 32;
constexpr std::int32_t kVarAscii = 40;
constexpr std::int32_t kVarEbcdic = 48;
constexpr std::int32_t kVarIntel = 56;
constexpr std::int32_t kVar2bIn = 64;
constexpr std::int32_t kVar4bIn = 72;
constexpr std::int32_t kDtausFirst = 80;  // transfer formats: multiples of 8 up to 200
constexpr std::int32_t kDtausDisk = 96;   // dtaus_d: a disk file as it is
constexpr std::int32_t kDtausTape = 152;  // dtaus_t: a tape file as it is
constexpr std::int32_t kDtausLast = 200;
constexpr std::int32_t kAsn1 = 208;
constexpr std::int32_t kAsn1Blk = 216;
constexpr std::int32_t kAsn1Stream = 224;
constexpr std::int32_t kArchiveDetect = 256;  // read an archive: look at its first bytes
constexpr std::int32_t kArchiveFixed = 257;   // binary archive records, fixed length
constexpr std::int32_t kArchiveLength = 288;  // binary archive records behind a 2-byte length
constexpr std::int32_t kArchiveChar = 768;    // character-form archive records

constexpr bool is_dtaus(std::int32_t format)
{
    return format >= kDtausFirst && format <= kDtausLast && format % 8 == 0;
}

// Writing: a sign from the definitions record and the unset marker
// removed, aliases folded, unknown codes taken as text.
std::int32_t normalise_write_format(std::int32_t requested);
// Reading: sign, unset marker and aliases as for writing; text stays 3.
std::int32_t normalise_read_format(std::int32_t requested);
// Record and block sizes: unset 0, sign dropped, above 32768 taken as 0.
std::int32_t normalise_size(std::int32_t requested);

// Display name of a record format code ("fix", "text", ...); null when unknown.
const char* record_format_name(std::int32_t format);

}  // namespace recfmt
