#include "driver/engine.h"

#include <cstring>

#include "driver/key_exit.h"
#include "driver/run_context.h"
#include "driver/run_steps.h"
#include "messages/log.h"
#include "params/parser.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/platform.h"
#include "support/secrets.h"

namespace {

constexpr std::int32_t kListRequest = 1;
constexpr std::int32_t kCutRecord = 111;
constexpr std::int32_t kCutWithOption = 71;
constexpr std::int32_t kCutWithoutOption = 72;
constexpr std::int32_t kDeleteFailed = 103;
constexpr std::int32_t kNoArchiveWriting = 118;
constexpr int kSeparatorEquals = 11;

bool is_file_error(std::int32_t code)
{
    return (code >= 10 && code <= 19) || (code >= 60 && code <= 80) || (code >= 141 && code <= 145);
}

// The return code as the caller sees it: allocation failures inside the run
// become 999, a cut record 71 or 72.
std::int32_t final_code(const RunContext* ctx)
{
    std::int32_t code = ctx->rc;
    if (code == -1)
        return zc::kAllocDuringRun;
    if (code == kCutRecord)
        return ctx->optCut ? kCutWithOption : kCutWithoutOption;
    return code;
}

void report_end(RunContext* ctx, std::int32_t code)
{
    if (ctx->show != 0 && ctx->show != 4) {
        log_text("%s\n", report_separator(kSeparatorEquals));
        std::int64_t elapsed = platform::process_elapsed_us() * 10;
        std::int64_t cpu = platform::cpu_time_us() * 10;
        char wall[32];
        std::snprintf(wall, sizeof wall, "%s", format_time(elapsed));
        msg_info(1116, wall, format_time(cpu));
        log_text("%s\n", report_separator(kSeparatorEquals));
    }
    if (code == 0)
        return;
    auto ucode = static_cast<std::uint32_t>(code);
    if (is_file_error(code))
        msg_info(1129, ctx->archiveName.empty() ? "STDIN$" : ctx->archiveName.c_str());
    else if (code == 351 || code == 352)
        msg_report(kMsgError, 1369, ctx->memberHeadersSeen);
    if (ctx->show != 0) {
        log_text("*ERROR* 0x%08X\n", ucode);
        msg_error_code(ucode);
    }
}

void release_context(RunContext*& ctx)
{
    end_wildcard_search(ctx);
    release_name_lists(ctx);
    heap_free_clear(ctx->parmText);
    km_release(ctx);
    heap_free_clear(ctx->workBuf);
    heap_free_clear(ctx->commentText);
    wipe_secrets(ctx);
    secret_release(ctx->secretHeld);
    heap_free_clear(ctx);
}

// Steps 4 to 12: parse, check, run and report. Returns the return code.
std::int32_t run(RunContext* ctx)
{
    std::int32_t parsed = parse_parameters(ctx);
    if (parsed == kListRequest)
        return show_defaults();
    if (parsed != 0)
        return parsed;
    ctx->inNameCount0 = ctx->inNameCount;
    ctx->outNameCount0 = ctx->outNameCount;
    ctx->cmpInNameCount0 = ctx->cmpInNameCount;
    if (ctx->direction == 1 && ctx->cryptMode == 32)
        ctx->secureInfo = 1;
    if (ctx->command == 'd')
        return 0;
    if (ctx->show >= 1 && ctx->show <= 3)
        show_parameter_echo(ctx);
    ctx->archiveOpen = 0;
    ctx->outputOpen = 0;
    ctx->rc = km_prepare(ctx);  // key-exit set-up, loading and the opening call
    if (ctx->rc == 0) {
        if (ctx->direction == 1) {
            // Archive writing is not reachable from a request.
            ctx->rc = kNoArchiveWriting;
            msg_report_bare(kMsgError, kNoArchiveWriting);
        } else {
            decompress_run(ctx);
        }
    }
    std::int32_t code = final_code(ctx);
    if (code == 0 && ctx->direction == 0 && ctx->inDelete == 1) {
        std::int32_t del = delete_archives(ctx);
        if (del != 0)
            code = static_cast<std::int32_t>(static_cast<std::uint32_t>(kDeleteFailed) | zc::kFlagInput);
    }
    end_wildcard_search(ctx);
    report_end(ctx, code);
    return code;
}

}  // namespace

void engine_run(RunContext** handle_out, std::int32_t* rc_out, const char* request,
                const std::int32_t* length_in)
{
    auto* ctx = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
    if (!ctx) {
        *rc_out = -1;
        return;
    }
    *handle_out = ctx;
    *rc_out = 0;
    ctx->parmLength = length_in ? *length_in : 0;
    std::size_t length = request ? strnlen(request, ctx->parmLength > 0 ? static_cast<std::size_t>(ctx->parmLength) : 0) : 0;
    ctx->parmText = static_cast<char*>(heap_alloc(length + 1));
    if (!ctx->parmText) {
        msg_system(-1);
        heap_free_clear(ctx);
        *handle_out = nullptr;
        *rc_out = -1;
        return;
    }
    if (length)
        std::memcpy(ctx->parmText, request, length);
    ctx->parmCursor = ctx->parmText;
    ctx->workBuf = static_cast<unsigned char*>(heap_alloc(RunContext::kWorkBufSize));
    *rc_out = ctx->workBuf ? run(ctx) : -1;
    release_context(ctx);
    *handle_out = nullptr;
}
