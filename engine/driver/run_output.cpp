// The run's output file and archive-name wildcards, over the plain-file
// writer and the name iterator.
#include <span>

#include "driver/run_context.h"
#include "driver/run_steps.h"
#include "files/plain_file.h"
#include "messages/log.h"
#include "params/names.h"
#include "support/codes.h"

std::int32_t output_open(RunContext* ctx, std::int32_t openMode)
{
    OutputState& o = ctx->output;
    PlainAttributes attrs{o.outOrganization, o.outRecFormat, o.outRecSize, o.outRecDelim, o.outBlockSize};
    std::int32_t result = 0;
    std::span<const std::uint8_t> info(ctx->member.memberInfo, static_cast<std::size_t>(ctx->member.memberInfoLen));
    // Decrypted data stays private to the user; names from an archive stay
    // beneath their base directory. A member's encryption may show only in
    // its data segments, after the output is opened: a run that holds a
    // password or key decrypts, so its outputs are private too.
    output_target::Placement placement;
    placement.baseLength = static_cast<std::size_t>(ctx->output.outBaseLength);
    placement.privateMode =
        ctx->archive.cryptMode > 0 || ctx->settings.passwordLen > 0 || ctx->keyExit.kmProc != nullptr;
    placement.noReplace = ctx->settings.noReplace == 1;
    ctx->output.outFile = open_plain_file(ctx, result, openMode, o.padChar, o.padCharGiven, "=ZOLTOUT",
                                   ctx->output.outTarget, attrs, o.outDevice, ctx->member.memberInfoLen, info, &placement);
    if (!ctx->output.outFile)
        return result != 0 ? result : -1;
    // The attributes in effect, for the output report.
    o.outOrganization = attrs.organization;
    o.outRecFormat = attrs.recFormat;
    o.outRecSize = attrs.recSize;
    o.outRecDelim = attrs.delimiter;
    o.outBlockSize = attrs.blockSize;
    return 0;
}

std::int32_t output_write(RunContext* ctx, const unsigned char* record, std::int32_t length)
{
    return write_record(ctx->output.outFile, std::span<const std::uint8_t>(record, static_cast<std::size_t>(length)));
}

std::int32_t output_close(RunContext* ctx, bool keep)
{
    PlainFile* file = ctx->output.outFile;
    ctx->output.outFile = nullptr;
    if (!keep)
        return discard_plain_file(file);
    return close_plain_file(file);
}

bool output_is_direct(const RunContext* ctx) { return plain_file_is_direct(ctx->output.outFile); }

std::int32_t wildcard_next(RunContext* ctx, const LName& pattern, LName* out)
{
    if (ctx->archive.wildcardState == 0) {
        int r = next_file(ctx->archive.wildcard, ctx->archive.wildcardState, pattern.view(), *out);
        if (r != 0 && r != 1)
            return r;
    }
    return next_file(ctx->archive.wildcard, ctx->archive.wildcardState, pattern.view(), *out);
}

void end_wildcard_search(RunContext* ctx)
{
    if (ctx->archive.wildcard) {
        std::int32_t state = kIteratorEnd;
        LName unused{};
        next_file(ctx->archive.wildcard, state, {}, unused);
    }
    ctx->archive.wildcard = nullptr;
    ctx->archive.wildcardState = 0;
}
