// The run report: header, parameter echo, archive, member and output blocks,
// the defaults listing, the display name tables and the formatters.
#pragma once
#include <cstdint>

#include "messages/catalogue.h"

struct RunContext;

// Display name tables (code, name), ended by code -1; walk with lookup_name.
extern const NameEntry kAttributeNames[];
extern const NameEntry kCloseNames[];
extern const NameEntry kCharacterSetNames[];
extern const NameEntry kEncryptionNames[];
extern const NameEntry kDeviceNames[];
extern const NameEntry kOrganizationNames[];
extern const NameEntry kDirectionNames[];
extern const NameEntry kMethodNames[];
extern const NameEntry kOptionNames[];
extern const NameEntry kShowNames[];
extern const NameEntry kTranslateNames[];
extern const NameEntry kYesNoNames[];
extern const NameEntry kRecordFormatNames[];

const char* record_format_name(int code);
// The system that wrote a member: origin = operating-system code * 256 +
// hardware code. System table, then hardware table, else four hex digits.
const char* origin_name(std::uint16_t origin);

// Separator and title texts by code (0 version line, 1 program stamp, 2 and
// above 11 module stamp, 3 operating system, 4..6 70 '+', '-', '=', 7 and 8
// member titles with number, 9..11 41 '-', '+', '=').
const char* report_text(int code, int number = 0);
const char* os_description();
const char* program_version();

// Report blocks. show_defaults answers the list request: 0, or -1 without a
// loaded definitions record. show_member shows the pending comment once.
void show_parameter_echo(RunContext* ctx);
void show_decompress_parameters(RunContext* ctx);
void show_member(RunContext* ctx);
void show_output_attributes(RunContext* ctx);
void show_output_statistics(RunContext* ctx);
void show_archive_close(RunContext* ctx);
void show_archive_statistics(RunContext* ctx);
int show_defaults();

// Prepares the request copy for the echo, in place: commas outside quotes and
// brackets become blanks, every password or key value becomes one '*'.
void mask_parameter_echo(char* text);

// Formatters; each returns a static buffer, used before the next call.
const char* format_count(std::int32_t value);
const char* format_count2(std::int32_t high, std::int32_t low);
// A 64-bit count, printed as its (high, low) pair is.
const char* format_count64(std::uint64_t value);
const char* format_ratio(std::int32_t xHigh, std::int32_t xLow, std::int32_t yHigh, std::int32_t yLow);
// t in 100-nanosecond units.
const char* format_time(std::int64_t t);
// Separators 9, 10 and 11 (41 '-', '+', '='): report_text of the code.
const char* report_separator(int code);
