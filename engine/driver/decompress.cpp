// The decompression run: archive names, wildcard matches, member selection
// and naming, the record copy, and the closing of outputs and archives.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "archive/read/read_interface.h"
#include "driver/key_exit.h"
#include "driver/output_naming.h"
#include "driver/run_context.h"
#include "driver/run_steps.h"
#include "files/code_tables.h"
#include "files/record_formats.h"
#include "messages/catalogue.h"
#include "messages/log.h"
#include "support/codes.h"
#include "support/platform.h"
#include "support/progress.h"
#include "support/heap.h"

namespace {

constexpr std::int32_t kNoArchiveFound = 31;
constexpr std::int32_t kWrongPassword = 29;
constexpr std::int32_t kNoMemberSelected = 104;
constexpr std::int32_t kOutputNamesLeft = 102;
constexpr std::int32_t kMembersPassedOver = 106;
constexpr std::int32_t kArchiveEndedBeforeMember = static_cast<std::int32_t>(0xA0000027u);
constexpr std::int32_t kKeyExitFailed = 43;
constexpr std::int32_t kWriterPadded = 4;
constexpr std::int32_t kWriterCut = 111;
constexpr std::int32_t kNameRoom = 254;
constexpr std::int32_t kMemberInfoRoom = 512;
constexpr std::int32_t kInfoSeparator = 11;
constexpr std::int32_t kMemberInfoLine = 1130;
// Outputs that are refused or not written.
constexpr std::int32_t kSymlinkInTheWay = 120;  // warning naming the output
constexpr std::int32_t kSymlinkRefused = 121;   // the run's code, with the output flag
constexpr std::int32_t kOutputKept = 122;       // noreplace: warning naming the output
constexpr std::int32_t kOutputsKept = 123;      // noreplace: the run's code
constexpr std::int32_t kOutputDropped = 124;    // warning naming an output not put in place
constexpr std::int32_t kOutputNotWritten = 126; // the same where no file of that name stands
constexpr std::int32_t kNameTooLong = 125;      // error naming the member

// What open_output_step did with the output of a member or an archive.
enum class OutputOpen { Opened, Skipped, Failed };

std::int32_t output_flagged(std::int32_t code)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) | zc::kFlagOutput);
}
constexpr std::int32_t kUnknownElements = 140;

// A name list: entries of a length byte, the characters and a NUL.
struct NameCursor {
    const unsigned char* next;
    void take(LName& into)
    {
        std::size_t n = next[0];
        std::memcpy(into.raw, next, n + 1);
        into.raw[n + 1] = 0;
        next += n + 2;
    }
};

struct MatchState {
    std::int32_t mode = 0;
    bool passedOver = false;
    bool matchedAny = false;
};

void add_pair(CountPair& total, const CountPair& delta)
{
    std::int64_t low = static_cast<std::int64_t>(total.low) + delta.low;
    total.high += delta.high + static_cast<std::int32_t>(low / 2000000000);
    total.low = static_cast<std::int32_t>(low % 2000000000);
}

CountPair pair_difference(const CountPair& now, const CountPair& before)
{
    std::int64_t a = static_cast<std::int64_t>(now.high) * 2000000000 + now.low;
    std::int64_t b = static_cast<std::int64_t>(before.high) * 2000000000 + before.low;
    return count_pair(static_cast<std::uint64_t>(a > b ? a - b : 0));
}

void save_given_output(RunContext* ctx)
{
    ctx->given = {ctx->outOrganization, ctx->outRecFormat, ctx->outRecSize, ctx->outBlockSize,
                  ctx->outRecDelim,     ctx->outCloseDisp, ctx->outDevice,  ctx->outUserIo,
                  ctx->padChar,         ctx->padCharGiven};
}

// Effective output attributes of one output file. A single output takes the
// given values as they are; one file per member replaces negative (default)
// values by the member's own.
void set_effective_output(RunContext* ctx, bool perMember)
{
    const auto& g = ctx->given;
    auto pick = [perMember](std::int32_t given, std::int32_t member) {
        return perMember && given < 0 ? member : given;
    };
    ctx->outOrganization = pick(g.organization, ctx->memberOrganization);
    ctx->outRecFormat = pick(g.recFormat, ctx->memberRecFormat);
    ctx->outRecDelim = pick(g.recDelim, ctx->memberRecDelim);
    ctx->outRecSize = pick(g.recSize, ctx->memberRecSize);
    ctx->outBlockSize = pick(g.blockSize, ctx->memberBlockSize);
    ctx->outDevice = pick(g.device, ctx->inDevice);
    ctx->outCloseDisp = pick(g.closeDisp, ctx->memberCloseDisp);
    ctx->outUserIo = g.userIo;
    ctx->padChar = g.padChar;
    ctx->padCharGiven = g.padCharGiven;
    if (perMember && g.padCharGiven != 1 && ctx->memberPadGiven) {
        ctx->padChar = ctx->memberPadChar;
        ctx->padCharGiven = 255;
    }
}

// Delimiter from the member's stored file information (1 to 4 bytes).
void apply_member_info(RunContext* ctx)
{
    std::int32_t len = ctx->memberInfoLen;
    const unsigned char* b = ctx->memberInfo;
    if (len <= 0 || len >= 5)
        return;
    ctx->memberRecFormat = b[0];
    if (len == 1)
        return;
    auto one = [](unsigned char x) { return static_cast<std::int32_t>(0x01000000u | x); };
    auto two = [](unsigned char x, unsigned char y) { return static_cast<std::int32_t>(0x02000000u | x | (y << 8)); };
    std::int32_t delim = b[2] == 0 ? one(b[1]) : two(b[1], b[2]);
    if (len == 3) {
        if (ctx->memberOrigin[1] == 0x80 && b[1] == 1 && b[2] == 10)
            delim = one(10);
        else if (ctx->memberRecFormat == 216) {
            // asn1_blk: the byte is the format's own parameter, the pad
            // character of its blocks, unless the request names one.
            ctx->memberPadChar = b[1];
            ctx->memberPadGiven = 1;
            return;
        }
    }
    ctx->memberRecDelim = delim;
}

// Systems that record file information with their members.
bool records_file_info(const std::uint8_t origin[2])
{
    int h = origin[0], o = origin[1];
    return (h == 0 && o == 0xE0) || (h >= 17 && h <= 31) || h == 12 || h == 15 || (h == 1 && o == 6) ||
           (h == 13 && o > 2) || (h > 1 && h != 13 && o > 1);
}

void close_archive_step(RunContext* ctx, bool statistics)
{
    if (!ctx->archiveOpen)
        return;
    if (statistics && (ctx->show == 1 || ctx->show == 3))
        show_archive_close(ctx);
    ArchiveCloseCounts counts{};
    std::int32_t r = archive_close(&ctx->archive, &counts);
    ctx->archiveRecords = counts.archiveRecords;
    ctx->archiveBytes = counts.archiveBytes;
    progress_archive_end(static_cast<std::uint64_t>(counts.archiveBytes.high) * 2000000000u +
                             static_cast<std::uint64_t>(counts.archiveBytes.low),
                         statistics && r == 0 && ctx->rc == 0);
    if (r != 0 && ctx->rc == 0)
        ctx->rc = r;
    if (statistics && (ctx->show == 1 || ctx->show == 3)) {
        show_archive_statistics(ctx);
        if (ctx->show == 1)
            log_text("%s\n", report_separator(kInfoSeparator));
    }
    ctx->archiveOpen = 0;
}

void report_archive_error(RunContext* ctx, std::int32_t code)
{
    if (ctx->show != 0) {
        log_text("%s\n", report_separator(kInfoSeparator));
        msg_info(1129, ctx->archiveName.empty() ? "STDIN$" : ctx->archiveName.c_str());
        msg_error_code(static_cast<std::uint32_t>(code));
    }
}

void open_archive_step(RunContext* ctx)
{
    if (ctx->archiveOpen)
        return;
    ctx->archiveInfoShown = 0;
    ctx->archiveOpenMode = ctx->optAppend == 1 ? 9 : 1;  // open mode of the output
    ctx->memberInfoLen = 0;
    ctx->memberNumber = 0;
    ctx->maxRecords = 0;
    ctx->lastTotalRecords = 0;
    ctx->lastTotalBytes = {};

    long long size = ctx->archiveName.empty() ? -1 : platform::file_size(ctx->archiveName.c_str());
    progress_archive_start(ctx->archiveName.c_str(), size > 0 ? static_cast<std::uint64_t>(size) : 0);
    std::int32_t r = archive_begin(&ctx->archive, 0, ctx->archiveName.c_str(), ctx->show);
    if (r != 0 && r != zc::kEndOfData) {
        ctx->rc = r;
        return;
    }
    ArchiveFileAttributes attr{ctx->organization, ctx->recFormat, ctx->recSize, ctx->recDelim,
                               ctx->blockSize,    ctx->closeDisp, ctx->userIo == 1 ? 7 : ctx->device};
    char name[kNameRoom + 2] = {};
    std::int32_t nameLength = kNameRoom;
    r = archive_open_file(ctx->archive, &attr, name, &nameLength);
    if (r == 0 || r == zc::kEndOfData) {
        ArchiveOpenInfo info{0, ctx->zoltCode, ctx->blockSize, ctx->compMethod | ctx->cryptMode, 0};
        r = archive_open(ctx->archive, &info);
        if (r == 0) {
            ctx->cryptMode = info.method & 0xF0;
            ctx->compMethod = info.method & 0x0F;
            ctx->zoltCode = info.charset;
            ctx->elementType = info.elementType;
        }
    }
    if (r != 0 && r != zc::kEndOfData) {
        ArchiveCloseCounts ignored{};
        archive_close(&ctx->archive, &ignored);
        report_archive_error(ctx, r);
        ctx->rc = r;
        return;
    }
    ctx->archiveOpen = 1;

    std::int32_t userLength = RunContext::kWorkBufSize;
    if (archive_get_user_data(ctx->archive, &userLength, ctx->workBuf) != 0)
        userLength = 0;
    if (ctx->kmProc) {
        const unsigned char* data = ctx->workBuf;
        std::int32_t length = userLength;
        if (ctx->commentLen > 0) {
            log_dump(ctx->commentText, ctx->commentLen < 50 ? ctx->commentLen : 50);
            log_text("%s\n", report_separator(kInfoSeparator));
            if (userLength > 0) {
                data = reinterpret_cast<const unsigned char*>(ctx->commentText);
                length = ctx->commentLen;
            }
        }
        if (km_call(ctx, kKmRead, data, length) != 0) {
            ctx->rc = kKeyExitFailed;
            return;
        }
    } else if (userLength > 0) {
        if (ctx->commentLen > 0) {
            log_dump(ctx->commentText, ctx->commentLen < 50 ? ctx->commentLen : 50);
            log_text("%s\n", report_separator(kInfoSeparator));
        }
        heap_free_clear(ctx->commentText);
        ctx->commentText = static_cast<char*>(heap_alloc(static_cast<std::size_t>(userLength) + 1));
        if (!ctx->commentText) {
            ctx->rc = -1;
            return;
        }
        std::memcpy(ctx->commentText, ctx->workBuf, static_cast<std::size_t>(userLength));
        ctx->commentLen = userLength;
    }
    if (ctx->cryptMode != 0 && ctx->show >= 1 && ctx->show <= 3) {
        static const NameEntry kCrypt[] = {{0, "none"}, {16, "zolt"}, {32, "aes"}, {-1, nullptr}};
        msg_info(2004, lookup_name(kCrypt, ctx->cryptMode));
    }
    if (ctx->passwordLen > 0) {
        std::int32_t p = archive_set_password(ctx->archive, ctx->passwordLen, ctx->password);
        if (p != 0)
            ctx->rc = p;
    }
}

void next_member_step(RunContext* ctx)
{
    for (;;) {
        ++ctx->memberNumber;
        std::int32_t r = 0;
        if (ctx->elementType == 1 || ctx->show == 1 || ctx->show == 2) {
            char name[kMemberNameRoom + 1] = {};
            std::int32_t nameLength = kMemberNameRoom;
            MemberHeaderInfo h{ctx->memberOrganization, ctx->memberRecFormat, ctx->memberRecSize,
                               ctx->memberRecDelim,     ctx->memberBlockSize, {0, 0}};
            r = archive_get_header(ctx->archive, &nameLength, name, &h);
            if (r == 0) {
                ctx->memberName.set(std::string_view(name, static_cast<std::size_t>(nameLength)));
                progress_member(ctx->memberName.c_str());
                ctx->memberOrganization = h.organization;
                ctx->memberRecFormat = h.recFormat;
                ctx->memberRecSize = h.recSize;
                ctx->memberRecDelim = h.recDelim;
                ctx->memberPadGiven = 0;
                ctx->memberBlockSize = h.blockSize;
                ctx->memberOrigin[0] = h.origin[0];
                ctx->memberOrigin[1] = h.origin[1];
                if (records_file_info(h.origin)) {
                    std::int32_t length = 0;
                    std::int32_t a = archive_get_attributes(ctx->archive, &length, ctx->memberInfo, kMemberInfoRoom);
                    if (a == 0) {
                        ctx->memberInfoLen = length;
                        ctx->memberRecDelim = 0;
                        apply_member_info(ctx);
                    } else if (a != zc::kPassedOver) {
                        r = a;
                    }
                }
            }
        }
        if (ctx->show == 2 && (r == 0 || r == zc::kEndOfData)) {
            r = archive_next_element(ctx->archive, &ctx->elementType, &ctx->compMethod);
            if (r == 0) {
                show_member(ctx);
                if (ctx->elementType == 0)
                    r = archive_position(ctx->archive, kSkipMember);
                if (r == 0)
                    continue;
            }
            if (r == zc::kPasswordQuestion)
                r = kWrongPassword;
        }
        ctx->rc = r;
        return;
    }
}

void record_final(RunContext* ctx, std::int32_t code)
{
    if (ctx->finalCode == 0)
        ctx->finalCode = code;
}

const char* output_name(const RunContext* ctx) { return ctx->outTarget[0] ? ctx->outTarget : "STDOUT$"; }

// An output that concerns its own member (or archive) only: a symbolic link
// in the way of a name from an archive, a name longer than the file system
// allows, or an existing file under noreplace. It is reported, the run goes
// on with the next member and ends with the code recorded here. False for
// every other failure.
bool refuse_output(RunContext* ctx, std::int32_t e)
{
    const bool fromArchive = ctx->outBaseLength > 0;
    if (fromArchive && (e == zc::system_error(ELOOP) || e == zc::system_error(EXDEV))) {
        msg_report(kMsgWarn, kSymlinkInTheWay, output_name(ctx));
        record_final(ctx, output_flagged(kSymlinkRefused));
    } else if (e == zc::system_error(ENAMETOOLONG) && (fromArchive || ctx->outTarget[0] == 0)) {
        msg_report(kMsgError, kNameTooLong, ctx->memberName.c_str());
        record_final(ctx, output_flagged(e));
        return true;
    } else if (ctx->noReplace == 1 && e == zc::system_error(EEXIST)) {
        msg_report(kMsgWarn, kOutputKept, output_name(ctx));
        record_final(ctx, kOutputsKept);
    } else {
        return false;
    }
    if (fromArchive)
        msg_info(kMemberInfoLine, ctx->memberName.c_str());
    return true;
}

// An output that could not be opened: refused for its own member, or the
// run's error (named in the log).
OutputOpen output_failure(RunContext* ctx, std::int32_t e)
{
    if (refuse_output(ctx, e))
        return OutputOpen::Skipped;
    ctx->rc = output_flagged(e);
    msg_info(2013, output_name(ctx));
    msg_error_code(static_cast<std::uint32_t>(e));
    return OutputOpen::Failed;
}

OutputOpen open_output_step(RunContext* ctx)
{
    if (ctx->outputOpen)
        return OutputOpen::Opened;
    if (ctx->outUserIo == 1)
        ctx->outDevice = 7;
    if (ctx->streamFormat > 1)
        ctx->outRecFormat = ctx->streamFormat;
    if (std::int32_t e = output_open(ctx, ctx->archiveOpenMode); e != 0)
        return output_failure(ctx, e);
    ctx->outputOpen = 1;
    return OutputOpen::Opened;
}

bool is_text_format(std::int32_t format)
{
    std::int32_t f = format < 0 ? -format : format;  // a default is stored negated
    return f == 3 || f == 11 || f == 12;
}

// Elements of unknown type met while the member was read: the member may
// have lost data, so the user is told where.
void report_skipped_elements(RunContext* ctx)
{
    SkippedElementNotice n{};
    if (archive_take_skipped(ctx->archive, &n) != 0 || n.count == 0)
        return;
    msg_report(kMsgWarn, kUnknownElements, ctx->memberName.c_str(), static_cast<unsigned>(n.count),
               static_cast<unsigned>(n.type), static_cast<unsigned long long>(n.record),
               static_cast<unsigned long long>(n.offset));
}

void copy_member_step(RunContext* ctx)
{
    std::int32_t r;
    for (;;) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        r = archive_get_record(ctx->archive, &length, &record);
        if (ctx->compMethod == 0)
            archive_query_method(ctx->archive, &ctx->compMethod);
        if (r == zc::kPasswordQuestion) {
            r = kWrongPassword;
            break;
        }
        if (r == zc::kSkipRecord)
            continue;
        if (r != 0)
            break;
        std::span<std::uint8_t> bytes(record, static_cast<std::size_t>(length));
        if (ctx->optSuppress == 1 && is_text_format(ctx->outRecFormat))
            length = static_cast<std::int32_t>(
                trimmed_length(bytes, static_cast<std::uint8_t>(ctx->trimChar)));
        // The DTAUS forms convert with their own tables, field by field:
        // packed numbers must reach them untranslated.
        if (ctx->translate != 0 && !recfmt::is_dtaus(recfmt::normalise_write_format(ctx->outRecFormat)))
            translate_record(bytes.first(static_cast<std::size_t>(length)), ctx->codeTable);
        std::int32_t w = output_write(ctx, record, length);
        if (w == kWriterPadded || (w == kWriterCut && ctx->optCut == 1)) {
            if (ctx->warnCode == 0)
                ctx->warnCode = w;
            continue;
        }
        if (w != 0) {
            // A write the system refused (a full disk, a reader gone from
            // the pipe) is the output's error.
            r = zc::is_system_error(static_cast<std::uint32_t>(w)) ? output_flagged(w) : w;
            break;
        }
    }
    ctx->rc = r;
    report_skipped_elements(ctx);
    ArchiveTotals totals{};
    std::int32_t e = archive_end_member(ctx->archive, &totals);
    if (e != 0 && ctx->rc == 0)
        ctx->rc = e;
    ctx->outRecords += totals.records - ctx->lastTotalRecords;
    add_pair(ctx->outBytes, pair_difference(totals.bytes, ctx->lastTotalBytes));
    ctx->lastTotalRecords = totals.records;
    ctx->lastTotalBytes = totals.bytes;
}

// Whether a file stands under the output's name (after an abandoned output:
// the earlier file it left alone).
bool output_name_taken(const RunContext* ctx)
{
    struct stat st {};
    return ctx->outTarget[0] != 0 && ::lstat(ctx->outTarget, &st) == 0;
}

// Closes the output. keep: it is complete and takes its name; otherwise it
// is abandoned (a temporary file removed, an appended file cut back) and an
// earlier file of its name stays as it was. A noreplace output whose name
// was taken meanwhile is refused like one found at the open.
void close_output_step(RunContext* ctx, bool keep)
{
    if (!ctx->outputOpen)
        return;
    if (ctx->show == 1 || ctx->show == 3)
        show_output_attributes(ctx);
    const bool direct = output_is_direct(ctx);
    std::int32_t e = output_close(ctx, keep);
    if (e != 0 && refuse_output(ctx, e))
        e = 0;
    else if ((e != 0 || !keep) && !direct)
        msg_report(kMsgWarn, output_name_taken(ctx) ? kOutputDropped : kOutputNotWritten, output_name(ctx));
    if (e != 0 && ctx->rc == 0)
        ctx->rc = output_flagged(e);
    if (ctx->show == 1 || ctx->show == 3)
        show_output_statistics(ctx);
    ctx->outRecords = 0;
    ctx->outBytes = {};
    ctx->outputOpen = 0;
}

void report_warning(RunContext* ctx)
{
    if (ctx->warnCode != 0) {
        msg_report_bare(kMsgWarn, ctx->warnCode);
        ctx->warnCode = 0;
    }
}

// Selection mode of an output name: 0 plain, 1 rename into one file,
// -1 "[*]", -2 "[]", -3 other selectors; 92 when brackets do not balance.
std::int32_t selection_mode(const std::string& c, std::int32_t* mode)
{
    if (c.empty() || c[0] != '[') {
        *mode = 0;
    } else if (c == "[]") {
        *mode = -2;
    } else if (c == "[*]") {
        *mode = -1;
    } else if (c.rfind("[#", 0) == 0) {
        *mode = -3;
    } else if (c.find('=', 1) != std::string::npos && c.back() == ']') {
        *mode = 1;
    } else {
        int balance = 1;
        for (std::size_t i = 1; i < c.size(); ++i)
            balance += c[i] == '[' ? 1 : c[i] == ']' ? -1 : 0;
        if (balance != 0)
            return kNotSelected;
        *mode = -3;
    }
    return 0;
}

void selector_error(RunContext* ctx)
{
    record_final(ctx, kNotSelected);
    msg_info(1110, ctx->archiveName.c_str());
    msg_info_bare(kNotSelected);
    close_archive_step(ctx, false);
}

// All members of the archive into one output file (modes 0 and 1).
std::int32_t single_output(RunContext* ctx, MatchState& st)
{
    set_effective_output(ctx, false);
    ctx->memberInfoLen = 0;
    std::string archiveFile(ctx->archiveName.view());
    if (name_output(ctx, archiveFile.c_str(), ctx->curOutName.c_str(), &st.mode, false) != 0) {
        selector_error(ctx);
        return zc::kOk;
    }
    if (same_file_check(ctx->outTarget, archiveFile.c_str()) == kSameFile) {
        record_final(ctx, kSameFile);
        msg_info(1129, archiveFile.c_str());
        msg_report_bare(kMsgError, kSameFile);
        close_archive_step(ctx, false);
        return zc::kOk;
    }
    ctx->memberInfoPending = 1;
    if (open_output_step(ctx) == OutputOpen::Skipped) {
        close_archive_step(ctx, false);  // noreplace: the archive is passed over
        return zc::kOk;
    }
    // An output that cannot be opened ends the archive with its code; the
    // clearing of rc below must not turn it into success.
    std::int32_t last = ctx->rc != 0 ? ctx->rc : zc::kNextMember;
    while (last == zc::kNextMember && ctx->rc == 0) {
        copy_member_step(ctx);
        last = ctx->rc;
        if (ctx->memberInfoPending && ctx->show == 1) {
            show_member(ctx);
            ctx->memberInfoPending = 0;
        }
        ++ctx->membersWritten;
        report_warning(ctx);
        if (last == zc::kNextMember) {
            ctx->rc = 0;
            next_member_step(ctx);
            if (ctx->rc == zc::kPassedOver)
                ctx->rc = 0;
            if (ctx->rc != 0)
                last = ctx->rc;  // a failed header read ends the archive with its code
            ctx->memberInfoPending = 1;
        }
    }
    ctx->rc = 0;
    // The one output holds the whole archive or nothing of this run.
    close_output_step(ctx, last == zc::kEndOfData);
    return last;
}

// Passes over the current member: rc 0 at the next member's header, 2 at
// the end of the archive, else the error.
void skip_member(RunContext* ctx, MatchState& st)
{
    ctx->rc = archive_position(ctx->archive, kSkipMember);
    if (ctx->rc == 0) {
        next_member_step(ctx);
        if (ctx->rc == zc::kPassedOver) {
            st.passedOver = true;
            ctx->rc = 0;
        }
    }
}

bool member_complete(std::int32_t copyResult)
{
    return copyResult == zc::kNextMember || copyResult == zc::kEndOfData;
}

// One output file per selected member (negative modes).
std::int32_t file_per_member(RunContext* ctx, MatchState& st)
{
    std::int32_t last = zc::kNextMember;
    while (last == zc::kNextMember && ctx->rc == 0) {
        std::int32_t named = kNotSelected;
        while (ctx->rc == 0) {
            std::string member(ctx->memberName.view());
            named = name_output(ctx, member.c_str(), ctx->curOutName.c_str(), &st.mode, true);
            if (named != kNotSelected)
                break;
            skip_member(ctx, st);
        }
        if (ctx->rc == 0)
            set_effective_output(ctx, true);
        else if (ctx->rc == zc::kEndOfData)
            break;
        else
            ctx->rc = kArchiveEndedBeforeMember;
        if (ctx->rc != 0)
            break;
        ++ctx->membersWritten;
        OutputOpen opened = named == 0 ? open_output_step(ctx) : output_failure(ctx, named);
        if (opened == OutputOpen::Skipped) {
            skip_member(ctx, st);
            continue;
        }
        if (opened == OutputOpen::Opened) {
            copy_member_step(ctx);
            last = ctx->rc;
            if (ctx->show == 1)
                show_member(ctx);
            report_warning(ctx);
            ctx->rc = 0;
        }
        close_output_step(ctx, member_complete(last));
        if (last == zc::kNextMember && ctx->rc == 0) {
            next_member_step(ctx);
            if (ctx->rc == zc::kPassedOver && st.mode < 0)
                st.passedOver = true;
            else if (ctx->rc != 0 && ctx->rc != zc::kPassedOver)
                last = ctx->rc;  // keep a failed header read instead of losing it
            ctx->rc = 0;
        }
    }
    return last;
}

// One archive file matched by the current archive name.
void process_archive(RunContext* ctx, MatchState& st)
{
    open_archive_step(ctx);
    st.passedOver = false;
    ctx->memberNumber = 0;
    if (ctx->rc == 0)
        next_member_step(ctx);
    if (ctx->rc == zc::kPassedOver) {
        st.passedOver = true;
        ctx->rc = 0;
    }
    if (ctx->rc != 0)
        return;

    std::string c(ctx->curOutName.view());
    if (selection_mode(c, &st.mode) != 0) {
        selector_error(ctx);
        return;
    }
    if (st.mode == 0 && ctx->outNameCount >= 0)
        ctx->outPattern = ctx->curOutName;
    std::int32_t last = (st.mode >= 0) ? single_output(ctx, st) : file_per_member(ctx, st);
    if (!ctx->archiveOpen)
        return;  // closed after a selector or same-file error
    if (last != zc::kNextMember && last != zc::kEndOfData && last != 0) {
        ctx->rc = last;
        if (last == 351 || last == 352) {
            std::int32_t seen = 0;
            archive_get_value(ctx->archive, last, &seen);
            ctx->memberHeadersSeen = seen;
        }
    }
    if (ctx->rc == zc::kEndOfData)
        ctx->rc = 0;
    if (ctx->rc == 0 || last == zc::kEndOfData)
        close_archive_step(ctx, true);
}

// An empty archive name, or one that begins with a blank, reads the
// standard input: it passes the match loop once, without a file search.
bool names_standard_input(const LName& pattern)
{
    return pattern.empty() || pattern.c_str()[0] == ' ';
}

std::int32_t next_archive_name(RunContext* ctx, const MatchState& st)
{
    if (!names_standard_input(ctx->curArchivePattern))
        return wildcard_next(ctx, ctx->curArchivePattern, &ctx->archiveName);
    if (st.matchedAny)
        return zc::kEndOfData;
    ctx->archiveName = ctx->curArchivePattern;
    return 0;
}

void match_loop(RunContext* ctx, MatchState& st)
{
    while (ctx->rc == 0) {
        std::int32_t r = next_archive_name(ctx, st);
        if (r != 0) {
            if (r == zc::kEndOfData && !st.matchedAny && ctx->userIo != 1) {
                r = kNoArchiveFound;
            } else if (r != zc::kEndOfData && ctx->show != 0) {
                msg_info(1129, ctx->curArchivePattern.c_str());
                msg_error_code(static_cast<std::uint32_t>(r));
            }
            ctx->rc = r;
            return;
        }
        st.matchedAny = true;
        process_archive(ctx, st);
        if (st.passedOver && st.mode < 0) {
            msg_report_bare(kMsgWarn, kMembersPassedOver);
            st.passedOver = false;
        }
    }
}

}  // namespace

void decompress_run(RunContext* ctx)
{
    if (ctx->show >= 1 && ctx->show <= 3)
        show_decompress_parameters(ctx);
    save_given_output(ctx);

    // One name serves as a one-entry list of its own.
    LName oneOut = ctx->outPattern, oneIn = ctx->archiveName;
    if (ctx->outNameCount == 0)
        ctx->outNameCount = 1;
    if (ctx->inNameCount == 0)
        ctx->inNameCount = 1;
    NameCursor outs{ctx->outNameCount == 1 || !ctx->outNameList
                        ? oneOut.raw
                        : reinterpret_cast<const unsigned char*>(ctx->outNameList)};
    NameCursor ins{ctx->inNameCount == 1 || !ctx->inNameList
                       ? oneIn.raw
                       : reinterpret_cast<const unsigned char*>(ctx->inNameList)};

    MatchState st;
    while (ctx->inNameCount > 0 && ctx->rc == 0) {
        --ctx->inNameCount;
        ins.take(ctx->curArchivePattern);
        end_wildcard_search(ctx);
        if (--ctx->outNameCount >= 0) {
            close_output_step(ctx, ctx->rc == 0);
            if (ctx->rc != 0)
                break;
            outs.take(ctx->curOutName);
        }
        ctx->membersWritten = 0;
        st.matchedAny = false;
        st.mode = 0;
        match_loop(ctx, st);
        if (st.mode == -3 && ctx->membersWritten == 0 && ctx->show != 2) {
            record_final(ctx, kNoMemberSelected);
            msg_report_bare(kMsgError, kNoMemberSelected);
        }
        if (ctx->rc == zc::kEndOfData)
            ctx->rc = 0;
    }
    close_archive_step(ctx, true);
    close_output_step(ctx, ctx->rc == 0);
    if (ctx->rc == 0) {
        if (ctx->finalCode != 0)
            ctx->rc = ctx->finalCode;
        else if (ctx->outNameCount > 0)
            ctx->rc = kOutputNamesLeft;
    }
}
