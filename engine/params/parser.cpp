// parse_parameters: the item loop over the caller's string and the parameter
// files, carrying each level into the run context, the merge with the
// definitions record and the final checks.
#include "params/parser.h"

#include <cctype>
#include <cstring>

#include "driver/report.h"
#include "driver/run_context.h"
#include "files/code_tables.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/keyword_tables.h"
#include "params/names.h"
#include "params/secret_mask.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

using DR = DefinitionsRecord;
using RC = RunContext;

constexpr int kUnknownKeyword = 81;
constexpr int kTooLong = 82;
constexpr int kBadDirection = 20;
constexpr int kCryptNeedsMethod = 22;
constexpr int kCryptWithoutPassword = 29;
constexpr int kBadOrganization = 33;
constexpr int kBadRecordFormat = 34;
constexpr int kRecordSizeMissing = 35;
constexpr int kNoCodeTable = 113;
constexpr int kSecureNeedsMethod = 114;
constexpr int kSecureWithAdd = 115;
constexpr std::size_t kRestShown = 200;

// Numeric fields of the record and the run-context field each feeds.
struct NumericLink {
    std::int32_t DR::*record;
    std::int32_t RC::*context;
};
constexpr NumericLink kNumeric[] = {
    {&DR::blkMode, &RC::blkMode}, {&DR::cryptMode, &RC::cryptMode}, {&DR::zoltCode, &RC::zoltCode},
    {&DR::header, &RC::header}, {&DR::fileInfo, &RC::fileInfo}, {&DR::maxBuffer, &RC::maxBuffer},
    {&DR::compMethod, &RC::compMethod}, {&DR::direction, &RC::direction}, {&DR::maxRecords, &RC::maxRecords},
    {&DR::secureInfo, &RC::secureInfo}, {&DR::show, &RC::show}, {&DR::streamFormat, &RC::streamFormat},
    {&DR::translate, &RC::translate}, {&DR::blockSize, &RC::blockSize}, {&DR::closeDisp, &RC::closeDisp},
    {&DR::inDelete, &RC::inDelete}, {&DR::device, &RC::device}, {&DR::organization, &RC::organization},
    {&DR::recFormat, &RC::recFormat}, {&DR::recSize, &RC::recSize}, {&DR::userIo, &RC::userIo},
    {&DR::inBlockSize, &RC::memberBlockSize}, {&DR::inCloseDisp, &RC::memberCloseDisp},
    {&DR::cmpInDelete, &RC::cmpInDelete}, {&DR::inDevice, &RC::inDevice},
    {&DR::inOrganization, &RC::memberOrganization}, {&DR::inRecFormat, &RC::memberRecFormat},
    {&DR::inRecSize, &RC::memberRecSize}, {&DR::inUserIo, &RC::cmpUserIo},
    {&DR::outBlockSize, &RC::outBlockSize}, {&DR::outCloseDisp, &RC::outCloseDisp},
    {&DR::outDevice, &RC::outDevice}, {&DR::outOrganization, &RC::outOrganization},
    {&DR::outRecFormat, &RC::outRecFormat}, {&DR::outRecSize, &RC::outRecSize},
    {&DR::outUserIo, &RC::outUserIo},
};
constexpr NumericLink kDelimiters[] = {
    {&DR::recDelim, &RC::recDelim}, {&DR::inRecDelim, &RC::memberRecDelim}, {&DR::outRecDelim, &RC::outRecDelim},
};
struct SwitchLink {
    std::uint8_t DR::*record;
    std::uint8_t RC::*context;
};
constexpr SwitchLink kSwitches[] = {
    {&DR::optCut, &RC::optCut}, {&DR::optSuppress, &RC::optSuppress}, {&DR::optNoPath, &RC::optNoPath},
    {&DR::optAppend, &RC::optAppend}, {&DR::optAdd, &RC::optAdd},
};

constexpr std::int32_t kBufferSizes[32] = {
    2048, 4096, 6144, 8192, 10240, 12288, 14336, 16384, 32768, 49152, 65536,
    81920, 98304, 114688, 131072, 147456, 180224, 229376, 262144, 294912, 327680, 360448,
    393216, 425984, 524288, 655360, 786432, 917504, 1048576, 1572864, 2097152, 2621440,
};

bool is_unset(std::int32_t v) { return v == zc::kUnset; }
void fill(std::int32_t& field, std::int32_t value)
{
    if (is_unset(field)) field = value;
}
std::string_view record_name(const unsigned char* field)
{
    return {reinterpret_cast<const char*>(field + 1), field[0]};
}
void fill_name(LName& name, const unsigned char* field)
{
    if (name.empty() && field[0] != 0) name.set(record_name(field));
}
void fill_exit(unsigned char* exit, std::size_t room, const unsigned char* field)
{
    if (exit[0] != 0 || field[0] == 0) return;
    const std::size_t n = field[0] < room - 2 ? field[0] : room - 2;
    exit[0] = static_cast<unsigned char>(n);
    std::memcpy(exit + 1, field + 1, n);
    exit[1 + n] = 0;
}

// The run-context fields the parser owns, in their unset state.
void reset_context(RC* ctx)
{
    for (const NumericLink& link : kNumeric) ctx->*link.context = zc::kUnset;
    for (const NumericLink& link : kDelimiters) ctx->*link.context = 0;
    for (const SwitchLink& link : kSwitches) ctx->*link.context = zc::kUnsetSwitch;
    for (LName* name : {&ctx->codeTableName, &ctx->outPath, &ctx->logFileName, &ctx->archiveName, &ctx->outPattern,
                        &ctx->cmpInName, &ctx->parFileName, &ctx->paFileName, &ctx->kmLibParm, &ctx->parFileFullName})
        name->clear();
    for (unsigned char* exit : {ctx->exitD10, ctx->exitD20, ctx->exitK10, ctx->exitK20}) exit[0] = exit[1] = 0;
    ctx->kmExitName[0] = 0;
    ctx->inNameCount = ctx->outNameCount = ctx->cmpInNameCount = 0;
    ctx->trimChar = -1;
    ctx->padChar = 255;
    ctx->padCharGiven = 0;
    ctx->passwordLen = 0;
    secure_wipe(ctx->password, sizeof ctx->password);
    ctx->codeTable = nullptr;
    ctx->parmLevel = 0;
    ctx->command = ' ';
    ctx->parFilePending = 0;
    ctx->archiveOpenMode = zc::kUnset;
}

void free_level_lists(RC* ctx)
{
    heap_free_clear(ctx->levelInList);
    heap_free_clear(ctx->levelOutList);
    heap_free_clear(ctx->levelCmpList);
    heap_free_clear(ctx->nameList);
    ctx->levelInCount = ctx->levelOutCount = ctx->levelCmpCount = 0;
}

// After a failed parse nothing of the name lists is kept.
void release_context_lists(RC* ctx)
{
    heap_free_clear(ctx->inNameList);
    heap_free_clear(ctx->outNameList);
    heap_free_clear(ctx->cmpInNameList);
    ctx->inNameCount = ctx->outNameCount = ctx->cmpInNameCount = 0;
}

void release_parse_state(RC* ctx)
{
    free_level_lists(ctx);
    close_parameter_file(ctx);
    if (ctx->parFileText != nullptr) {
        secure_wipe(ctx->parFileText, kParamTextSize + 1);
        heap_free_clear(ctx->parFileText);
    }
    heap_free_clear(ctx->parFilesRead);
    ctx->parFilesReadCount = ctx->parFilesReadBytes = 0;
    if (ctx->scratch != nullptr) {
        secure_wipe(ctx->scratch, sizeof(DR));
        heap_free_clear(ctx->scratch);
    }
    wipe_token_buffer(ctx);
    ctx->tokPtr = nullptr;
    ctx->kwStart = ctx->parmEnd = nullptr;
    ctx->valueRawStart = ctx->valueRawEnd = nullptr;
    ctx->kwRow = nullptr;
}

// 81 (or 82 for a value too long for the token buffer) for an item the
// tables refuse.
int report_refused_item(RC* ctx)
{
    if (ctx->scanError == kTooLong) {
        msg_report(kMsgError, kTooLong, ctx->kwRow != nullptr ? ctx->kwRow->word : ctx->tokenBuf);
        return kTooLong;
    }
    return report_unknown_keyword(ctx, ctx->tokenBuf);
}

// Copies the keyword at parmCursor into tokenBuf (lower case) and sets
// kwStart and parmLength.
void take_keyword(RC* ctx)
{
    char* p = ctx->parmCursor;
    ctx->kwStart = p;
    ctx->valueRawStart = ctx->valueRawEnd = nullptr;
    ctx->kwRow = nullptr;
    std::size_t n = 0;
    for (; p < ctx->parmEnd && *p != ',' && *p != '='; ++p, ++n)
        if (n < RC::kTokenBufSize - 1) ctx->tokenBuf[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    ctx->tokenBuf[n < RC::kTokenBufSize - 1 ? n : RC::kTokenBufSize - 1] = 0;
    ctx->parmLength = static_cast<std::int32_t>(n < 0x7FFFFFFF ? n : 0x7FFFFFFF);
}

int parse_items(RC* ctx)
{
    while (ctx->parmCursor < ctx->parmEnd) {
        // A single comma at the very end is harmless.
        if (*ctx->parmCursor == ',' && ctx->parmCursor + 1 == ctx->parmEnd) {
            ctx->parmCursor = ctx->parmEnd;
            break;
        }
        take_keyword(ctx);
        const KeywordEntry* table = ctx->parmLength > 0 ? keyword_table(ctx->tokenBuf[0]) : nullptr;
        ctx->scanError = kUnknownKeyword;
        const int code = table != nullptr ? lookup_keyword(ctx, table) : kw::kEnd;
        if (code == kw::kEnd) return report_refused_item(ctx);
        const int rc = handle_item(ctx, code);
        if (rc != 0) return rc;
    }
    return 0;
}

// "defaults=" as the first item starts a defaults run: its items are parsed
// into the zero-filled scratch record and checked, nothing else.
int begin_defaults(RC* ctx)
{
    char* start = ctx->parmCursor;
    if (start >= ctx->parmEnd || (*start != 'd' && *start != 'D')) return 0;
    take_keyword(ctx);
    ctx->scanError = kUnknownKeyword;
    if (lookup_keyword(ctx, keyword_table('d')) != kw::kDefaults) {
        ctx->parmCursor = start;
        return 0;
    }
    ctx->command = 'd';
    char* p = ctx->parmCursor;  // behind the '='
    if (p < ctx->parmEnd && *p == '=') ++p;
    if (p < ctx->parmEnd && *p == '(') {
        if (ctx->parmEnd[-1] != ')') return report_refused_item(ctx);
        ++p;
        --ctx->parmEnd;
    }
    ctx->parmCursor = p;
    return 0;
}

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
int parse_parameter_file_level(RC* ctx)
{
    ctx->parFilePending = 0;
    std::int32_t length = 0;
    const int rc = load_parameter_file_text(ctx, length);
    if (rc != 0) return rc;
    ++ctx->parmLevel;
    scratch_set_unset(*ctx->scratch);
    ctx->parmCursor = ctx->parFileText;
    ctx->parmEnd = ctx->parFileText + length;
    const int result = parse_items(ctx);
    secure_wipe(ctx->parFileText, kParamTextSize + 1);
    return result;
}

int finish_levels(RC* ctx)
{
    for (;;) {
        carry_scratch_record(ctx);
        if (ctx->parFilePending != 0) {
            const int rc = parse_parameter_file_level(ctx);
            if (rc != 0) return rc;
            continue;
        }
        if (ctx->command != ' ') break;
        const int rc = merge_definitions(ctx);
        if (rc != 0) return rc;
        if (ctx->parFilePending == 0) break;
        scratch_set_unset(*ctx->scratch);
    }
    return check_parameters(ctx);
}

std::int32_t method_of(const RC* ctx) { return is_unset(ctx->compMethod) ? -1 : (ctx->compMethod & 0x0F); }
bool method_3_or_4(const RC* ctx) { return method_of(ctx) == 3 || method_of(ctx) == 4; }

int error(int number)
{
    msg_report_bare(kMsgError, number);
    return number;
}

// Loads the named code table and chooses the table for `translate`. A run
// that names no code table file translates through the definitions' tables,
// not through a file an earlier run of the process loaded.
int choose_translation_table(RC* ctx)
{
    const DR* defs = definitions_loaded();
    if (ctx->codeTableName.empty()) release_code_table();
    const int rc = prepare_translation(*ctx, defs != nullptr ? defs->ebcdicToAscii : nullptr,
                                       defs != nullptr ? defs->asciiToEbcdic : nullptr);
    if (rc == kNoCodeTable && ctx->codeTable == nullptr && ctx->codeTableName.empty()) return error(kNoCodeTable);
    return rc;  // prepare_translation has reported a failed load
}

void merge_common(RC* ctx, const DR& d)
{
    fill_name(ctx->outPath, d.outPath);
    fill(ctx->maxBuffer, d.maxBuffer);
    fill(ctx->compMethod, d.compMethod);
    fill(ctx->cryptMode, d.cryptMode);
    fill(ctx->fileInfo, d.fileInfo);
    fill(ctx->show, d.show);
    fill(ctx->direction, d.direction);
    fill(ctx->maxRecords, d.maxRecords);
    fill(ctx->zoltCode, d.zoltCode);
    fill(ctx->header, d.header);
    fill_name(ctx->logFileName, d.logFileName);
    fill(ctx->translate, d.translate);
    fill(ctx->secureInfo, d.secureInfo);
    for (const SwitchLink& link : kSwitches)
        if (ctx->*link.context == zc::kUnsetSwitch) ctx->*link.context = d.*link.record;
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

void merge_decompress(RC* ctx, const DR& d)
{
    if (ctx->inNameCount == 0) {
        ctx->archiveName.set(record_name(d.archiveName));
        ctx->inNameCount = 1;
    }
    fill(ctx->recFormat, d.recFormat);
    fill(ctx->recSize, d.recSize);
    fill(ctx->organization, d.organization);
    fill(ctx->device, d.device);
    fill(ctx->inDelete, d.inDelete);
    fill(ctx->blockSize, d.blockSize);
    fill(ctx->closeDisp, d.closeDisp);
    fill(ctx->userIo, d.userIo);
    fill(ctx->translate, d.translate);
    fill_exit(ctx->exitD20, sizeof ctx->exitD20, d.exitD20);
    if (ctx->outNameCount == 0) {
        ctx->outPattern.set(record_name(d.outName));
        ctx->outNameCount = 1;
    }
    fill_negated(ctx->outRecFormat, d.outRecFormat);
    fill_negated(ctx->outRecSize, d.outRecSize);
    fill_negated(ctx->outOrganization, d.outOrganization);
    fill_negated(ctx->outDevice, d.outDevice);
    fill_nonzero(ctx->outBlockSize, d.outBlockSize);
    fill_nonzero(ctx->outCloseDisp, d.outCloseDisp);
    fill_exit(ctx->exitD10, sizeof ctx->exitD10, d.exitD10);
    fill(ctx->outUserIo, d.outUserIo);
    if (ctx->padCharGiven == 0) {
        ctx->padChar = d.padChar;
        ctx->padCharGiven = 255;
    }
}

void merge_compress(RC* ctx, const DR& d)
{
    if (ctx->cmpInNameCount == 0) {
        ctx->cmpInName.set(record_name(d.cmpInName));
        ctx->cmpInNameCount = 1;
    }
    fill_negated(ctx->memberRecFormat, d.inRecFormat);
    fill_negated(ctx->memberRecSize, d.inRecSize);
    fill_negated(ctx->memberOrganization, d.inOrganization);
    fill_negated(ctx->inDevice, d.inDevice);
    fill_negated(ctx->cmpUserIo, d.inUserIo);
    fill_nonzero(ctx->memberBlockSize, d.inBlockSize);
    fill_nonzero(ctx->memberCloseDisp, d.inCloseDisp);
    fill(ctx->cmpInDelete, d.cmpInDelete);
    fill(ctx->recFormat, d.recFormat);
    fill(ctx->recSize, d.recSize);
    fill(ctx->organization, d.organization);
    fill(ctx->device, d.device);
    fill(ctx->blockSize, d.blockSize);
    fill(ctx->closeDisp, d.closeDisp);
    fill(ctx->userIo, d.userIo);
    fill(ctx->blkMode, d.blkMode);
    fill(ctx->streamFormat, d.streamFormat);
    if (ctx->recDelim == 0) ctx->recDelim = d.recDelim;
    if (ctx->inNameCount == 0) {
        ctx->archiveName.set(record_name(d.archiveName));
        ctx->inNameCount = 1;
    }
    fill_exit(ctx->exitK10, sizeof ctx->exitK10, d.exitK10);
    fill_exit(ctx->exitK20, sizeof ctx->exitK20, d.exitK20);
    if (ctx->memberRecDelim == 0) ctx->memberRecDelim = d.inRecDelim;
}

}  // namespace

const std::int32_t* buffer_size_table() { return kBufferSizes; }

int report_unknown_keyword(RunContext* ctx, const char* typedKeyword)
{
    // The rest of the text from the item on, its secrets masked, and the keyword.
    char rest[kRestShown + 1];
    std::size_t n = static_cast<std::size_t>(ctx->parmEnd - ctx->kwStart);
    if (n > kRestShown) n = kRestShown;
    std::memcpy(rest, ctx->kwStart, n);
    rest[n] = 0;
    mask_secret_values(rest, false);
    char keyword[64];
    const std::size_t length = std::strlen(typedKeyword);
    const std::size_t kn = length < sizeof keyword - 1 ? length : sizeof keyword - 1;
    std::memcpy(keyword, typedKeyword, kn);
    keyword[kn] = 0;
    if (is_secret_keyword(keyword)) std::strcpy(keyword, "*");
    msg_report(kMsgError, kUnknownKeyword, rest, keyword);
    secure_wipe(rest, sizeof rest);
    return kUnknownKeyword;
}

int buffer_size_index(std::int64_t size)
{
    for (int i = 0; i < 32; ++i)
        if (kBufferSizes[i] >= size) return i;
    return 31;
}

void scratch_set_unset(DR& record)
{
    std::memset(&record, 0, sizeof record);
    for (const NumericLink& link : kNumeric) record.*link.record = zc::kUnset;
    record.duplicateKey = zc::kUnset;
    for (const SwitchLink& link : kSwitches) record.*link.record = zc::kUnsetSwitch;
    record.padChar = 255;
    record.padCharGiven = 0;
}

void carry_scratch_record(RC* ctx)
{
    const DR& s = *ctx->scratch;
    carry_names(ctx->inNameCount, ctx->archiveName, ctx->inNameList, ctx->levelInList, ctx->levelInCount, s.archiveName);
    carry_names(ctx->outNameCount, ctx->outPattern, ctx->outNameList, ctx->levelOutList, ctx->levelOutCount, s.outName);
    carry_names(ctx->cmpInNameCount, ctx->cmpInName, ctx->cmpInNameList, ctx->levelCmpList, ctx->levelCmpCount,
                s.cmpInName);
    fill_name(ctx->codeTableName, s.codeTableName);
    fill_name(ctx->outPath, s.outPath);
    fill_name(ctx->logFileName, s.logFileName);
    for (const NumericLink& link : kNumeric) fill(ctx->*link.context, s.*link.record);
    for (const NumericLink& link : kDelimiters)
        if (ctx->*link.context == 0) ctx->*link.context = s.*link.record;
    for (const SwitchLink& link : kSwitches)
        if (ctx->*link.context == zc::kUnsetSwitch) ctx->*link.context = s.*link.record;
    fill_exit(ctx->exitD10, sizeof ctx->exitD10, s.exitD10);
    fill_exit(ctx->exitD20, sizeof ctx->exitD20, s.exitD20);
    fill_exit(ctx->exitK10, sizeof ctx->exitK10, s.exitK10);
    fill_exit(ctx->exitK20, sizeof ctx->exitK20, s.exitK20);
    if (s.padCharGiven == 1) {
        ctx->padChar = s.padChar;
        ctx->padCharGiven = 1;
    }
}

int merge_definitions(RC* ctx)
{
    const DR* defs = definitions_loaded();
    ctx->command = 'g';
    if (defs != nullptr) {
        std::memcpy(ctx->scratch, defs, sizeof(DR));
        if (defs->parFileName[0] != 0 && ctx->parFilesReadCount == 0 && ctx->parFileName.empty()) {
            ctx->parFileName.set(record_name(defs->parFileName));
            ctx->parFilePending = 1;
            ctx->parFileFromDefinitions = 1;
        }
        merge_common(ctx, *defs);
    }
    if (ctx->direction != 0 && ctx->direction != 1) return error(kBadDirection);
    if (ctx->direction == 0) {
        ctx->archiveOpenMode = 0;
        if (defs != nullptr) merge_decompress(ctx, *defs);
    } else {
        ctx->archiveOpenMode = ctx->optAdd == 1 ? 9 : 1;
        if (defs != nullptr) merge_compress(ctx, *defs);
        if (ctx->optAdd == 1) ctx->show = 9;
    }
    return 0;
}

int check_parameters(RC* ctx)
{
    if (!ctx->paFileName.empty() && ctx->passwordLen == 0) {
        const int rc = read_password_file(ctx);
        if (rc != 0) return rc;
    }
    if (is_unset(ctx->cryptMode)) ctx->cryptMode = 0;
    const bool keyExit = ctx->kmParm != nullptr || ctx->kmExitName[0] != 0 || !ctx->kmLibParm.empty();
    if (ctx->passwordLen > 0 && ctx->cryptMode == 0) ctx->cryptMode = keyExit ? 32 : 16;
    if (ctx->passwordLen == 0 && ctx->cryptMode != 0 && !keyExit) return error(kCryptWithoutPassword);
    if (!is_unset(ctx->translate) && ctx->translate != 0) {
        const int rc = choose_translation_table(ctx);
        if (rc != 0) return rc;
    }
    if (ctx->commentLen != 0 && ctx->codeTable != nullptr && ctx->direction == 1)
        for (std::int32_t i = 0; i < ctx->commentLen; ++i)
            ctx->commentText[i] = static_cast<char>(ctx->codeTable[static_cast<std::uint8_t>(ctx->commentText[i])]);
    if (ctx->trimChar == -1) ctx->trimChar = 0x20;
    if (ctx->secureInfo == 1) {
        if (ctx->optAdd == 1) return error(kSecureWithAdd);
        if (!method_3_or_4(ctx)) return error(kSecureNeedsMethod);
    }
    if (ctx->cryptMode != 0 && !method_3_or_4(ctx)) return error(kCryptNeedsMethod);
    ctx->parFilePending = 0;
    return 0;
}

int check_defaults_run(RC* ctx)
{
    const DR& s = *ctx->scratch;
    if (s.organization != 0) {
        msg_info(2031, lookup_name(kOrganizationNames, s.organization));
        return error(kBadOrganization);
    }
    if (s.recFormat != 0 && s.recFormat != 1 && s.recFormat != 3) {
        msg_info(2031, lookup_name(kOrganizationNames, s.organization));
        msg_info(2047, record_format_name(s.recFormat));
        return error(kBadRecordFormat);
    }
    const auto needs_size = [](std::int32_t format) { return format == 1 || format == 2; };
    int sizeMessage = 0;
    std::int32_t size = 0;
    if (s.recFormat == 1 && s.recSize == 0) sizeMessage = 2048, size = s.recSize;
    else if (needs_size(s.outRecFormat) && s.outRecSize == 0) sizeMessage = 2041, size = s.outRecSize;
    else if (needs_size(s.inRecFormat) && s.inRecSize == 0) sizeMessage = 2024, size = s.inRecSize;
    if (sizeMessage != 0) {
        msg_info(sizeMessage, size);
        return error(kRecordSizeMissing);
    }
    return 0;
}

int parse_parameters(RC* ctx)
{
    reset_context(ctx);
    ctx->scratch = static_cast<DR*>(heap_alloc(sizeof(DR)));
    if (ctx->scratch == nullptr) return zc::kNoMemory;
    // The text ends at its length or at its NUL, whichever comes first.
    const std::size_t given = ctx->parmLength > 0 ? static_cast<std::size_t>(ctx->parmLength) : 0;
    ctx->parmEnd = ctx->parmCursor + (ctx->parmCursor != nullptr ? strnlen(ctx->parmCursor, given) : 0);

    int rc = begin_defaults(ctx);
    if (rc == 0) {
        if (ctx->command != 'd') scratch_set_unset(*ctx->scratch);
        rc = parse_items(ctx);
    }
    if (rc == 0) rc = ctx->command == 'd' ? check_defaults_run(ctx) : finish_levels(ctx);
    release_parse_state(ctx);
    // Nothing runs after a failed parse or a list request: no name list is kept.
    if (rc != 0) release_context_lists(ctx);
    return rc;
}

void wipe_secrets(RC* ctx)
{
    secure_wipe(ctx->password, sizeof ctx->password);
    ctx->passwordLen = 0;
    wipe_token_buffer(ctx);
    if (ctx->parFileText != nullptr) secure_wipe(ctx->parFileText, kParamTextSize + 1);
}
