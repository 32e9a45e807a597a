// The parser's steps over its working state, for the files of engine/params
// and their tests.
#pragma once
#include <cstdint>

#include "params/parser_state.h"

struct KeywordEntry;
struct ValueWord;
struct DefinitionsRecord;

// Scanner primitives. lookup_keyword expects the lower-cased keyword in
// tokenBuf, its length in tokLength and kwStart at the item; it returns the
// matched row, with the value in tokPtr / tokLength, or null (scanError then
// says SyntaxError or ValueTooLong).
const KeywordEntry* lookup_keyword(ParserState* ps, const KeywordEntry* table);
// The code of the value word in tokPtr, or kNoValueWord when the table has none.
constexpr int kNoValueWord = -1;
int lookup_value_word(ParserState* ps, const ValueWord* table);
// Class (top byte: 1, 2 or 255 invalid) and value (low 16 bits, first byte low).
std::uint32_t read_hex_value(ParserState* ps);
void mask_password(ParserState* ps);

// Level handling and final steps (called by parse_parameters).
void scratch_set_unset(DefinitionsRecord& record);
void carry_scratch_record(ParserState* ps);
int merge_definitions(ParserState* ps);
int check_parameters(ParserState* ps);
int check_defaults_run(ParserState* ps);

// Reports SyntaxError for the current item: the rest of the text from
// kwStart (with every password value masked) and the keyword; returns its code.
int report_unknown_keyword(ParserState* ps, const char* keyword);

// Runs the handler of the current item's row (kwRow): 0 continue, kListRequest,
// else the error number (already reported) or -1.
int handle_item(ParserState* ps);
// Password file lines: only the rows a password file may carry (passwords,
// comment, crypt mode and key). kNotPasswordFileItem for any other row.
constexpr int kNotPasswordFileItem = -2;
int handle_password_file_item(ParserState* ps);

// Wipes the token buffer (a password value may have passed through it).
void wipe_token_buffer(ParserState* ps);
