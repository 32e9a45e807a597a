/*
 * Writes the report of a compression run to the log, each function first checking whether the show
 * level asks for its part. The run's parameters come first, then for each input its member block
 * before packing and its counts after it, and last the totals of the archive. The functions keep
 * no state between calls, so the order of the report is the order in which the run calls them.
 */
#include "compress/compress_report.h"

#include "driver/report.h"
#include "files/record_formats.h"
#include "messages/log.h"
#include "params/run_settings.h"

namespace {

constexpr int kSeparatorMinus = 9;
constexpr int kSeparatorPlus = 10;
constexpr int kSeparatorEquals = 11;
constexpr int kMemberTitle = 8;

// Level 1 shows everything, 2 leaves out the statistics and 3 the member blocks; any other value
// silences the whole report.
bool shows_parameters(std::int32_t show) { return show >= 1 && show <= 3; }
bool shows_members(std::int32_t show) { return show == 1 || show == 2; }
bool shows_statistics(std::int32_t show) { return show == 1 || show == 3; }

// Reads the first character, so name may be empty but not null.
const char* or_standard(const char* name, const char* standard) { return name[0] != 0 ? name : standard; }

// Splits a 64-bit count into two signed 32-bit halves for format_ratio(), as high * 2000000000 +
// low: 5000000000 becomes 2 and 1000000000. The low half always fits; the high half does for
// counts below 2^31 * 2000000000.
std::int32_t pair_high(std::uint64_t v) { return static_cast<std::int32_t>(v / 2000000000u); }
std::int32_t pair_low(std::uint64_t v) { return static_cast<std::int32_t>(v % 2000000000u); }

}  // namespace

void show_compress_parameters(const RunSettings& s, const CompressSummary& c)
{
    if (!shows_parameters(s.show))
        return;
    msg_info(Echo::Direction, lookup_name(kDirectionNames, 1));
    msg_info(Echo::ZoltFile, or_standard(c.archiveName, "STDOUT$"));
    msg_info(Echo::Mode, lookup_name(kMethodNames, c.method));
    msg_info(Echo::ZoltCode, lookup_name(kCharacterSetNames, c.charset));
    if (c.cryptMode != 0)
        msg_info(Echo::CryptMode, lookup_name(kEncryptionNames, c.cryptMode));
    if (c.adding)
        msg_info(Echo::Options, "add");
    if (s.optNoPath == 1)
        msg_info(Echo::Options, "nopath");
    if (s.cmpInDelete == 1)
        msg_info(Echo::InDelete, "yes");
    msg_info(Echo::Show, lookup_name(kShowNames, s.show));
    msg_info(Echo::Translate, lookup_name(kTranslateNames, s.translate));
    if (!s.codeTableName.empty())
        msg_info(Echo::CodeTable, s.codeTableName.c_str());
    log_text("%s\n", report_separator(kSeparatorEquals));
}

void show_input(const RunSettings& s, std::int32_t memberNumber, const std::string& memberName,
                const std::string& path, std::int32_t deliveredFormat, const PlainAttributes& opened)
{
    if (!shows_members(s.show))
        return;
    log_text("%s\n", report_text(kMemberTitle, memberNumber));
    msg_info(Msg::ReportMember, memberName.c_str());
    msg_info(Echo::ZoltIn, or_standard(path.c_str(), "STDIN$"));
    msg_info(Echo::InOrganization, lookup_name(kOrganizationNames, 0));
    const char* format = recfmt::record_format_name(deliveredFormat);
    // An unknown format has a null name, which must not reach the message as a string.
    msg_info(Echo::InRecFormat, format != nullptr ? format : "***unknown***");
    // Record and block size are logged only when above zero, so an attribute that was not set
    // leaves no line.
    if (opened.recSize > 0)
        msg_info(Echo::InRecSize, opened.recSize);
    // Only these two formats get a delimiter line; for the others the field is not shown, whatever
    // it holds.
    if (deliveredFormat == recfmt::kText || deliveredFormat == recfmt::kAsn1Stream)
        msg_delim(Echo::InRecDelim, static_cast<std::uint32_t>(opened.delimiter));
    if (opened.blockSize > 0)
        msg_info(Echo::InBlockSize, opened.blockSize);
}

void show_input_statistics(const RunSettings& s, std::uint64_t records, std::uint64_t bytes)
{
    if (!shows_statistics(s.show))
        return;
    msg_info(Msg::ReportRecordsRead, format_count64(records));
    msg_info(Msg::ReportBytesRead, format_count64(bytes));
    // Closes the member's block, so it is left out at level 3, where no member titles are printed.
    if (s.show == 1)
        log_text("%s\n", report_separator(kSeparatorMinus));
}

void show_archive_written(const RunSettings& s, const char* archiveName, std::uint64_t archiveRecords,
                          std::uint64_t archiveBytes, std::uint64_t originalBytes)
{
    if (!shows_statistics(s.show))
        return;
    log_text("%s\n", report_separator(kSeparatorPlus));
    msg_info(Echo::ZoltFile, or_standard(archiveName, "STDOUT$"));
    msg_info(Msg::ReportArchiveRecordsWritten, format_count64(archiveRecords));
    msg_info(Msg::ReportArchiveBytesWritten, format_count64(archiveBytes));
    // The archive's count goes in first and the original's second, each as its high and low half;
    // the order decides which way round the ratio is taken.
    msg_info(Msg::ReportRatio, format_ratio(pair_high(archiveBytes), pair_low(archiveBytes), pair_high(originalBytes),
                                            pair_low(originalBytes)));
}
