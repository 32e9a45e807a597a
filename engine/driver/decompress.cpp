// The decompression run: archive names, wildcard matches, member selection
// and naming, the record copy, and the closing of outputs and archives.
// Every step returns its code; the caller keeps the first error.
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
#include "support/heap.h"
#include "support/platform.h"
#include "support/progress.h"

namespace {

constexpr std::int32_t kArchiveEndedBeforeMember =
    static_cast<std::int32_t>(static_cast<std::uint32_t>(code(Msg::NoMemberBeforeEnd)) | zc::kFlagOutput);
constexpr std::int32_t kNameRoom = 254;
constexpr std::int32_t kMemberInfoRoom = 512;
constexpr std::int32_t kInfoSeparator = 11;
constexpr std::int32_t kCommentShown = 50;  // bytes of a comment the log shows

// The first error wins: a later code replaces only a success.
void keep_first(std::int32_t& rc, std::int32_t next)
{
    if (rc == 0)
        rc = next;
}

std::int32_t output_flagged(std::int32_t c)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) | zc::kFlagOutput);
}

// What open_output_step did with the output of a member or an archive.
enum class OutputOpen { Opened, Skipped, Failed };
struct OpenResult {
    OutputOpen state;
    std::int32_t rc;  // the run's code when Failed
};

// How a pass over the members of one archive file ended: the result of the
// last member (NextMember, EndOfData, 0 or an error) and the run's code.
struct PassResult {
    std::int32_t last;
    std::int32_t rc;
};

// A name list: entries of a length byte, the characters and a NUL.
struct NameCursor {
    // Start of the next unread entry. The list's end is not marked for the cursor, so the caller's
    // name count must limit the calls to take.
    const unsigned char* next;
    void take(LName& into)
    {
        // The length byte is copied along with the characters, and the NUL is written here rather
        // than copied. An entry "3 a b c NUL" copies 4 bytes, sets raw[4] to 0 and moves the
        // cursor on by 5.
        std::size_t n = next[0];
        std::memcpy(into.raw, next, n + 1);
        into.raw[n + 1] = 0;
        next += n + 2;
    }
};

// State that outlives one archive. mode and matchedAny are reset for each input pattern,
// passedOver for each archive and again once its warning has been given.
struct MatchState {
    std::int32_t mode = 0;
    bool passedOver = false;
    bool matchedAny = false;
};

std::uint64_t pair_value(const CountPair& pair)
{
    const std::int64_t v = static_cast<std::int64_t>(pair.high) * 2000000000 + pair.low;
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

std::uint64_t difference(std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; }

// Effective output attributes of one output file. A single output takes the
// given values as they are; one file per member replaces negative (default)
// values by the member's own.
void set_effective_output(RunContext* ctx, bool perMember)
{
    const RunSettings& g = ctx->settings;
    const MemberState& m = ctx->member;
    OutputState& o = ctx->output;
    auto pick = [perMember](std::int32_t given, std::int32_t member) {
        return perMember && given < 0 ? member : given;
    };
    o.outOrganization = pick(g.outOrganization, m.memberOrganization);
    o.outRecFormat = pick(g.outRecFormat, m.memberRecFormat);
    o.outRecDelim = pick(g.outRecDelim, m.memberRecDelim);
    o.outRecSize = pick(g.outRecSize, m.memberRecSize);
    o.outBlockSize = pick(g.outBlockSize, m.memberBlockSize);
    o.outDevice = pick(g.outDevice, g.inDevice);
    o.outCloseDisp = pick(g.outCloseDisp, m.memberCloseDisp);
    o.outUserIo = g.outUserIo;
    o.padChar = g.padChar;
    o.padCharGiven = g.padCharGiven;
    if (perMember && g.padCharGiven != 1 && m.memberPadGiven) {
        o.padChar = m.memberPadChar;
        o.padCharGiven = 255;
    }
}

// Delimiter from the member's stored file information (1 to 4 bytes).
void apply_member_info(RunContext* ctx)
{
    MemberState& m = ctx->member;
    std::int32_t len = m.memberInfoLen;
    const unsigned char* b = m.memberInfo;
    if (len <= 0 || len >= 5)
        return;
    m.memberRecFormat = b[0];
    if (len == 1)
        return;
    auto one = [](unsigned char x) { return static_cast<std::int32_t>(0x01000000u | x); };
    auto two = [](unsigned char x, unsigned char y) { return static_cast<std::int32_t>(0x02000000u | x | (y << 8)); };
    std::int32_t delim = b[2] == 0 ? one(b[1]) : two(b[1], b[2]);
    if (len == 3) {
        if (m.memberOrigin[1] == 0x80 && b[1] == 1 && b[2] == 10)
            delim = one(10);
        else if (m.memberRecFormat == 216) {
            // asn1_blk: the byte is the format's own parameter, the pad
            // character of its blocks, unless the request names one.
            m.memberPadChar = b[1];
            m.memberPadGiven = 1;
            return;
        }
    }
    m.memberRecDelim = delim;
}

// Systems that record file information with their members.
bool records_file_info(const std::uint8_t origin[2])
{
    // Origin byte 0 values 17 to 31, 12 and 15 qualify with any second byte; 13 needs a second
    // byte above 2, and other values above 1 need one above 1. So {5, 2} and {13, 3} pass, while
    // {5, 1} and {13, 2} do not.
    int h = origin[0], o = origin[1];
    return (h == 0 && o == 0xE0) || (h >= 17 && h <= 31) || h == 12 || h == 15 || (h == 1 && o == 6) ||
           (h == 13 && o > 2) || (h > 1 && h != 13 && o > 1);
}

// Closes the archive file; returns the close's code. runOk: the run has no
// error so far (the progress report then calls the archive complete).
std::int32_t close_archive_step(RunContext* ctx, bool statistics, bool runOk)
{
    const RunSettings& s = ctx->settings;
    if (!ctx->archive.archiveOpen)
        return 0;
    if (statistics && (s.show == 1 || s.show == 3))
        show_archive_close(ctx);
    ArchiveCloseCounts counts{};
    std::int32_t r = archive_close(&ctx->archive.archive, &counts);
    ctx->counts.archiveRecords = counts.archiveRecords > 0 ? static_cast<std::uint64_t>(counts.archiveRecords) : 0;
    ctx->counts.archiveBytes = pair_value(counts.archiveBytes);
    progress_archive_end(ctx->counts.archiveBytes, statistics && r == 0 && runOk);
    if (statistics && (s.show == 1 || s.show == 3)) {
        show_archive_statistics(ctx);
        if (s.show == 1)
            log_text("%s\n", report_separator(kInfoSeparator));
    }
    ctx->archive.archiveOpen = 0;
    return r;
}

void report_archive_error(RunContext* ctx, std::int32_t c)
{
    if (ctx->settings.show != 0) {
        log_text("%s\n", report_separator(kInfoSeparator));
        const LName& name = ctx->archive.archiveName;
        msg_info(Msg::ReportFile, name.empty() ? "STDIN$" : name.c_str());
        msg_error_code(static_cast<std::uint32_t>(c));
    }
}

// A comment given with the request is shown before the archive's user data
// replaces it.
void show_given_comment(const ArchiveState& a)
{
    if (a.commentLen > 0) {
        log_dump(a.commentText, a.commentLen < kCommentShown ? a.commentLen : kCommentShown);
        log_text("%s\n", report_separator(kInfoSeparator));
    }
}

// Opens the archive file named archive.archiveName and reads its user data;
// with a key-management exit the exit gives the key.
std::int32_t open_archive_step(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    ArchiveState& a = ctx->archive;
    if (a.archiveOpen)
        return 0;
    a.archiveInfoShown = 0;
    ctx->output.openMode = s.optAppend == 1 ? 9 : 1;
    ctx->member.memberInfoLen = 0;
    ctx->member.memberNumber = 0;
    ctx->counts.lastTotalRecords = 0;
    ctx->counts.lastTotalBytes = 0;

    long long size = a.archiveName.empty() ? -1 : platform::file_size(a.archiveName.c_str());
    progress_archive_start(a.archiveName.c_str(), size > 0 ? static_cast<std::uint64_t>(size) : 0);
    std::int32_t r = archive_begin(&a.archive, 0, a.archiveName.c_str(), s.show);
    if (r != 0 && r != Flow::EndOfData)
        return r;
    archive_set_threads(a.archive, s.threads);
    ArchiveFileAttributes attr{s.organization, s.recFormat, s.recSize, s.recDelim,
                               s.blockSize,    s.closeDisp, s.userIo == 1 ? 7 : s.device};
    char name[kNameRoom + 2] = {};
    std::int32_t nameLength = kNameRoom;
    r = archive_open_file(a.archive, &attr, name, &nameLength);
    if (r == 0 || r == Flow::EndOfData) {
        ArchiveOpenInfo info{0, a.zoltCode, s.blockSize, a.compMethod | a.cryptMode, 0};
        r = archive_open(a.archive, &info);
        if (r == 0) {
            a.cryptMode = info.method & 0xF0;
            a.compMethod = info.method & 0x0F;
            a.zoltCode = info.charset;
            ctx->member.elementType = info.elementType;
        }
    }
    if (r != 0 && r != Flow::EndOfData) {
        ArchiveCloseCounts ignored{};
        archive_close(&a.archive, &ignored);
        report_archive_error(ctx, r);
        return r;
    }
    a.archiveOpen = 1;

    std::int32_t userLength = RunContext::kWorkBufSize;
    if (archive_get_user_data(a.archive, &userLength, ctx->workBuf) != 0)
        userLength = 0;
    KeyExitState& exit = ctx->keyExit;
    if (exit.kmProc) {
        const unsigned char* data = ctx->workBuf;
        std::int32_t length = userLength;
        show_given_comment(a);
        if (a.commentLen > 0 && userLength > 0) {
            data = reinterpret_cast<const unsigned char*>(a.commentText);
            length = a.commentLen;
        }
        if (km_call(exit, kKmRead, data, length) != 0)
            return code(Msg::KeyExitFailed);
    } else if (userLength > 0) {
        show_given_comment(a);
        heap_free_clear(a.userData);
        a.userData = static_cast<char*>(heap_alloc(static_cast<std::size_t>(userLength) + 1));
        a.commentText = a.userData;
        a.commentLen = 0;
        if (!a.userData)
            return zc::kNoMemory;
        std::memcpy(a.userData, ctx->workBuf, static_cast<std::size_t>(userLength));
        a.commentLen = userLength;
    }
    if (a.cryptMode != 0 && s.show >= 1 && s.show <= 3) {
        static const NameEntry kCrypt[] = {{0, "none"}, {16, "zolt"}, {32, "aes"}, {-1, nullptr}};
        msg_info(Echo::CryptMode, lookup_name(kCrypt, a.cryptMode));
    }
    // With an exit the key it gave stands for the password.
    const std::int32_t passwordLen = exit.kmProc ? exit.keyLen : s.passwordLen;
    const unsigned char* password = exit.kmProc ? exit.key : s.password;
    if (passwordLen > 0)
        return archive_set_password(a.archive, passwordLen, password);
    return 0;
}

// Reads the next member's header and attributes. With show=attributes every
// member is listed and passed over here.
std::int32_t next_member_step(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    MemberState& m = ctx->member;
    ArchiveHandle* archive = ctx->archive.archive;
    for (;;) {
        ++m.memberNumber;
        std::int32_t r = 0;
        if (m.elementType == 1 || s.show == 1 || s.show == 2) {
            char name[kMemberNameRoom + 1] = {};
            std::int32_t nameLength = kMemberNameRoom;
            MemberHeaderInfo h{m.memberOrganization, m.memberRecFormat, m.memberRecSize,
                               m.memberRecDelim,     m.memberBlockSize, {0, 0}};
            r = archive_get_header(archive, &nameLength, name, &h);
            if (r == 0) {
                m.memberName.set(std::string_view(name, static_cast<std::size_t>(nameLength)));
                progress_member(m.memberName.c_str());
                m.memberOrganization = h.organization;
                m.memberRecFormat = h.recFormat;
                m.memberRecSize = h.recSize;
                m.memberRecDelim = h.recDelim;
                m.memberPadGiven = 0;
                m.memberBlockSize = h.blockSize;
                m.memberOrigin[0] = h.origin[0];
                m.memberOrigin[1] = h.origin[1];
                if (records_file_info(h.origin)) {
                    std::int32_t length = 0;
                    std::int32_t a = archive_get_attributes(archive, &length, m.memberInfo, kMemberInfoRoom);
                    if (a == 0) {
                        m.memberInfoLen = length;
                        m.memberRecDelim = 0;
                        apply_member_info(ctx);
                    } else if (a != Flow::PassedOver) {
                        r = a;
                    }
                }
            }
        }
        if (s.show == 2 && (r == 0 || r == Flow::EndOfData)) {
            r = archive_next_element(archive, &m.elementType, &ctx->archive.compMethod);
            if (r == 0) {
                show_member(ctx);
                if (m.elementType == 0)
                    r = archive_position(archive, kSkipMember);
                if (r == 0)
                    continue;
            }
            if (r == Flow::PasswordQuestion)
                r = code(Msg::WrongPassword);
        }
        return r;
    }
}

void record_final(RunContext* ctx, std::int32_t c)
{
    if (ctx->finalCode == 0)
        ctx->finalCode = c;
}

const char* output_name(const RunContext* ctx) { return ctx->output.outTarget[0] ? ctx->output.outTarget : "STDOUT$"; }

// An output that concerns its own member (or archive) only: a symbolic link
// in the way of a name from an archive, a name longer than the file system
// allows, or an existing file under noreplace. It is reported, the run goes
// on with the next member and ends with the code recorded here. False for
// every other failure.
bool refuse_output(RunContext* ctx, std::int32_t e)
{
    const bool fromArchive = ctx->output.outBaseLength > 0;
    const char* member = ctx->member.memberName.c_str();
    if (fromArchive && (e == zc::system_error(ELOOP) || e == zc::system_error(EXDEV))) {
        msg_report(kMsgWarn, Msg::SymlinkInPath, output_name(ctx));
        record_final(ctx, output_flagged(code(Msg::SymlinkRefused)));
    } else if (e == zc::system_error(ENAMETOOLONG) && (fromArchive || ctx->output.outTarget[0] == 0)) {
        msg_report(kMsgError, Msg::NameTooLong, member);
        record_final(ctx, output_flagged(e));
        return true;
    } else if (ctx->settings.noReplace == 1 && e == zc::system_error(EEXIST)) {
        msg_report(kMsgWarn, Msg::OutputExists, output_name(ctx));
        record_final(ctx, code(Msg::OutputsKept));
    } else {
        return false;
    }
    if (fromArchive)
        msg_info(Msg::ReportMember, member);
    return true;
}

// An output that could not be opened: refused for its own member, or the
// run's error (named in the log).
OpenResult output_failure(RunContext* ctx, std::int32_t e)
{
    if (refuse_output(ctx, e))
        return {OutputOpen::Skipped, 0};
    msg_info(Echo::ZoltOut, output_name(ctx));
    msg_error_code(static_cast<std::uint32_t>(e));
    return {OutputOpen::Failed, output_flagged(e)};
}

OpenResult open_output_step(RunContext* ctx)
{
    OutputState& o = ctx->output;
    if (o.outputOpen)
        return {OutputOpen::Opened, 0};
    if (o.outUserIo == 1)
        o.outDevice = 7;
    if (ctx->settings.streamFormat > 1)
        o.outRecFormat = ctx->settings.streamFormat;
    if (std::int32_t e = output_open(ctx, o.openMode); e != 0)
        return output_failure(ctx, e);
    o.outputOpen = 1;
    return {OutputOpen::Opened, 0};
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
    if (archive_take_skipped(ctx->archive.archive, &n) != 0 || n.count == 0)
        return;
    msg_report(kMsgWarn, Msg::UnknownElements, ctx->member.memberName.c_str(), static_cast<unsigned>(n.count),
               static_cast<unsigned>(n.type), static_cast<unsigned long long>(n.record),
               static_cast<unsigned long long>(n.offset));
}

// Copies the member's records into the output; returns NextMember,
// EndOfData or an error. Writer warnings are kept in warnCode.
std::int32_t copy_member_step(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    ArchiveState& a = ctx->archive;
    std::int32_t r;
    for (;;) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        r = archive_get_record(a.archive, &length, &record);
        if (a.compMethod == 0)
            archive_query_method(a.archive, &a.compMethod);
        if (r == Flow::PasswordQuestion) {
            r = code(Msg::WrongPassword);
            break;
        }
        if (r == Flow::SkipRecord)
            continue;
        if (r != 0)
            break;
        std::span<std::uint8_t> bytes(record, static_cast<std::size_t>(length));
        const std::int32_t format = ctx->output.outRecFormat;
        if (s.optSuppress == 1 && is_text_format(format))
            length = static_cast<std::int32_t>(trimmed_length(bytes, static_cast<std::uint8_t>(s.trimChar)));
        // The DTAUS forms convert with their own tables, field by field:
        // packed numbers must reach them untranslated.
        if (s.translate != 0 && !recfmt::is_dtaus(recfmt::normalise_write_format(format)))
            translate_record(bytes.first(static_cast<std::size_t>(length)), s.codeTable);
        std::int32_t w = output_write(ctx, record, length);
        if (w == Msg::RecordPadded || (w == Msg::RecordCutToSize && s.optCut == 1)) {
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
    report_skipped_elements(ctx);
    ArchiveTotals totals{};
    keep_first(r, archive_end_member(a.archive, &totals));
    RunCounters& c = ctx->counts;
    const std::uint64_t records = totals.records > 0 ? static_cast<std::uint64_t>(totals.records) : 0;
    const std::uint64_t bytesNow = pair_value(totals.bytes);
    c.outRecords += difference(records, c.lastTotalRecords);
    c.outBytes += difference(bytesNow, c.lastTotalBytes);
    c.lastTotalRecords = records;
    c.lastTotalBytes = bytesNow;
    return r;
}

// Whether a file stands under the output's name (after an abandoned output:
// the earlier file it left alone).
bool output_name_taken(const RunContext* ctx)
{
    struct stat st {};
    return ctx->output.outTarget[0] != 0 && ::lstat(ctx->output.outTarget, &st) == 0;
}

// Closes the output; returns the close's error, flagged as the output's.
// keep: it is complete and takes its name; otherwise it is abandoned (a
// temporary file removed, an appended file cut back) and an earlier file of
// its name stays as it was. A noreplace output whose name was taken
// meanwhile is refused like one found at the open.
std::int32_t close_output_step(RunContext* ctx, bool keep)
{
    const std::int32_t show = ctx->settings.show;
    if (!ctx->output.outputOpen)
        return 0;
    if (show == 1 || show == 3)
        show_output_attributes(ctx);
    const bool direct = output_is_direct(ctx);
    std::int32_t e = output_close(ctx, keep);
    if (e != 0 && refuse_output(ctx, e))
        e = 0;
    else if ((e != 0 || !keep) && !direct)
        output_name_taken(ctx) ? msg_report(kMsgWarn, Msg::OutputDropped, output_name(ctx))
                               : msg_report(kMsgWarn, Msg::OutputNotWritten, output_name(ctx));
    if (show == 1 || show == 3)
        show_output_statistics(ctx);
    ctx->counts.outRecords = 0;
    ctx->counts.outBytes = 0;
    ctx->output.outputOpen = 0;
    return e != 0 ? output_flagged(e) : 0;
}

void report_warning(RunContext* ctx)
{
    if (ctx->warnCode != 0) {
        msg_report_bare(kMsgWarn, ctx->warnCode);
        ctx->warnCode = 0;
    }
}

// Selection mode of an output name: 0 plain, 1 rename into one file,
// -1 "[*]", -2 "[]", -3 other selectors; BadMemberSelector when brackets
// do not balance.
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
            return code(Msg::BadMemberSelector);
        *mode = -3;
    }
    return 0;
}

// A selector that selects nothing ends the archive; returns the close's code.
std::int32_t selector_error(RunContext* ctx)
{
    record_final(ctx, code(Msg::BadMemberSelector));
    msg_info(Msg::ReportArchive, ctx->archive.archiveName.c_str());
    msg_info_bare(code(Msg::BadMemberSelector));
    return close_archive_step(ctx, false, true);
}

// All members of the archive into one output file (modes 0 and 1).
PassResult single_output(RunContext* ctx, MatchState& st)
{
    const RunSettings& s = ctx->settings;
    set_effective_output(ctx, false);
    ctx->member.memberInfoLen = 0;
    std::string archiveFile(ctx->archive.archiveName.view());
    if (name_output(ctx, archiveFile.c_str(), ctx->output.curOutName.c_str(), &st.mode, false) != 0)
        return {0, selector_error(ctx)};
    if (same_file_check(ctx->output.outTarget, archiveFile.c_str()) == Msg::SameFile) {
        record_final(ctx, code(Msg::SameFile));
        msg_info(Msg::ReportFile, archiveFile.c_str());
        msg_report_bare(kMsgError, code(Msg::SameFile));
        return {0, close_archive_step(ctx, false, true)};
    }
    ctx->output.memberInfoPending = 1;
    const OpenResult opened = open_output_step(ctx);
    if (opened.state == OutputOpen::Skipped)
        return {0, close_archive_step(ctx, false, true)};  // noreplace: the archive is passed over
    // An output that cannot be opened ends the archive with its code.
    std::int32_t rc = opened.rc;
    std::int32_t last = rc != 0 ? rc : code(Flow::NextMember);
    while (last == Flow::NextMember && rc == 0) {
        rc = copy_member_step(ctx);
        last = rc;
        if (ctx->output.memberInfoPending && s.show == 1) {
            show_member(ctx);
            ctx->output.memberInfoPending = 0;
        }
        ++ctx->counts.membersWritten;
        report_warning(ctx);
        if (last == Flow::NextMember) {
            rc = next_member_step(ctx);
            if (rc == Flow::PassedOver)
                rc = 0;
            if (rc != 0)
                last = rc;  // a failed header read ends the archive with its code
            ctx->output.memberInfoPending = 1;
        }
    }
    // The one output holds the whole archive or nothing of this run.
    return {last, close_output_step(ctx, last == Flow::EndOfData)};
}

// Passes over the current member: 0 at the next member's header, EndOfData
// at the end of the archive, else the error.
std::int32_t skip_member(RunContext* ctx, MatchState& st)
{
    std::int32_t rc = archive_position(ctx->archive.archive, kSkipMember);
    if (rc == 0) {
        rc = next_member_step(ctx);
        if (rc == Flow::PassedOver) {
            st.passedOver = true;
            rc = 0;
        }
    }
    return rc;
}

bool member_complete(std::int32_t copyResult)
{
    return copyResult == Flow::NextMember || copyResult == Flow::EndOfData;
}

// One output file per selected member (negative modes).
PassResult file_per_member(RunContext* ctx, MatchState& st)
{
    std::int32_t rc = 0;
    std::int32_t last = code(Flow::NextMember);
    while (last == Flow::NextMember && rc == 0) {
        std::int32_t named = code(Msg::BadMemberSelector);
        while (rc == 0) {
            std::string member(ctx->member.memberName.view());
            named = name_output(ctx, member.c_str(), ctx->output.curOutName.c_str(), &st.mode, true);
            if (named != Msg::BadMemberSelector)
                break;
            rc = skip_member(ctx, st);
        }
        if (rc == 0)
            set_effective_output(ctx, true);
        else if (rc == Flow::EndOfData)
            break;
        else
            rc = kArchiveEndedBeforeMember;
        if (rc != 0)
            break;
        ++ctx->counts.membersWritten;
        const OpenResult opened = named == 0 ? open_output_step(ctx) : output_failure(ctx, named);
        if (opened.state == OutputOpen::Skipped) {
            rc = skip_member(ctx, st);
            continue;
        }
        rc = opened.rc;
        if (opened.state == OutputOpen::Opened) {
            last = copy_member_step(ctx);
            if (ctx->settings.show == 1)
                show_member(ctx);
            report_warning(ctx);
        }
        keep_first(rc, close_output_step(ctx, member_complete(last)));
        if (last == Flow::NextMember && rc == 0) {
            const std::int32_t next = next_member_step(ctx);
            if (next == Flow::PassedOver && st.mode < 0)
                st.passedOver = true;
            else if (next != 0 && next != Flow::PassedOver)
                last = next;  // keep a failed header read instead of losing it
        }
    }
    return {last, rc};
}

// One archive file matched by the current archive name.
std::int32_t process_archive(RunContext* ctx, MatchState& st)
{
    std::int32_t rc = open_archive_step(ctx);
    st.passedOver = false;
    ctx->member.memberNumber = 0;
    if (rc == 0)
        rc = next_member_step(ctx);
    if (rc == Flow::PassedOver) {
        st.passedOver = true;
        rc = 0;
    }
    if (rc != 0)
        return rc;

    std::string c(ctx->output.curOutName.view());
    if (selection_mode(c, &st.mode) != 0)
        return selector_error(ctx);
    if (st.mode == 0 && ctx->outNamesLeft >= 0)
        ctx->output.outPattern = ctx->output.curOutName;
    const PassResult pass = st.mode >= 0 ? single_output(ctx, st) : file_per_member(ctx, st);
    rc = pass.rc;
    const std::int32_t last = pass.last;
    if (!ctx->archive.archiveOpen)
        return rc;  // closed after a selector or same-file error
    if (last != Flow::NextMember && last != Flow::EndOfData && last != 0) {
        rc = last;
        if (last == Msg::MemberNumber || last == Msg::TrailerCounts) {
            std::int32_t seen = 0;
            archive_get_value(ctx->archive.archive, last, &seen);
            ctx->counts.memberHeadersSeen = seen;
        }
    }
    if (rc == Flow::EndOfData)
        rc = 0;
    if (rc == 0 || last == Flow::EndOfData)
        keep_first(rc, close_archive_step(ctx, true, rc == 0));
    return rc;
}

// An empty archive name, "-", or one that begins with a blank, reads the
// standard input: it passes the match loop once, without a file search.
bool names_standard_input(const LName& pattern)
{
    return pattern.empty() || pattern.view() == "-" || pattern.c_str()[0] == ' ';
}

std::int32_t next_archive_name(RunContext* ctx, const MatchState& st)
{
    ArchiveState& a = ctx->archive;
    if (!names_standard_input(a.curArchivePattern))
        return wildcard_next(ctx, a.curArchivePattern, &a.archiveName);
    if (st.matchedAny)
        return code(Flow::EndOfData);
    // "-" goes on as the empty name, which the file layer opens as the
    // standard input and the reports show as STDIN$.
    a.archiveName = a.curArchivePattern.view() == "-" ? LName{} : a.curArchivePattern;
    return 0;
}

// Every archive file the current archive name matches.
std::int32_t match_loop(RunContext* ctx, MatchState& st)
{
    const RunSettings& s = ctx->settings;
    std::int32_t rc = 0;
    while (rc == 0) {
        std::int32_t r = next_archive_name(ctx, st);
        if (r != 0) {
            if (r == Flow::EndOfData && !st.matchedAny && s.userIo != 1) {
                r = code(Msg::NoArchiveFound);
            } else if (r != Flow::EndOfData && s.show != 0) {
                msg_info(Msg::ReportFile, ctx->archive.curArchivePattern.c_str());
                msg_error_code(static_cast<std::uint32_t>(r));
            }
            return r;
        }
        st.matchedAny = true;
        rc = process_archive(ctx, st);
        if (st.passedOver && st.mode < 0) {
            msg_report_bare(kMsgWarn, code(Msg::MembersPassedOver));
            st.passedOver = false;
        }
    }
    return rc;
}

}  // namespace

void start_run_state(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    ArchiveState& a = ctx->archive;
    a.archiveName = s.archiveName;
    a.compMethod = s.compMethod;
    a.cryptMode = s.cryptMode;
    a.zoltCode = s.zoltCode;
    a.commentText = s.commentText;
    a.commentLen = s.commentLen;
    MemberState& m = ctx->member;
    m.memberOrganization = s.inOrganization;
    m.memberRecFormat = s.inRecFormat;
    m.memberRecSize = s.inRecSize;
    m.memberBlockSize = s.inBlockSize;
    m.memberCloseDisp = s.inCloseDisp;
    m.memberRecDelim = s.inRecDelim;
    OutputState& o = ctx->output;
    o.outPattern = s.outPattern;
    o.outOrganization = s.outOrganization;
    o.outRecFormat = s.outRecFormat;
    o.outRecSize = s.outRecSize;
    o.outBlockSize = s.outBlockSize;
    o.outRecDelim = s.outRecDelim;
    o.outCloseDisp = s.outCloseDisp;
    o.outDevice = s.outDevice;
    o.outUserIo = s.outUserIo;
    o.padChar = s.padChar;
    o.padCharGiven = s.padCharGiven;
}

std::int32_t decompress_run(RunContext* ctx)
{
    const RunSettings& s = ctx->settings;
    if (s.show >= 1 && s.show <= 3)
        show_decompress_parameters(ctx);
    start_run_state(ctx);

    // One name serves as a one-entry list of its own.
    LName oneOut = s.outPattern, oneIn = s.archiveName;
    ctx->outNamesLeft = s.outNameCount == 0 ? 1 : s.outNameCount;
    ctx->inNamesLeft = s.inNameCount == 0 ? 1 : s.inNameCount;
    NameCursor outs{ctx->outNamesLeft == 1 || !s.outNameList ? oneOut.raw
                                                             : reinterpret_cast<const unsigned char*>(s.outNameList)};
    NameCursor ins{ctx->inNamesLeft == 1 || !s.inNameList ? oneIn.raw
                                                          : reinterpret_cast<const unsigned char*>(s.inNameList)};

    std::int32_t rc = 0;
    MatchState st;
    while (ctx->inNamesLeft > 0 && rc == 0) {
        --ctx->inNamesLeft;
        ins.take(ctx->archive.curArchivePattern);
        end_wildcard_search(ctx);
        if (--ctx->outNamesLeft >= 0) {
            rc = close_output_step(ctx, true);
            if (rc != 0)
                break;
            outs.take(ctx->output.curOutName);
        }
        ctx->counts.membersWritten = 0;
        st.matchedAny = false;
        st.mode = 0;
        rc = match_loop(ctx, st);
        if (st.mode == -3 && ctx->counts.membersWritten == 0 && s.show != 2) {
            record_final(ctx, code(Msg::NoMemberSelected));
            msg_report_bare(kMsgError, code(Msg::NoMemberSelected));
        }
        if (rc == Flow::EndOfData)
            rc = 0;
    }
    keep_first(rc, close_archive_step(ctx, true, rc == 0));
    keep_first(rc, close_output_step(ctx, rc == 0));
    if (rc == 0) {
        if (ctx->finalCode != 0)
            rc = ctx->finalCode;
        else if (ctx->outNamesLeft > 0)
            rc = code(Msg::OutputNamesLeft);
    }
    return rc;
}
