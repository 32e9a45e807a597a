// File names, name lists, the wildcard iterator, parameter and password files.
#pragma once
#include <cstdint>
#include <string_view>

#include "params/run_settings.h"

struct ParserState;
struct WildcardIterator;

// Room of a name list block: names one after another (length byte,
// characters, NUL).
constexpr std::size_t kNameListSize = 1024;
constexpr std::size_t kMaxNameLength = 255;
// Parameter files: line length and the joined text of one file.
constexpr std::size_t kParamLineSize = 266;
constexpr std::size_t kParamTextSize = 1700;

// Reads the current value (tokPtr, tokLength) as a name or name list into
// ps->nameDest (room 260). Sets nameCount and, for a list, nameList (heap,
// kNameListSize bytes; released by the caller). 0, 82 or -1.
int read_name_value(ParserState* ps);

// Walks a name list: the entry after `entry` (null gives the first).
const unsigned char* name_list_next(const char* list, const unsigned char* entry);

// Wildcard iterator. state 0: result 1 when the pattern has '*' or '?', else
// 0; state becomes 3. state 3: the next matching file as a full path in
// outName (0), or 2 when none is left. state INT32_MAX: ends the search and
// frees the iterator (0). An iterator that belongs to another variable: -1.
// A full path longer than a name can hold: 82.
constexpr std::int32_t kIteratorEnd = 0x7FFFFFFF;
int next_file(WildcardIterator*& iterator, std::int32_t& state, std::string_view pattern, LName& outName);
bool has_wildcard(std::string_view pattern);
// Case-blind match of '*' and '?' as the platform's directory search does.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Parameter files.
int read_parameter_file(ParserState* ps, const char* name);
// Next useful line into line (room kParamLineSize + 1): 0, 2 at the end, or an error.
int read_parameter_line(ParserState* ps, const char* name, char* line);
void close_parameter_file(ParserState* ps);
// Reads the pending parameter file (ps->parFileName) into ps->parFileText
// as one comma-joined text; returns its length via textLength. 0 or an error.
int load_parameter_file_text(ParserState* ps, std::int32_t& textLength);
// The password file named by paFileName (final checks). 0 or an error.
int read_password_file(ParserState* ps);

// Deletes every file that matches the names (a single name, or a list of
// count entries). 0, or 103 when a file cannot be deleted.
int delete_files(const LName& single, const char* list, std::int32_t count);
