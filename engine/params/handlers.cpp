// Handlers of the parameter codes: each takes the current item (kwRow, and
// the value in tokPtr / parmLength) and stores it into the scratch record or
// directly into the run context.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "driver/run_context.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/keyword_tables.h"
#include "params/names.h"
#include "params/parser.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

constexpr int kTooLong = 82;
constexpr int kPasswordTooLong = 89;
constexpr int kBadValue = 90;
constexpr std::int32_t kPasswordRoom = 64;

int fail(int number, const char* text)
{
    msg_report(kMsgError, number, text);
    return number;
}

const char* keyword_of(const RunContext* ctx) { return ctx->kwRow != nullptr ? ctx->kwRow->word : ""; }
int fail_keyword(RunContext* ctx, int number) { return fail(number, keyword_of(ctx)); }
int fail_value(RunContext* ctx, int number) { return fail(number, ctx->tokPtr); }

bool defaults_run(const RunContext* ctx) { return ctx->command == 'd'; }
bool from_parameter_file(const RunContext* ctx) { return ctx->parmLevel > 0; }
std::string_view value_of(const RunContext* ctx)
{
    return {ctx->tokPtr, static_cast<std::size_t>(ctx->parmLength)};
}
const char* word(const RunContext* ctx) { return ctx->kwRow->word; }

// A decimal number of at most nine digits (no sign).
bool read_number(const RunContext* ctx, std::int32_t& out)
{
    std::string_view v = value_of(ctx);
    if (v.empty() || v.size() > 9) return false;
    std::int32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// --- flags ---------------------------------------------------------------

enum class Flag { Direction, Method, Aes, Cut, Suppress, NoPath, Header, FileInfo, Delete, DuplicateKey,
                  InDelete, Nothing, UserIo, Refused, NoTest, List, Add, Append, NoReplace };
struct FlagAction {
    const char* word;
    Flag what;
    std::int32_t value;
};
constexpr FlagAction kFlagActions[] = {
    {"decompress", Flag::Direction, 0}, {"uncompress", Flag::Direction, 0}, {"compress", Flag::Direction, 1},
    {"cx8", Flag::Method, 0}, {"eight_bit", Flag::Method, 0}, {"cx7", Flag::Method, 1},
    {"seven_bit", Flag::Method, 1}, {"vr8", Flag::Method, 2}, {"adc", Flag::Method, 3},
    {"ndc", Flag::Method, 4}, {"dc8", Flag::Method, 8}, {"aes", Flag::Aes, 0},
    {"nocut", Flag::Cut, 0}, {"notruncate", Flag::Cut, 0}, {"cut", Flag::Cut, 1}, {"truncate", Flag::Cut, 1},
    {"nosuppress", Flag::Suppress, 0}, {"suppress", Flag::Suppress, 1}, {"nopath", Flag::NoPath, 1},
    {"noheader", Flag::Header, 0}, {"header", Flag::Header, 1},
    {"nofinfo", Flag::FileInfo, 0}, {"finfo", Flag::FileInfo, 1},
    {"nodelete", Flag::Delete, 0}, {"delete", Flag::Delete, 1},
    {"noduplicate_key", Flag::DuplicateKey, 0}, {"duplicate_key", Flag::DuplicateKey, 1},
    {"noidelete", Flag::InDelete, 0}, {"noindelete", Flag::InDelete, 0},
    {"idelete", Flag::InDelete, 1}, {"indelete", Flag::InDelete, 1},
    {"iduplicate_key", Flag::Nothing, 0}, {"induplicate_key", Flag::Nothing, 0},
    {"user_io", Flag::UserIo, 0}, {"iuser_io", Flag::UserIo, 1}, {"inuser_io", Flag::UserIo, 1},
    {"ouser_io", Flag::UserIo, 2}, {"outuser_io", Flag::UserIo, 2},
    {"oduplicate_key", Flag::Refused, 0}, {"outduplicate_key", Flag::Refused, 0},
    {"pos_over_error", Flag::Refused, 0}, {"position_table", Flag::Refused, 0},
    {"notest", Flag::NoTest, 1}, {"list", Flag::List, 0}, {"add", Flag::Add, 1}, {"append", Flag::Append, 1},
    {"noreplace", Flag::NoReplace, 1},
};

int handle_flag(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    for (const FlagAction& a : kFlagActions) {
        if (std::strcmp(a.word, word(ctx)) != 0) continue;
        const auto b = static_cast<std::uint8_t>(a.value);
        switch (a.what) {
        case Flag::Direction: s.direction = a.value; return 0;
        case Flag::Method: s.compMethod = a.value; return 0;
        case Flag::Aes: s.compMethod = 3; s.cryptMode = 32; return 0;
        case Flag::Cut: s.optCut = b; return 0;
        case Flag::Suppress: s.optSuppress = b; return 0;
        case Flag::NoPath: s.optNoPath = b; return 0;
        case Flag::Header: s.header = a.value; return 0;
        case Flag::FileInfo: s.fileInfo = a.value; return 0;
        case Flag::Delete: s.inDelete = a.value; return 0;
        case Flag::DuplicateKey: s.duplicateKey = a.value; return 0;
        case Flag::InDelete: s.cmpInDelete = a.value; return 0;
        case Flag::Nothing: return 0;
        case Flag::UserIo:
            if (defaults_run(ctx)) return fail_keyword(ctx, kBadValue);
            (a.value == 0 ? s.userIo : a.value == 1 ? s.inUserIo : s.outUserIo) = 1;
            return 0;
        case Flag::Refused: return fail_keyword(ctx, kBadValue);
        case Flag::NoTest: ctx->noTest = 1; return 0;
        case Flag::List: return 1;
        case Flag::Add: s.optAdd = 1; return 0;
        case Flag::Append: s.optAppend = 1; return 0;
        case Flag::NoReplace: ctx->noReplace = 1; return 0;  // for this run only, never stored
        }
    }
    return report_unknown_keyword(ctx, keyword_of(ctx));
}

// --- numbers -------------------------------------------------------------

int handle_key_length(RunContext* ctx)
{
    std::int32_t n = 0;
    if (read_number(ctx, n) && n >= 1 && n <= 255) return fail_keyword(ctx, kTooLong);  // keys unsupported
    return fail_value(ctx, kBadValue);
}

// i, optional n, then r: input record size; o, optional u, optional t, then r:
// output record size.
bool is_input_record_size(const char* w)
{
    if (*w++ != 'i') return false;
    if (*w == 'n') ++w;
    return *w == 'r';
}
bool is_output_record_size(const char* w)
{
    if (*w++ != 'o') return false;
    if (*w == 'u') ++w;
    if (*w == 't') ++w;
    return *w == 'r';
}

int handle_record_size(RunContext* ctx)
{
    std::int32_t n = 0;
    const bool inRange = read_number(ctx, n) && n < 32768 && (n > 0 || defaults_run(ctx));
    if (is_input_record_size(word(ctx)) && inRange) {
        ctx->scratch->inRecSize = n;
        return 0;
    }
    if (is_output_record_size(word(ctx)) && inRange) {
        ctx->scratch->outRecSize = n;
        return 0;
    }
    return fail_value(ctx, kBadValue);
}

int handle_archive_record_size(RunContext* ctx)
{
    std::int32_t n = 0;
    if (!read_number(ctx, n) || n > 32768 || (n < 80 && !defaults_run(ctx))) return fail_value(ctx, kBadValue);
    ctx->scratch->recSize = n;
    return 0;
}

int handle_block_size(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    std::int32_t n = 0;
    const bool number = read_number(ctx, n);
    switch (word(ctx)[0]) {
    case 'b':
        if (!number) return fail_value(ctx, kBadValue);
        if (n > 65532) return fail_value(ctx, kTooLong);
        s.blockSize = n;
        return 0;
    case 'i':
    case 'o':
        if (!number || n > 65532) return fail_value(ctx, kBadValue);
        (word(ctx)[0] == 'i' ? s.inBlockSize : s.outBlockSize) = n;
        return 0;
    case 'm':
    case 'r':
        if (!number || n > 65535) return fail_value(ctx, kBadValue);
        s.maxRecords = n;
        return 0;
    default:
        return fail_value(ctx, kBadValue);
    }
}

int handle_buffer_size(RunContext* ctx)
{
    std::int32_t n = 0;
    if (!read_number(ctx, n)) return fail_value(ctx, kBadValue);
    std::int64_t size = n <= 2560 ? std::int64_t{n} * 1024 : n;
    if (size < 2048) size = 2048;
    ctx->scratch->maxBuffer = buffer_size_table()[buffer_size_index(size)];
    return 0;
}

// --- value words ---------------------------------------------------------

// Looks the value up in a value-word table; 255 reports error 90.
bool value_word(RunContext* ctx, const KeywordEntry* table, int& code)
{
    code = lookup_value_word(ctx, table);
    if (code == kw::kEnd) {
        fail_value(ctx, kBadValue);
        return false;
    }
    return true;
}

int handle_attributes(RunContext* ctx)
{
    int code = 0;
    if (!value_word(ctx, words::attributes, code)) return kBadValue;
    ctx->scratch->header = code == 0 ? 0 : 1;
    ctx->scratch->fileInfo = code == 17 ? 1 : 0;
    return 0;
}

// Stores a value word into the field the keyword's side selects.
int handle_word_into(RunContext* ctx, const KeywordEntry* table, std::int32_t& field)
{
    int code = 0;
    if (!value_word(ctx, table, code)) return kBadValue;
    field = code;
    return 0;
}

int handle_device(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const char side = word(ctx)[0];
    return handle_word_into(ctx, words::device, side == 'i' ? s.inDevice : side == 'o' ? s.outDevice : s.device);
}

int handle_yes_no(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const char* w = word(ctx);
    if (std::strcmp(w, "blkmode") == 0 || std::strcmp(w, "blockmode") == 0)
        return handle_word_into(ctx, words::yesNo, s.blkMode);
    if (std::strcmp(w, "fileinfo") == 0) return handle_word_into(ctx, words::yesNo, s.fileInfo);
    if (std::strcmp(w, "header") == 0) return handle_word_into(ctx, words::yesNo, s.header);
    return fail_keyword(ctx, kBadValue);  // the valued duplicate-key forms
}

int handle_mode(RunContext* ctx)
{
    int code = 0;
    if (!value_word(ctx, words::method, code)) return kBadValue;
    ctx->scratch->compMethod = code == 5 ? 3 : code;
    ctx->scratch->cryptMode = code == 5 ? 32 : 0;
    return 0;
}

int handle_option(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    int code = 0;
    if (!value_word(ctx, words::option, code)) return kBadValue;
    switch (code) {
    case 1: s.optAdd = 1; break;
    case 2: s.optAppend = 1; break;
    case 3: s.optCut = 1; break;
    case 4: s.optAdd = 0; break;
    case 5: s.optAppend = 0; break;
    case 6: s.optCut = 0; break;
    case 7: s.optNoPath = 1; break;
    case 8: s.optSuppress = 0; break;
    case 9: s.optNoPath = 0; break;
    case 10: s.optSuppress = 1; break;
    default: return fail_value(ctx, kBadValue);
    }
    return 0;
}

int handle_organization(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const char* w = word(ctx);
    std::int32_t& field = w[0] == 'i' ? s.inOrganization : (w[0] == 'o' && w[1] == 'r') ? s.organization : s.outOrganization;
    return handle_word_into(ctx, words::organization, field);
}

int handle_record_format(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const char side = word(ctx)[0];
    return handle_word_into(ctx, words::recordFormat,
                            side == 'i' ? s.inRecFormat : side == 'o' ? s.outRecFormat : s.recFormat);
}

int handle_close(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const char side = word(ctx)[0];
    return handle_word_into(ctx, words::closeDisp,
                            side == 'i' ? s.inCloseDisp : side == 'o' ? s.outCloseDisp : s.closeDisp);
}

int handle_priority(RunContext* ctx)
{
    int code = 0;
    if (!value_word(ctx, words::priority, code)) return kBadValue;
    // Below normal and idle; the platform can only lower the priority.
    const int nice = code == 1 ? 5 : 19;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current < nice) setpriority(PRIO_PROCESS, 0, nice);
    return 0;
}

// --- character values ----------------------------------------------------

int handle_trim_char(RunContext* ctx)
{
    const std::uint32_t v = read_hex_value(ctx);
    if ((v >> 24) != 1) return fail_value(ctx, kBadValue);
    ctx->trimChar = static_cast<std::int32_t>(v & 0xFF);
    ctx->scratch->optSuppress = 1;
    return 0;
}

int handle_delimiter(RunContext* ctx)
{
    DefinitionsRecord& s = *ctx->scratch;
    const std::uint32_t v = read_hex_value(ctx);
    const std::uint32_t cls = v >> 24;
    const char side = word(ctx)[0];
    if (side == 'p') {
        if (cls != 1) return fail_value(ctx, kBadValue);
        s.padChar = static_cast<std::uint8_t>(v & 0xFF);
        s.padCharGiven = 1;
        return 0;
    }
    if (cls != 1 && cls != 2) return fail_value(ctx, kBadValue);
    (side == 'i' ? s.inRecDelim : side == 'o' ? s.outRecDelim : s.recDelim) = static_cast<std::int32_t>(v);
    return 0;
}

int parse_hex_byte(const char* p, std::uint8_t& out)
{
    unsigned v = 0;
    for (int i = 0; i < 2; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
        if (c >= '0' && c <= '9') v = v * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
        else return 0;
    }
    out = static_cast<std::uint8_t>(v);
    return 1;
}

// One pair "ff:tt" into the table; false when malformed.
bool apply_pair(std::string_view pair, std::uint8_t* table)
{
    std::uint8_t from = 0, to = 0;
    if (pair.size() != 5 || pair[2] != ':' || !parse_hex_byte(pair.data(), from) || !parse_hex_byte(pair.data() + 3, to))
        return false;
    table[from] = to;
    return true;
}

// ascii_ebcdic / ebcdic_ascii: pairs, optionally in parentheses; a list in
// parentheses continues in the text behind the first pair.
int handle_translation_pairs(RunContext* ctx)
{
    std::uint8_t* table = word(ctx)[0] == 'a' ? ctx->scratch->asciiToEbcdic : ctx->scratch->ebcdicToAscii;
    std::string_view first = value_of(ctx);
    const bool list = !first.empty() && first[0] == '(';
    if (list) first.remove_prefix(1);
    if (!apply_pair(first, table)) {
        fail_value(ctx, kBadValue);
        return zc::kNoMemory;
    }
    if (!list) return 0;
    char* p = ctx->parmCursor;
    while (p < ctx->parmEnd) {
        char* q = p;
        while (q < ctx->parmEnd && *q != ',' && *q != ')') ++q;
        if (!apply_pair(std::string_view(p, static_cast<std::size_t>(q - p)), table)) {
            fail(kBadValue, keyword_of(ctx));
            return zc::kNoMemory;
        }
        p = q < ctx->parmEnd ? q + 1 : q;
        if (q < ctx->parmEnd && *q == ')') {
            if (p < ctx->parmEnd && *p == ',') ++p;
            break;
        }
    }
    ctx->parmCursor = p;
    return 0;
}

// --- passwords -----------------------------------------------------------

void wipe_token(RunContext* ctx)
{
    secure_wipe(ctx->tokenBuf, RunContext::kTokenBufSize);
}

void set_password(RunContext* ctx, const std::uint8_t* bytes, std::int32_t length)
{
    secret_hold(ctx->secretHeld);
    secure_wipe(ctx->password, sizeof ctx->password);
    std::memcpy(ctx->password, bytes, static_cast<std::size_t>(length));
    ctx->passwordLen = length;
}

// Ends a password item: the value is blanked in parmText and in tokenBuf.
int finish_password(RunContext* ctx, int result)
{
    mask_password(ctx);
    wipe_token(ctx);
    ctx->tokPtr = ctx->tokenBuf;
    return result;
}

int handle_password(RunContext* ctx, bool ebcdic)
{
    if (ctx->parmLength > kPasswordRoom) return finish_password(ctx, fail_keyword(ctx, kPasswordTooLong));
    set_password(ctx, reinterpret_cast<const std::uint8_t*>(ctx->tokPtr), ctx->parmLength);
    if (ebcdic) {
        const DefinitionsRecord* defs = definitions_loaded();
        if (defs != nullptr)
            for (std::int32_t i = 0; i < ctx->passwordLen; ++i) ctx->password[i] = defs->asciiToEbcdic[ctx->password[i]];
    }
    return finish_password(ctx, 0);
}

int handle_hex_password(RunContext* ctx)
{
    const std::int32_t digits = ctx->parmLength;
    if (digits > 2 * kPasswordRoom) return finish_password(ctx, fail_keyword(ctx, kPasswordTooLong));
    if (digits % 2 != 0) return finish_password(ctx, fail_keyword(ctx, kTooLong));
    std::uint8_t bytes[kPasswordRoom] = {};
    for (std::int32_t i = 0; i < digits / 2; ++i) {
        if (!parse_hex_byte(ctx->tokPtr + 2 * i, bytes[i])) {
            secure_wipe(bytes, sizeof bytes);
            return finish_password(ctx, fail_keyword(ctx, kTooLong));
        }
    }
    set_password(ctx, bytes, digits / 2);
    secure_wipe(bytes, sizeof bytes);
    return finish_password(ctx, 0);
}

int handle_crypt_key(RunContext* ctx)
{
    const int rc = handle_password(ctx, false);
    if (rc == 0) ctx->cryptMode = 32;
    return rc;
}

int handle_crypt_mode(RunContext* ctx)
{
    int code = 0;
    if (!value_word(ctx, words::cryptMode, code)) return kBadValue;
    ctx->cryptMode = code;
    if (code == 0) {
        std::memset(ctx->password, 0, sizeof ctx->password);
        ctx->passwordLen = 0;
    }
    return 0;
}

int handle_secure_info(RunContext* ctx)
{
    int code = 0;
    if (!value_word(ctx, words::secureInfo, code)) return kBadValue;
    ctx->secureInfo = code;
    return 0;
}

// --- texts and exit names ------------------------------------------------

// A heap copy of the value into *text; false when no memory.
bool replace_text(const RunContext* ctx, char*& text, std::int32_t& length)
{
    char* copy = static_cast<char*>(heap_alloc(static_cast<std::size_t>(ctx->parmLength) + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, ctx->tokPtr, static_cast<std::size_t>(ctx->parmLength));
    heap_free(text);
    text = copy;
    length = ctx->parmLength;
    return true;
}

int handle_comment(RunContext* ctx)
{
    if (ctx->parmLength == 0) return 0;
    if (from_parameter_file(ctx) && ctx->commentText != nullptr) return 0;
    return replace_text(ctx, ctx->commentText, ctx->commentLen) ? 0 : zc::kNoMemory;
}

int handle_km_parm(RunContext* ctx)
{
    if (ctx->parmLength == 0) return 0;
    if (from_parameter_file(ctx) && ctx->kmParm != nullptr) return 0;
    return replace_text(ctx, ctx->kmParm, ctx->kmParmLen) ? 0 : zc::kNoMemory;
}

int handle_exit_name(RunContext* ctx)
{
    if (defaults_run(ctx)) return fail_keyword(ctx, kBadValue);
    std::string_view v = value_of(ctx);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.size() > 8) return fail_value(ctx, kTooLong);
    DefinitionsRecord& s = *ctx->scratch;
    const char* w = word(ctx);  // exd10, exd20, exk10, exk20
    unsigned char* field = w[2] == 'd' ? (w[3] == '1' ? s.exitD10 : s.exitD20) : (w[3] == '1' ? s.exitK10 : s.exitK20);
    record_name_set(field, DefinitionsRecord::kExitRoom, v.data(), v.size());
    return 0;
}

int handle_km_library(RunContext* ctx)
{
    if (static_cast<std::size_t>(ctx->parmLength) > kMaxNameLength) return fail_value(ctx, kTooLong);
    if (from_parameter_file(ctx) && !ctx->kmLibParm.empty()) return 0;
    ctx->kmLibParm.set(value_of(ctx));
    return 0;
}

// procedure, procedure(library) or procedure(library)parameter.
int handle_km_exit(RunContext* ctx)
{
    const std::string_view v = value_of(ctx);
    const std::size_t open = v.find('(');
    const std::string_view procedure = v.substr(0, open);
    std::string_view library;
    std::string_view parameter;
    if (open != std::string_view::npos) {
        const std::size_t close = v.find(')', open);
        if (close == std::string_view::npos) return fail_value(ctx, kTooLong);
        library = v.substr(open + 1, close - open - 1);
        parameter = v.substr(close + 1);
    }
    if (procedure.size() > 33 || library.size() > kMaxNameLength) return fail_value(ctx, kTooLong);
    const bool keep = from_parameter_file(ctx);
    if (!(keep && ctx->kmExitName[0] != 0)) {
        std::memcpy(ctx->kmExitName, procedure.data(), procedure.size());
        ctx->kmExitName[procedure.size()] = 0;
    }
    if (!library.empty() && !(keep && !ctx->kmLibParm.empty())) ctx->kmLibParm.set(library);
    if (!parameter.empty() && !(keep && ctx->kmParm != nullptr)) {
        char* copy = static_cast<char*>(heap_alloc(parameter.size() + 1));
        if (copy == nullptr) return zc::kNoMemory;
        std::memcpy(copy, parameter.data(), parameter.size());
        heap_free(ctx->kmParm);
        ctx->kmParm = copy;
        ctx->kmParmLen = static_cast<std::int32_t>(parameter.size());
    }
    return 0;
}

int handle_translate(RunContext* ctx)
{
    std::string_view v = value_of(ctx);
    const char first = v.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
    std::int32_t value = -1;
    if (first == 'a') value = 1;
    else if (first == 'e') value = 2;
    else if (first == 'n') value = 0;
    else if (first == 't' && v.size() == 4 && std::tolower(static_cast<unsigned char>(v[1])) == 'a' &&
             std::tolower(static_cast<unsigned char>(v[2])) == 'b' && (v[3] == '1' || v[3] == '2'))
        value = v[3] == '1' ? 3 : 4;
    if (value < 0) return fail_value(ctx, kBadValue);
    ctx->scratch->translate = value;
    return 0;
}

// --- names ---------------------------------------------------------------

// Reads exactly one name into dest; a list is error 90.
int read_single_name(RunContext* ctx, unsigned char* dest)
{
    ctx->nameDest = dest;
    const int rc = read_name_value(ctx);
    if (rc != 0) return rc == zc::kNoMemory ? rc : fail_value(ctx, rc);
    if (ctx->nameList != nullptr) {
        heap_free_clear(ctx->nameList);
        return fail_keyword(ctx, kBadValue);
    }
    return 0;
}

int handle_name_list(RunContext* ctx, unsigned char* dest, char*& levelList, std::int32_t& levelCount)
{
    ctx->nameDest = dest;
    const int rc = read_name_value(ctx);
    if (rc != 0) return rc == zc::kNoMemory ? rc : fail_value(ctx, rc);
    if (defaults_run(ctx)) {
        std::string_view name(reinterpret_cast<const char*>(dest + 1), dest[0]);
        if (name.find_first_of("*?") != std::string_view::npos) return fail_value(ctx, kTooLong);
        return 0;
    }
    heap_free(levelList);
    levelList = ctx->nameList;
    levelCount = ctx->nameCount;
    ctx->nameList = nullptr;
    return 0;
}

int handle_code_table_name(RunContext* ctx)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ctx, name);
    if (rc != 0) return rc;
    struct stat st {};
    const char* path = reinterpret_cast<const char*>(name + 1);
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (errno == 0 || S_ISDIR(st.st_mode)) errno = EISDIR;
        msg_system(-1);
        return fail(kBadValue, path);
    }
    std::memcpy(ctx->scratch->codeTableName, name, sizeof name);
    return 0;
}

int handle_password_file_name(RunContext* ctx)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ctx, name);
    if (rc != 0) return rc;
    ctx->paFileName.set(std::string_view(reinterpret_cast<const char*>(name + 1), name[0]));
    return 0;
}

int handle_parameter_file_name(RunContext* ctx)
{
    const int rc = read_single_name(ctx, ctx->scratch->parFileName);
    if (rc != 0 || defaults_run(ctx)) return rc;
    const unsigned char* name = ctx->scratch->parFileName;
    ctx->parFileName.set(std::string_view(reinterpret_cast<const char*>(name + 1), name[0]));
    ctx->parFilePending = 1;
    return 0;
}

int handle_log_file_name(RunContext* ctx)
{
    const int rc = read_single_name(ctx, ctx->scratch->logFileName);
    if (rc != 0) return rc;
    log_redirect(reinterpret_cast<const char*>(ctx->scratch->logFileName + 1));
    return 0;
}

// Creates a directory and its missing parents.
bool make_directories(char* path)
{
    for (char* p = path + 1; *p != 0; ++p) {
        if (*p != '/') continue;
        *p = 0;
        const bool ok = mkdir(path, 0777) == 0 || errno == EEXIST;
        *p = '/';
        if (!ok) return false;
    }
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

int handle_output_path(RunContext* ctx)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ctx, name);
    if (rc != 0) return rc;
    char* path = reinterpret_cast<char*>(name + 1);
    if (defaults_run(ctx)) {
        std::memcpy(ctx->scratch->outPath, name, sizeof name);
        return 0;
    }
    struct stat st {};
    char full[4096];
    if (name[0] == 0 || !make_directories(path) || stat(path, &st) != 0 || !S_ISDIR(st.st_mode) ||
        realpath(path, full) == nullptr) {
        if (errno == 0) errno = ENOTDIR;
        msg_system(-1);
        return fail(kBadValue, path);
    }
    if (std::strlen(full) > kMaxNameLength) return fail(kTooLong, path);
    if (ctx->outPath.empty() || !from_parameter_file(ctx)) ctx->outPath.set(full);
    return 0;
}

}  // namespace

int handle_item(RunContext* ctx, int code)
{
    DefinitionsRecord& s = *ctx->scratch;
    if (code < kw::kFirstValued) return handle_flag(ctx);
    switch (code) {
    case 90:
    case 108:
    case 109: return report_unknown_keyword(ctx, keyword_of(ctx));
    case 101: return handle_key_length(ctx);
    case 102: return handle_record_size(ctx);
    case 103: return handle_archive_record_size(ctx);
    case 104: return handle_block_size(ctx);
    case 121: return handle_attributes(ctx);
    case 122: return handle_word_into(ctx, words::characterSet, s.zoltCode);
    case 123: return handle_device(ctx);
    case 124: return handle_word_into(ctx, words::info, s.show);
    case 125: return handle_yes_no(ctx);
    case 126: return handle_mode(ctx);
    case 127: return handle_option(ctx);
    case 128: return handle_organization(ctx);
    case 129: return handle_record_format(ctx);
    case 130: return handle_word_into(ctx, words::show, s.show);
    case 131: return handle_word_into(ctx, words::streamFormat, s.streamFormat);
    case 132:
    case 150: return fail_keyword(ctx, kBadValue);
    case 133: return handle_close(ctx);
    case 139: return handle_trim_char(ctx);
    case 140: return handle_delimiter(ctx);
    case 141: return handle_password(ctx, false);
    case 142: return handle_password(ctx, true);
    case 143: return handle_hex_password(ctx);
    case 144: return handle_password_file_name(ctx);
    case 145: return handle_translation_pairs(ctx);
    case 146: return handle_crypt_mode(ctx);
    case 147: return handle_crypt_key(ctx);
    case 148: return handle_secure_info(ctx);
    case 149: return handle_comment(ctx);
    case 151: return handle_exit_name(ctx);
    case 152: return handle_km_library(ctx);
    case 153: return handle_km_exit(ctx);
    case 154: return handle_km_parm(ctx);
    case 155: return handle_priority(ctx);
    case 160: return handle_code_table_name(ctx);
    case 161: return handle_translate(ctx);
    case 170: return handle_buffer_size(ctx);
    case 180: return handle_name_list(ctx, s.archiveName, ctx->levelInList, ctx->levelInCount);
    case 181:
    case 188: return handle_name_list(ctx, s.cmpInName, ctx->levelCmpList, ctx->levelCmpCount);
    case 182:
    case 189: return handle_name_list(ctx, s.outName, ctx->levelOutList, ctx->levelOutCount);
    case 183: return handle_parameter_file_name(ctx);
    case 184: return handle_log_file_name(ctx);
    case 187: return handle_output_path(ctx);
    case 200:
        fail_keyword(ctx, kBadValue);
        return zc::kNoMemory;
    default: return report_unknown_keyword(ctx, keyword_of(ctx));
    }
}

int handle_password_file_item(RunContext* ctx, int code)
{
    switch (code) {
    case 141:
    case 142:
    case 143:
        if (ctx->passwordLen != 0) {
            wipe_token(ctx);
            return 0;
        }
        return handle_item(ctx, code);
    case 149:
        if (ctx->commentText != nullptr) return 0;
        return handle_item(ctx, code);
    case 146:
    case 147: return handle_item(ctx, code);
    default: return kw::kEnd;
    }
}

void wipe_token_buffer(RunContext* ctx) { wipe_token(ctx); }
