// The parameter parser: scanner, handlers, carrying of levels, merge with the
// definitions record and the final checks.
#pragma once
#include <cstdint>

struct RunContext;
struct KeywordEntry;
struct DefinitionsRecord;

// Parses the request in ctx->parmText (parmCursor at its start, parmLength its
// length). Returns 0 (the run may start), 1 (list request), -1 (no memory for
// the scratch record or a refused format keyword) or the number of the error
// already reported. On any result but 0 and 1 the parser has released the name
// lists it made; passwords and the scratch record never outlive the parse
// except ctx->password itself.
int parse_parameters(RunContext* ctx);

// Scanner primitives. lookup_keyword expects the lower-cased keyword in
// tokenBuf, its length in parmLength and kwStart at the item; it returns the
// code of the matched row or 255 (scanError then says 81 or 82).
int lookup_keyword(RunContext* ctx, const KeywordEntry* table);
int lookup_value_word(RunContext* ctx, const KeywordEntry* table);
// Class (top byte: 1, 2 or 255 invalid) and value (low 16 bits, first byte low).
std::uint32_t read_hex_value(RunContext* ctx);
void mask_password(RunContext* ctx);

// Level handling and final steps (called by parse_parameters).
void scratch_set_unset(DefinitionsRecord& record);
void carry_scratch_record(RunContext* ctx);
int merge_definitions(RunContext* ctx);
int check_parameters(RunContext* ctx);
int check_defaults_run(RunContext* ctx);

// Reports 81 for the current item: the rest of the text from kwStart (with
// every password value masked) and the keyword; returns 81.
int report_unknown_keyword(RunContext* ctx, const char* keyword);

// Dispatches one item's code to its handler: 0 continue, 1 list, else the
// error number (already reported) or -1.
int handle_item(RunContext* ctx, int code);
// Password file lines: the codes a password file may carry (141, 142, 143,
// 146, 147, 149), applied with the value in tokPtr / parmLength.
int handle_password_file_item(RunContext* ctx, int code);

// Wipes every buffer of the context that held a password or key text
// (password, tokenBuf, parameter file text). engine_run calls it before the
// context is released.
void wipe_secrets(RunContext* ctx);
void wipe_token_buffer(RunContext* ctx);

// Buffer size table (32 entries, 2048 to 2621440).
const std::int32_t* buffer_size_table();
// Index of the first entry not smaller than size (31 above the last).
int buffer_size_index(std::int64_t size);
