// The steps engine_run drives, gathered from the subsystems that own them.
#pragma once
#include <cstdint>

struct RunContext;

int parse_parameters(RunContext* ctx);      // 0 run, 1 list request, else an error
int show_defaults();                        // 0, or -1 without a definitions record
void show_parameter_echo(RunContext* ctx);
const char* report_separator(int code);     // 9, 10, 11: 41 '-', '+', '='
const char* format_time(std::int64_t t100ns);
void decompress_run(RunContext* ctx);       // leaves its outcome in ctx->rc
int delete_archives(RunContext* ctx);       // 0 or the deletion error
void end_wildcard_search(RunContext* ctx);
std::int32_t member_headers_seen(RunContext* ctx);
void release_name_lists(RunContext* ctx);
