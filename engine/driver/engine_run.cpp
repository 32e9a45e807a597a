#include "driver/engine.h"

#include <cstring>

#include "driver/compress_hook.h"
#include "driver/key_exit.h"
#include "driver/run_context.h"
#include "driver/run_steps.h"
#include "messages/log.h"
#include "params/names.h"
#include "params/parser.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/platform.h"

namespace {

constexpr int kSeparatorEquals = 11;

// Codes of the archive file's layer, reported with the archive's name.
bool is_file_error(std::int32_t c)
{
    return (c >= code(Msg::NotArchive) && c <= code(Msg::SplitArchivePart1)) ||
           (c >= code(Msg::BadData) && c <= code(Msg::CharCheck)) || (c >= code(Msg::ColumnFault) && c <= code(Msg::Vr8CheckByte));
}

// The return code as the caller sees it: allocation failures inside the run
// become AllocationFailed, a record cut to size RecordCut or RecordTooLong.
std::int32_t final_code(const RunContext* ctx, std::int32_t rc)
{
    if (rc == zc::kNoMemory)
        return code(Msg::AllocationFailed);
    if (rc == Msg::RecordCutToSize)
        return ctx->settings.optCut ? code(Msg::RecordCut) : code(Msg::RecordTooLong);
    return rc;
}

void report_end(RunContext* ctx, std::int32_t rc)
{
    const RunSettings& s = ctx->settings;
    if (s.show != 0 && s.show != 4) {
        log_text("%s\n", report_separator(kSeparatorEquals));
        std::int64_t elapsed = platform::process_elapsed_us() * 10;
        std::int64_t cpu = platform::cpu_time_us() * 10;
        char wall[32];
        std::snprintf(wall, sizeof wall, "%s", format_time(elapsed));
        msg_info(Msg::ReportTimes, wall, format_time(cpu));
        log_text("%s\n", report_separator(kSeparatorEquals));
    }
    if (rc == 0)
        return;
    auto ucode = static_cast<std::uint32_t>(rc);
    const LName& archiveName = ctx->archive.archiveName;  // the archive file the run stopped at
    if (is_file_error(rc))
        msg_info(Msg::ReportFile, archiveName.empty() ? "STDIN$" : archiveName.c_str());
    else if (rc == Msg::MemberNumber || rc == Msg::TrailerCounts)
        msg_report(kMsgError, Msg::ReportMemberHeaders, ctx->counts.memberHeadersSeen);
    if (s.show != 0) {
        log_text("*ERROR* 0x%08X\n", ucode);
        msg_error_code(ucode);
    }
}

// Deletes every file each archive name matches.
std::int32_t delete_archives(const RunContext* ctx)
{
    const LName& single =
        ctx->archive.curArchivePattern.empty() ? ctx->archive.archiveName : ctx->archive.curArchivePattern;
    return delete_files(single, ctx->settings.inNameList, ctx->inNameCount0 >= 2 ? ctx->inNameCount0 : 1);
}

void release_context(RunContext*& ctx)
{
    end_wildcard_search(ctx);
    heap_free_clear(ctx->archive.userData);
    release_settings(ctx->settings);
    heap_free_clear(ctx->request.parmText);
    km_release(ctx->keyExit);
    heap_free_clear(ctx->workBuf);
    heap_free_clear(ctx);
}

// Parses the request, sets up the key-management exit, runs the
// decompression or the compression (which deletes its own inputs), deletes
// the archives when asked to and writes the closing lines of the report.
// Returns the return code.
std::int32_t run(RunContext* ctx)
{
    std::int32_t parsed = parse_parameters(ctx->request.parmText, ctx->request.parmLength, ctx->settings);
    const RunSettings& s = ctx->settings;  // read-only from here on
    if (parsed == kListRequest)
        return show_defaults();
    if (parsed != 0)
        return parsed;
    ctx->inNameCount0 = s.inNameCount;
    ctx->outNameCount0 = s.outNameCount;
    ctx->cmpInNameCount0 = s.cmpInNameCount;
    if (s.command == 'd')
        return 0;
    if (s.show >= 1 && s.show <= 3)
        show_parameter_echo(ctx);
    std::int32_t rc = km_start(ctx->keyExit, s);
    if (rc == 0) {
        if (s.direction == 1) {
            if (CompressRunner compress = compress_runner()) {
                rc = compress(ctx);
            } else {  // a host without the archive-writing library
                rc = code(Msg::NoArchiveWriting);
                msg_report_bare(kMsgError, rc);
            }
        } else {
            rc = decompress_run(ctx);
        }
    }
    rc = final_code(ctx, rc);
    if (rc == 0 && s.direction == 0 && s.inDelete == 1) {
        if (delete_archives(ctx) != 0)
            rc = static_cast<std::int32_t>(static_cast<std::uint32_t>(code(Msg::DeleteFailed)) | zc::kFlagInput);
    }
    end_wildcard_search(ctx);
    report_end(ctx, rc);
    return rc;
}

}  // namespace

void engine_run(RunContext** handle_out, std::int32_t* rc_out, const char* request,
                const std::int32_t* length_in)
{
    auto* ctx = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
    if (!ctx) {
        *rc_out = zc::kNoMemory;
        return;
    }
    *handle_out = ctx;
    *rc_out = 0;
    RunRequest& r = ctx->request;
    r.parmLength = length_in ? *length_in : 0;
    std::size_t length = request ? strnlen(request, r.parmLength > 0 ? static_cast<std::size_t>(r.parmLength) : 0) : 0;
    r.parmText = static_cast<char*>(heap_alloc(length + 1));
    if (!r.parmText) {
        msg_system(-1);  // the system's text for errno
        heap_free_clear(ctx);
        *handle_out = nullptr;
        *rc_out = zc::kNoMemory;
        return;
    }
    if (length)
        std::memcpy(r.parmText, request, length);
    ctx->workBuf = static_cast<unsigned char*>(heap_alloc(RunContext::kWorkBufSize));
    *rc_out = ctx->workBuf ? run(ctx) : zc::kNoMemory;
    release_context(ctx);
    *handle_out = nullptr;
}
