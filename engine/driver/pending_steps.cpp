// Steps whose subsystems are not part of this build yet.
#include <cstring>

#include "driver/run_context.h"
#include "driver/run_steps.h"
#include "messages/log.h"

int parse_parameters(RunContext* ctx)
{
    const char* text = ctx->parmText ? ctx->parmText : "";
    msg_report(kMsgError, 81, text, text);
    return 81;
}
int show_defaults() { return -1; }
void show_parameter_echo(RunContext*) {}
const char* report_separator(int code)
{
    static char buf[42];
    std::memset(buf, code == 9 ? '-' : code == 10 ? '+' : '=', 41);
    buf[41] = 0;
    return buf;
}
const char* format_time(std::int64_t t100ns)
{
    static char buf[32];
    auto m = static_cast<std::int32_t>(t100ns / 10000);
    int h = m / 3600000;
    int rest = m % 3600000;
    if (h)
        std::snprintf(buf, sizeof buf, "%d:%2.2d:%2.2d.%03d", h, rest / 60000, rest / 1000 % 60, rest % 1000);
    else
        std::snprintf(buf, sizeof buf, ":%2.2d:%2.2d.%03d", rest / 60000, rest / 1000 % 60, rest % 1000);
    return buf;
}
void decompress_run(RunContext* ctx) { ctx->rc = 2; }
int delete_archives(RunContext*) { return 0; }
void end_wildcard_search(RunContext*) {}
void release_name_lists(RunContext*) {}
