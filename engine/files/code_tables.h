// Translation tables (256 bytes, entry i replaces byte i): the code table
// file a run may name, the engine's built-in tables, the choice of the
// table by the translate parameter, and record trimming and translation.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct RunSettings;

namespace codetab {

using Table = std::span<const std::uint8_t, 256>;

// translate values.
constexpr std::int32_t kTranslateNone = 0;
constexpr std::int32_t kTranslateAE = 1;  // a/e
constexpr std::int32_t kTranslateEA = 2;  // e/a
constexpr std::int32_t kTranslateTab1 = 3;
constexpr std::int32_t kTranslateTab2 = 4;

// The two transfer-format (DTAUS) tables: identity except for the DTAUS
// character set. (The built-in ASCII/EBCDIC pair is support/ebcdic.h.)
extern const std::array<std::uint8_t, 256> kDtausEbcdicToAscii;
extern const std::array<std::uint8_t, 256> kDtausAsciiToEbcdic;

}  // namespace codetab

// Loads a 256- or 512-byte code table file into the engine-wide block.
// Returns 0, Msg::CodeTableSize (not 256 or 512 bytes, or not readable in
// full), Msg::CodeTableMissing (cannot be opened) or Msg::AllocationFailed.
int load_code_table(const char* name);
// The loaded tables: first half (e/a, tab1) and second half (a/e, tab2; the
// same table for a 256-byte file). Null while none is loaded.
const std::uint8_t* code_table_first();
const std::uint8_t* code_table_second();
void release_code_table();

// Chooses ctx.codeTable by ctx.translate from the loaded file, else from the
// definitions record's tables, and sets the trim character for e/a and tab1
// when none was given (-1) and the table maps 0x40 to a blank. translate 0
// leaves codeTable null. Returns 0, or Msg::CodeTableMissing when a table
// is needed and none is available.
int choose_code_table(RunSettings& settings, const std::uint8_t* defEbcdicToAscii,
                      const std::uint8_t* defAsciiToEbcdic);

// The whole translation check of a parse: with translate set, loads the
// named code table file (reporting the file's name and the loader's error
// on failure), then chooses the table. The file is not touched for translate 0.
int prepare_translation(RunSettings& settings, const std::uint8_t* defEbcdicToAscii,
                        const std::uint8_t* defAsciiToEbcdic);

// Length of record once trailing bytes equal to trimChar are removed.
std::size_t trimmed_length(std::span<const std::uint8_t> record, std::uint8_t trimChar);
// Replaces every byte b of record by table[b]; with the processor's byte
// permutes where it has them.
void translate_record(std::span<std::uint8_t> record, const std::uint8_t* table);
// The same without processor extensions.
void translate_record_portable(std::span<std::uint8_t> record, const std::uint8_t* table);
