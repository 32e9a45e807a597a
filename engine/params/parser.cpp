// parse_parameters: the item loop over the caller's string and the parameter
// files, carrying each level into the settings, the merge with the
// definitions record and the final checks.
#include "params/parser.h"

#include <cctype>
#include <cstring>

#include "driver/report.h"
#include "files/code_tables.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/keyword_tables.h"
#include "params/names.h"
#include "params/parse_steps.h"
#include "params/parser_state.h"
#include "params/secret_mask.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

using DR = DefinitionsRecord;

constexpr std::size_t kRestShown = 200;

// Numeric fields of the record and the settings field each feeds.
struct NumericLink {
    std::int32_t DR::*record;
    std::int32_t RunSettings::*context;
};
constexpr NumericLink kNumeric[] = {
    {&DR::blkMode, &RunSettings::blkMode}, {&DR::cryptMode, &RunSettings::cryptMode}, {&DR::zoltCode, &RunSettings::zoltCode},
    {&DR::header, &RunSettings::header}, {&DR::fileInfo, &RunSettings::fileInfo}, {&DR::maxBuffer, &RunSettings::maxBuffer},
    {&DR::compMethod, &RunSettings::compMethod}, {&DR::direction, &RunSettings::direction}, {&DR::maxRecords, &RunSettings::maxRecords},
    {&DR::secureInfo, &RunSettings::secureInfo}, {&DR::show, &RunSettings::show}, {&DR::streamFormat, &RunSettings::streamFormat},
    {&DR::translate, &RunSettings::translate}, {&DR::blockSize, &RunSettings::blockSize}, {&DR::closeDisp, &RunSettings::closeDisp},
    {&DR::inDelete, &RunSettings::inDelete}, {&DR::device, &RunSettings::device}, {&DR::organization, &RunSettings::organization},
    {&DR::recFormat, &RunSettings::recFormat}, {&DR::recSize, &RunSettings::recSize}, {&DR::userIo, &RunSettings::userIo},
    {&DR::inBlockSize, &RunSettings::inBlockSize}, {&DR::inCloseDisp, &RunSettings::inCloseDisp},
    {&DR::cmpInDelete, &RunSettings::cmpInDelete}, {&DR::inDevice, &RunSettings::inDevice},
    {&DR::inOrganization, &RunSettings::inOrganization}, {&DR::inRecFormat, &RunSettings::inRecFormat},
    {&DR::inRecSize, &RunSettings::inRecSize}, {&DR::inUserIo, &RunSettings::cmpUserIo},
    {&DR::outBlockSize, &RunSettings::outBlockSize}, {&DR::outCloseDisp, &RunSettings::outCloseDisp},
    {&DR::outDevice, &RunSettings::outDevice}, {&DR::outOrganization, &RunSettings::outOrganization},
    {&DR::outRecFormat, &RunSettings::outRecFormat}, {&DR::outRecSize, &RunSettings::outRecSize},
    {&DR::outUserIo, &RunSettings::outUserIo},
};
constexpr NumericLink kDelimiters[] = {
    {&DR::recDelim, &RunSettings::recDelim}, {&DR::inRecDelim, &RunSettings::inRecDelim}, {&DR::outRecDelim, &RunSettings::outRecDelim},
};
struct SwitchLink {
    std::uint8_t DR::*record;
    std::uint8_t RunSettings::*context;
};
constexpr SwitchLink kSwitches[] = {
    {&DR::optCut, &RunSettings::optCut}, {&DR::optSuppress, &RunSettings::optSuppress}, {&DR::optNoPath, &RunSettings::optNoPath},
    {&DR::optAppend, &RunSettings::optAppend}, {&DR::optAdd, &RunSettings::optAdd},
};

// Must stay in ascending order, because buffer_size_index takes the first entry that is large
// enough. The length 32 is repeated in that function's loop and in its fallback index 31.
constexpr std::int32_t kBufferSizes[32] = {
    2048, 4096, 6144, 8192, 10240, 12288, 14336, 16384, 32768, 49152, 65536,
    81920, 98304, 114688, 131072, 147456, 180224, 229376, 262144, 294912, 327680, 360448,
    393216, 425984, 524288, 655360, 786432, 917504, 1048576, 1572864, 2097152, 2621440,
};

bool is_unset(std::int32_t v) { return v == zc::kUnset; }
// The basis of precedence: a value once set is never replaced here, so whichever source is applied
// first wins.
void fill(std::int32_t& field, std::int32_t value)
{
    if (is_unset(field)) field = value;
}
// Record names carry their length in the first byte and the text behind it. The view points into
// the record and must not be used after the record is freed or overwritten.
std::string_view record_name(const unsigned char* field)
{
    return {reinterpret_cast<const char*>(field + 1), field[0]};
}
void fill_name(LName& name, const unsigned char* field)
{
    if (name.empty() && field[0] != 0) name.set(record_name(field));
}
// An exit name is stored both length-prefixed and NUL-terminated. These two extra bytes are why at
// most room - 2 characters are copied: with room 10, a 12-character name is cut to 8, and the NUL
// lands at index 9. A name already present is kept.
void fill_exit(unsigned char* exit, std::size_t room, const unsigned char* field)
{
    if (exit[0] != 0 || field[0] == 0) return;
    const std::size_t n = field[0] < room - 2 ? field[0] : room - 2;
    exit[0] = static_cast<unsigned char>(n);
    std::memcpy(exit + 1, field + 1, n);
    exit[1 + n] = 0;
}

// The settings in their unset state.
void reset_settings(ParserState* ps)
{
    for (const NumericLink& link : kNumeric) ps->settings.*link.context = zc::kUnset;
    for (const NumericLink& link : kDelimiters) ps->settings.*link.context = 0;
    for (const SwitchLink& link : kSwitches) ps->settings.*link.context = zc::kUnsetSwitch;
    for (LName* name : {&ps->settings.codeTableName, &ps->settings.outPath, &ps->settings.logFileName, &ps->settings.archiveName, &ps->settings.outPattern,
                        &ps->settings.cmpInName, &ps->settings.kmLibParm})
        name->clear();
    for (unsigned char* exit : {ps->settings.exitD10, ps->settings.exitD20, ps->settings.exitK10, ps->settings.exitK20}) exit[0] = exit[1] = 0;
    ps->settings.kmExitName[0] = 0;
    ps->settings.inNameCount = ps->settings.outNameCount = ps->settings.cmpInNameCount = 0;
    ps->settings.trimChar = -1;
    ps->settings.padChar = 255;
    ps->settings.padCharGiven = 0;
    ps->settings.passwordLen = 0;
    secure_wipe(ps->settings.password, sizeof ps->settings.password);
    ps->settings.codeTable = nullptr;
    ps->settings.command = ' ';
    ps->settings.archiveOpenMode = zc::kUnset;
}

void free_level_lists(ParserState* ps)
{
    heap_free_clear(ps->levelInList);
    heap_free_clear(ps->levelOutList);
    heap_free_clear(ps->levelCmpList);
    heap_free_clear(ps->nameList);
    ps->levelInCount = ps->levelOutCount = ps->levelCmpCount = 0;
}

// After a failed parse nothing of the name lists is kept.
void release_settings_lists(ParserState* ps)
{
    heap_free_clear(ps->settings.inNameList);
    heap_free_clear(ps->settings.outNameList);
    heap_free_clear(ps->settings.cmpInNameList);
    ps->settings.inNameCount = ps->settings.outNameCount = ps->settings.cmpInNameCount = 0;
}

void release_parse_state(ParserState* ps)
{
    free_level_lists(ps);
    close_parameter_file(ps);
    if (ps->parFileText != nullptr) {
        secure_wipe(ps->parFileText, kParamTextSize + 1);
        heap_free_clear(ps->parFileText);
    }
    heap_free_clear(ps->parFilesRead);
    ps->parFilesReadCount = ps->parFilesReadBytes = 0;
    if (ps->scratch != nullptr) {
        secure_wipe(ps->scratch, sizeof(DR));
        heap_free_clear(ps->scratch);
    }
    wipe_token_buffer(ps);
    ps->tokPtr = nullptr;
    ps->kwStart = ps->parmEnd = nullptr;
    ps->valueRawStart = ps->valueRawEnd = nullptr;
    ps->kwRow = nullptr;
}

// A syntax error (or a value too long for the token buffer) for an item
// the tables refuse.
int report_refused_item(ParserState* ps)
{
    if (ps->scanError == Msg::ValueTooLong) {
        msg_report(kMsgError, Msg::ValueTooLong, ps->kwRow != nullptr ? ps->kwRow->word : ps->tokenBuf);
        return code(Msg::ValueTooLong);
    }
    return report_unknown_keyword(ps, ps->tokenBuf);
}

// Copies the keyword at parmCursor into tokenBuf (lower case) and sets
// kwStart and tokLength.
void take_keyword(ParserState* ps)
{
    char* p = ps->parmCursor;
    ps->kwStart = p;
    ps->valueRawStart = ps->valueRawEnd = nullptr;
    ps->kwRow = nullptr;
    std::size_t n = 0;
    for (; p < ps->parmEnd && *p != ',' && *p != '='; ++p, ++n)
        if (n < ParserState::kTokenBufSize - 1) ps->tokenBuf[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    ps->tokenBuf[n < ParserState::kTokenBufSize - 1 ? n : ParserState::kTokenBufSize - 1] = 0;
    ps->tokLength = static_cast<std::int32_t>(n < 0x7FFFFFFF ? n : 0x7FFFFFFF);
}

int parse_items(ParserState* ps)
{
    while (ps->parmCursor < ps->parmEnd) {
        // A single comma at the very end is harmless.
        if (*ps->parmCursor == ',' && ps->parmCursor + 1 == ps->parmEnd) {
            ps->parmCursor = ps->parmEnd;
            break;
        }
        take_keyword(ps);
        const KeywordEntry* table = ps->tokLength > 0 ? keyword_table(ps->tokenBuf[0]) : nullptr;
        ps->scanError = code(Msg::SyntaxError);
        const KeywordEntry* row = table != nullptr ? lookup_keyword(ps, table) : nullptr;
        if (row == nullptr) return report_refused_item(ps);
        const int rc = handle_item(ps);
        if (rc != 0) return rc;
    }
    return 0;
}

// "defaults=" as the first item starts a defaults run: its items are parsed
// into the zero-filled scratch record and checked, nothing else.
int begin_defaults(ParserState* ps)
{
    char* start = ps->parmCursor;
    if (start >= ps->parmEnd || (*start != 'd' && *start != 'D')) return 0;
    take_keyword(ps);
    ps->scanError = code(Msg::SyntaxError);
    const KeywordEntry* row = lookup_keyword(ps, keyword_table('d'));
    if (row == nullptr || row->id != Kw::Defaults) {
        ps->parmCursor = start;
        return 0;
    }
    ps->settings.command = 'd';
    char* p = ps->parmCursor;  // behind the '='
    if (p < ps->parmEnd && *p == '=') ++p;
    if (p < ps->parmEnd && *p == '(') {
        if (ps->parmEnd[-1] != ')') return report_refused_item(ps);
        ++p;
        --ps->parmEnd;
    }
    ps->parmCursor = p;
    return 0;
}

// Names are taken from one level as a whole, never mixed: if an earlier level supplied any, this
// level's list is freed unused. On a takeover the pointer is moved, and levelList is nulled so
// that the free below does not release the list the context now owns.
void carry_names(std::int32_t& count, LName& single, char*& list, char*& levelList, std::int32_t& levelCount,
                 const unsigned char* field)
{
    if (levelCount > 0 && count == 0) {
        single.set(record_name(field));
        list = levelList;
        count = levelCount;
        levelList = nullptr;
    }
    heap_free_clear(levelList);
    levelCount = 0;
}

// Parses the pending parameter file as the next level.
int parse_parameter_file_level(ParserState* ps)
{
    ps->parFilePending = 0;
    std::int32_t length = 0;
    const int rc = load_parameter_file_text(ps, length);
    if (rc != 0) return rc;
    ++ps->parmLevel;
    scratch_set_unset(*ps->scratch);
    ps->parmCursor = ps->parFileText;
    ps->parmEnd = ps->parFileText + length;
    const int result = parse_items(ps);
    secure_wipe(ps->parFileText, kParamTextSize + 1);
    return result;
}

int finish_levels(ParserState* ps)
{
    for (;;) {
        carry_scratch_record(ps);
        if (ps->parFilePending != 0) {
            const int rc = parse_parameter_file_level(ps);
            if (rc != 0) return rc;
            continue;
        }
        if (ps->settings.command != ' ') break;
        const int rc = merge_definitions(ps);
        if (rc != 0) return rc;
        if (ps->parFilePending == 0) break;
        scratch_set_unset(*ps->scratch);
    }
    return check_parameters(ps);
}

std::int32_t method_of(const ParserState* ps) { return is_unset(ps->settings.compMethod) ? -1 : (ps->settings.compMethod & 0x0F); }
bool method_3_or_4(const ParserState* ps) { return method_of(ps) == 3 || method_of(ps) == 4; }

int error(Msg number)
{
    msg_report_bare(kMsgError, code(number));
    return code(number);
}

// Loads the named code table and chooses the table for `translate`. A run
// that names no code table file translates through the definitions' tables,
// not through a file an earlier run of the process loaded.
int choose_translation_table(ParserState* ps)
{
    const DR* defs = definitions_loaded();
    if (ps->settings.codeTableName.empty()) release_code_table();
    const int rc = prepare_translation(ps->settings, defs != nullptr ? defs->ebcdicToAscii : nullptr,
                                       defs != nullptr ? defs->asciiToEbcdic : nullptr);
    if (rc == Msg::CodeTableMissing && ps->settings.codeTable == nullptr && ps->settings.codeTableName.empty())
        return error(Msg::CodeTableMissing);
    return rc;  // prepare_translation has reported a failed load
}

void merge_common(ParserState* ps, const DR& d)
{
    fill_name(ps->settings.outPath, d.outPath);
    fill(ps->settings.maxBuffer, d.maxBuffer);
    fill(ps->settings.compMethod, d.compMethod);
    fill(ps->settings.cryptMode, d.cryptMode);
    fill(ps->settings.fileInfo, d.fileInfo);
    fill(ps->settings.show, d.show);
    fill(ps->settings.direction, d.direction);
    fill(ps->settings.maxRecords, d.maxRecords);
    fill(ps->settings.zoltCode, d.zoltCode);
    fill(ps->settings.header, d.header);
    fill_name(ps->settings.logFileName, d.logFileName);
    fill(ps->settings.translate, d.translate);
    fill(ps->settings.secureInfo, d.secureInfo);
    for (const SwitchLink& link : kSwitches)
        if (ps->settings.*link.context == zc::kUnsetSwitch) ps->settings.*link.context = d.*link.record;
}

// A default for an output-side format field, stored negated: the member's
// own attribute may replace it.
void fill_negated(std::int32_t& field, std::int32_t value)
{
    if (is_unset(field) && value != 0) field = -value;
}
void fill_nonzero(std::int32_t& field, std::int32_t value)
{
    if (is_unset(field) && value != 0) field = value;
}

void merge_decompress(ParserState* ps, const DR& d)
{
    if (ps->settings.inNameCount == 0) {
        ps->settings.archiveName.set(record_name(d.archiveName));
        ps->settings.inNameCount = 1;
    }
    fill(ps->settings.recFormat, d.recFormat);
    fill(ps->settings.recSize, d.recSize);
    fill(ps->settings.organization, d.organization);
    fill(ps->settings.device, d.device);
    fill(ps->settings.inDelete, d.inDelete);
    fill(ps->settings.blockSize, d.blockSize);
    fill(ps->settings.closeDisp, d.closeDisp);
    fill(ps->settings.userIo, d.userIo);
    fill(ps->settings.translate, d.translate);
    fill_exit(ps->settings.exitD20, sizeof ps->settings.exitD20, d.exitD20);
    if (ps->settings.outNameCount == 0) {
        ps->settings.outPattern.set(record_name(d.outName));
        ps->settings.outNameCount = 1;
    }
    fill_negated(ps->settings.outRecFormat, d.outRecFormat);
    fill_negated(ps->settings.outRecSize, d.outRecSize);
    fill_negated(ps->settings.outOrganization, d.outOrganization);
    fill_negated(ps->settings.outDevice, d.outDevice);
    fill_nonzero(ps->settings.outBlockSize, d.outBlockSize);
    fill_nonzero(ps->settings.outCloseDisp, d.outCloseDisp);
    fill_exit(ps->settings.exitD10, sizeof ps->settings.exitD10, d.exitD10);
    fill(ps->settings.outUserIo, d.outUserIo);
    if (ps->settings.padCharGiven == 0) {
        ps->settings.padChar = d.padChar;
        ps->settings.padCharGiven = 255;
    }
}

void merge_compress(ParserState* ps, const DR& d)
{
    if (ps->settings.cmpInNameCount == 0) {
        ps->settings.cmpInName.set(record_name(d.cmpInName));
        ps->settings.cmpInNameCount = 1;
    }
    fill_negated(ps->settings.inRecFormat, d.inRecFormat);
    fill_negated(ps->settings.inRecSize, d.inRecSize);
    fill_negated(ps->settings.inOrganization, d.inOrganization);
    fill_negated(ps->settings.inDevice, d.inDevice);
    fill_negated(ps->settings.cmpUserIo, d.inUserIo);
    fill_nonzero(ps->settings.inBlockSize, d.inBlockSize);
    fill_nonzero(ps->settings.inCloseDisp, d.inCloseDisp);
    fill(ps->settings.cmpInDelete, d.cmpInDelete);
    fill(ps->settings.recFormat, d.recFormat);
    fill(ps->settings.recSize, d.recSize);
    fill(ps->settings.organization, d.organization);
    fill(ps->settings.device, d.device);
    fill(ps->settings.blockSize, d.blockSize);
    fill(ps->settings.closeDisp, d.closeDisp);
    fill(ps->settings.userIo, d.userIo);
    fill(ps->settings.blkMode, d.blkMode);
    fill(ps->settings.streamFormat, d.streamFormat);
    if (ps->settings.recDelim == 0) ps->settings.recDelim = d.recDelim;
    if (ps->settings.inNameCount == 0) {
        ps->settings.archiveName.set(record_name(d.archiveName));
        ps->settings.inNameCount = 1;
    }
    fill_exit(ps->settings.exitK10, sizeof ps->settings.exitK10, d.exitK10);
    fill_exit(ps->settings.exitK20, sizeof ps->settings.exitK20, d.exitK20);
    if (ps->settings.inRecDelim == 0) ps->settings.inRecDelim = d.inRecDelim;
}

}  // namespace

const std::int32_t* buffer_size_table() { return kBufferSizes; }

int report_unknown_keyword(ParserState* ps, const char* typedKeyword)
{
    // The rest of the text from the item on, its secrets masked, and the keyword.
    char rest[kRestShown + 1];
    std::size_t n = static_cast<std::size_t>(ps->parmEnd - ps->kwStart);
    if (n > kRestShown) n = kRestShown;
    std::memcpy(rest, ps->kwStart, n);
    rest[n] = 0;
    mask_secret_values(rest, false);
    char keyword[64];
    const std::size_t length = std::strlen(typedKeyword);
    const std::size_t kn = length < sizeof keyword - 1 ? length : sizeof keyword - 1;
    std::memcpy(keyword, typedKeyword, kn);
    keyword[kn] = 0;
    if (is_secret_keyword(keyword)) std::strcpy(keyword, "*");
    msg_report(kMsgError, Msg::SyntaxError, rest, keyword);
    secure_wipe(rest, sizeof rest);
    return code(Msg::SyntaxError);
}

// A size of 5000 passes over 2048 and 4096 and gives index 2 (6144); 20000 gives 8 (32768). Zero
// and negative sizes give 0, and 3000000 gives 31.
int buffer_size_index(std::int64_t size)
{
    for (int i = 0; i < 32; ++i)
        if (kBufferSizes[i] >= size) return i;
    return 31;
}

// Zeroing first makes every name empty and every delimiter "not given". The numeric fields then
// need kUnset, because 0 is a real value for them. duplicateKey is set separately since it is not
// in kNumeric.
void scratch_set_unset(DR& record)
{
    std::memset(&record, 0, sizeof record);
    for (const NumericLink& link : kNumeric) record.*link.record = zc::kUnset;
    record.duplicateKey = zc::kUnset;
    for (const SwitchLink& link : kSwitches) record.*link.record = zc::kUnsetSwitch;
    record.padChar = 255;
    record.padCharGiven = 0;
}

void carry_scratch_record(ParserState* ps)
{
    const DR& s = *ps->scratch;
    carry_names(ps->settings.inNameCount, ps->settings.archiveName, ps->settings.inNameList, ps->levelInList, ps->levelInCount, s.archiveName);
    carry_names(ps->settings.outNameCount, ps->settings.outPattern, ps->settings.outNameList, ps->levelOutList, ps->levelOutCount, s.outName);
    carry_names(ps->settings.cmpInNameCount, ps->settings.cmpInName, ps->settings.cmpInNameList, ps->levelCmpList, ps->levelCmpCount,
                s.cmpInName);
    fill_name(ps->settings.codeTableName, s.codeTableName);
    fill_name(ps->settings.outPath, s.outPath);
    fill_name(ps->settings.logFileName, s.logFileName);
    for (const NumericLink& link : kNumeric) fill(ps->settings.*link.context, s.*link.record);
    for (const NumericLink& link : kDelimiters)
        if (ps->settings.*link.context == 0) ps->settings.*link.context = s.*link.record;
    for (const SwitchLink& link : kSwitches)
        if (ps->settings.*link.context == zc::kUnsetSwitch) ps->settings.*link.context = s.*link.record;
    fill_exit(ps->settings.exitD10, sizeof ps->settings.exitD10, s.exitD10);
    fill_exit(ps->settings.exitD20, sizeof ps->settings.exitD20, s.exitD20);
    fill_exit(ps->settings.exitK10, sizeof ps->settings.exitK10, s.exitK10);
    fill_exit(ps->settings.exitK20, sizeof ps->settings.exitK20, s.exitK20);
    if (s.padCharGiven == 1) {
        ps->settings.padChar = s.padChar;
        ps->settings.padCharGiven = 1;
    }
}

int merge_definitions(ParserState* ps)
{
    const DR* defs = definitions_loaded();
    ps->settings.command = 'g';
    if (defs != nullptr) {
        std::memcpy(ps->scratch, defs, sizeof(DR));
        if (defs->parFileName[0] != 0 && ps->parFilesReadCount == 0 && ps->parFileName.empty()) {
            ps->parFileName.set(record_name(defs->parFileName));
            ps->parFilePending = 1;
        }
        merge_common(ps, *defs);
    }
    if (ps->settings.direction != 0 && ps->settings.direction != 1) return error(Msg::BadDirection);
    if (ps->settings.direction == 0) {
        ps->settings.archiveOpenMode = 0;
        if (defs != nullptr) merge_decompress(ps, *defs);
    } else {
        ps->settings.archiveOpenMode = ps->settings.optAdd == 1 ? 9 : 1;
        if (defs != nullptr) merge_compress(ps, *defs);
    }
    return 0;
}

int check_parameters(ParserState* ps)
{
    if (!ps->paFileName.empty() && ps->settings.passwordLen == 0) {
        const int rc = read_password_file(ps);
        if (rc != 0) return rc;
    }
    if (is_unset(ps->settings.cryptMode)) ps->settings.cryptMode = 0;
    const bool keyExit = ps->settings.kmParm != nullptr || ps->settings.kmExitName[0] != 0 || !ps->settings.kmLibParm.empty();
    if (ps->settings.passwordLen > 0 && ps->settings.cryptMode == 0) ps->settings.cryptMode = keyExit ? 32 : 16;
    if (ps->settings.passwordLen == 0 && ps->settings.cryptMode != 0 && !keyExit) return error(Msg::WrongPassword);
    if (!is_unset(ps->settings.translate) && ps->settings.translate != 0) {
        const int rc = choose_translation_table(ps);
        if (rc != 0) return rc;
    }
    if (ps->settings.commentLen != 0 && ps->settings.codeTable != nullptr && ps->settings.direction == 1)
        for (std::int32_t i = 0; i < ps->settings.commentLen; ++i)
            ps->settings.commentText[i] = static_cast<char>(ps->settings.codeTable[static_cast<std::uint8_t>(ps->settings.commentText[i])]);
    if (ps->settings.trimChar == -1) ps->settings.trimChar = 0x20;
    if (ps->settings.secureInfo == 1) {
        if (ps->settings.optAdd == 1) return error(Msg::SecureWithAdd);
        if (!method_3_or_4(ps)) return error(Msg::SecureNeedsAdc);
    }
    if (ps->settings.cryptMode != 0 && !method_3_or_4(ps)) return error(Msg::UnknownMethod);
    ps->parFilePending = 0;
    return 0;
}

int check_defaults_run(ParserState* ps)
{
    const DR& s = *ps->scratch;
    if (s.organization != 0) {
        msg_info(Echo::Organization, lookup_name(kOrganizationNames, s.organization));
        return error(Msg::BadOrganization);
    }
    if (s.recFormat != 0 && s.recFormat != 1 && s.recFormat != 3) {
        msg_info(Echo::Organization, lookup_name(kOrganizationNames, s.organization));
        msg_info(Echo::RecFormat, record_format_name(s.recFormat));
        return error(Msg::BadRecordFormat);
    }
    const auto needs_size = [](std::int32_t format) { return format == 1 || format == 2; };
    if (s.recFormat == 1 && s.recSize == 0)
        msg_info(Echo::RecSize, s.recSize);
    else if (needs_size(s.outRecFormat) && s.outRecSize == 0)
        msg_info(Echo::OutRecSize, s.outRecSize);
    else if (needs_size(s.inRecFormat) && s.inRecSize == 0)
        msg_info(Echo::InRecSize, s.inRecSize);
    else
        return 0;
    return error(Msg::NoRecordSize);
}

namespace {

int parse(ParserState* ps)
{
    int rc = begin_defaults(ps);
    if (rc == 0) {
        if (ps->settings.command != 'd') scratch_set_unset(*ps->scratch);
        rc = parse_items(ps);
    }
    if (rc == 0) rc = ps->settings.command == 'd' ? check_defaults_run(ps) : finish_levels(ps);
    return rc;
}

}  // namespace

int parse_parameters(char* parmText, std::int32_t parmLength, RunSettings& settings)
{
    ParserState state(settings, parmText);
    ParserState* ps = &state;
    reset_settings(ps);
    ps->scratch = static_cast<DR*>(heap_alloc(sizeof(DR)));
    if (ps->scratch == nullptr) return zc::kNoMemory;
    // The text ends at its length or at its NUL, whichever comes first.
    const std::size_t given = parmLength > 0 ? static_cast<std::size_t>(parmLength) : 0;
    ps->parmCursor = parmText;
    ps->parmEnd = parmText + (parmText != nullptr ? strnlen(parmText, given) : 0);

    const int rc = parse(ps);
    release_parse_state(ps);
    // Nothing runs after a failed parse or a list request: no name list is kept.
    if (rc != 0) release_settings_lists(ps);
    // An archive written with AES carries its file information secured.
    if (rc == 0 && settings.direction == 1 && settings.cryptMode == 32) settings.secureInfo = 1;
    return rc;
}

void release_settings(RunSettings& settings)
{
    heap_free_clear(settings.inNameList);
    heap_free_clear(settings.outNameList);
    heap_free_clear(settings.cmpInNameList);
    heap_free_clear(settings.commentText);
    heap_free_clear(settings.kmParm);
    secure_wipe(settings.password, sizeof settings.password);
    settings.passwordLen = 0;
    secret_release(settings.secretHeld);
}
