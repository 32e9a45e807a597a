// The steps engine_run drives, gathered from the subsystems that own them.
#pragma once
#include <cstdint>

struct RunContext;
struct LName;

int parse_parameters(RunContext* ctx);      // 0 run, 1 list request, else an error
int show_defaults();                        // 0, or -1 without a definitions record
void show_parameter_echo(RunContext* ctx);
const char* report_separator(int code);     // 9, 10, 11: 41 '-', '+', '='
const char* format_time(std::int64_t t100ns);
void decompress_run(RunContext* ctx);       // leaves its outcome in ctx->rc
int delete_archives(RunContext* ctx);       // 0 or the deletion error
void end_wildcard_search(RunContext* ctx);
void release_name_lists(RunContext* ctx);

// Report blocks of a decompression run.
void show_decompress_parameters(RunContext* ctx);
void show_member(RunContext* ctx);
void show_output_attributes(RunContext* ctx);
void show_output_statistics(RunContext* ctx);
void show_archive_close(RunContext* ctx);
void show_archive_statistics(RunContext* ctx);

// Output file of the run (plain-file writer under the name "=ZOLTOUT").
std::int32_t output_open(RunContext* ctx, std::int32_t openMode);
std::int32_t output_write(RunContext* ctx, const unsigned char* record, std::int32_t length);
std::int32_t output_close(RunContext* ctx);

// Wildcard expansion of an archive name: 0 with the next match in out,
// 2 when no (more) files match, or an error.
std::int32_t wildcard_next(RunContext* ctx, const LName& pattern, LName* out);
