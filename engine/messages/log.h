// The engine's log stream and its line formats.
// One process-wide stream, set by the host before a run; every prefixed line
// carries date, time, thread, line counter and a tag.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Host side: the stream every log operation writes to (may be null: then
// nothing is written), and the line counter.
void log_set_stream(std::FILE* stream);
std::FILE* log_stream();
unsigned log_line_counter();
void log_set_line_counter(unsigned value);

enum MsgKind { kMsgPlain = 0, kMsgWarn = 1, kMsgError = 2 };

void log_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));
void msg_info(int number, ...);
void msg_report(int kind, int number, ...);
void msg_plain(int number, ...);
// A message printed for a code, without arguments: conversions in its text
// are left out, so a text written for arguments is safe to print bare.
void msg_report_bare(int kind, int number);
void msg_info_bare(int number);
// The error message of a code: the system's text when bits 24 to 27 mark an
// operating-system error, else the catalogue text of the low 24 bits.
void msg_error_code(std::uint32_t code);
// The text msg_error_code writes for a code, without the line prefix.
std::string error_code_text(std::uint32_t code);
void msg_system(int code);
void log_dump(const void* data, int length);
void log_table(const char* heading, const std::uint8_t* table);
void msg_delim(int number, std::uint32_t delim);        // prefixed plain line
void msg_delim_raw(int number, std::uint32_t delim);    // without prefix
int log_redirect(const char* path);
