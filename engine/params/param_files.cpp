// Parameter files and the password file: line reading with the comment
// rules, joining a parameter file's items into one text, and refusing a
// parameter file that was read already (a file naming itself directly or
// through others).
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/log.h"
#include "params/keyword_tables.h"
#include "params/names.h"
#include "params/parser.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

constexpr int kMalformed = 82;
constexpr int kRefused = 90;
constexpr int kParamFileMessage = 2044;

std::FILE* open_file(RunContext* ctx) { return static_cast<std::FILE*>(ctx->parmFile); }

// The open of a parameter or password file failed or its read failed:
// message 2044 with the name, then the system's text.
int report_file_error(const char* name, int err)
{
    msg_info(kParamFileMessage, name);
    errno = err;
    msg_system(-1);
    return zc::system_error(err);
}

bool already_read(const RunContext* ctx, const char* fullName)
{
    const unsigned char* entry = nullptr;
    for (std::int32_t i = 0; i < ctx->parFilesReadCount; ++i) {
        entry = name_list_next(ctx->parFilesRead, entry);
        if (std::strcmp(reinterpret_cast<const char*>(entry + 1), fullName) == 0) return true;
    }
    return false;
}

// Notes a file as read; the list grows as needed.
bool remember_read(RunContext* ctx, const char* fullName)
{
    const std::size_t n = std::strlen(fullName);
    const std::size_t used = static_cast<std::size_t>(ctx->parFilesReadBytes);
    char* grown = static_cast<char*>(heap_alloc(used + n + 2));
    if (grown == nullptr) return false;
    if (ctx->parFilesRead != nullptr) std::memcpy(grown, ctx->parFilesRead, used);
    grown[used] = static_cast<char>(n);
    std::memcpy(grown + used + 1, fullName, n + 1);
    heap_free(ctx->parFilesRead);
    ctx->parFilesRead = grown;
    ctx->parFilesReadBytes = static_cast<std::int32_t>(used + n + 2);
    ++ctx->parFilesReadCount;
    return true;
}

// The useful part of a parameter file line: up to the first blank or '!'.
std::size_t useful_length(const char* line)
{
    std::size_t n = 0;
    while (line[n] != 0 && static_cast<unsigned char>(line[n]) > 0x20 && line[n] != '!') ++n;
    return n;
}

}  // namespace

int read_parameter_file(RunContext* ctx, const char* name)
{
    if (ctx->parmFile != nullptr) {
        log_raw("%s\n", "Internal Errror Open PasswordFile");
        msg_report(kMsgError, zc::kAllocDuringRun);
        return zc::kNoMemory;
    }
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return report_file_error(name, errno);
    char full[PATH_MAX];
    if (realpath(name, full) != nullptr && std::strlen(full) <= kMaxNameLength) ctx->parFileFullName.set(full);
    else ctx->parFileFullName.set(name);
    ctx->parmFile = file;
    return 0;
}

void close_parameter_file(RunContext* ctx)
{
    if (ctx->parmFile != nullptr) std::fclose(open_file(ctx));
    ctx->parmFile = nullptr;
}

int read_parameter_line(RunContext* ctx, const char* name, char* line)
{
    std::FILE* file = open_file(ctx);
    for (;;) {
        char raw[kParamLineSize + 3];
        if (std::fgets(raw, sizeof raw, file) == nullptr) {
            if (std::ferror(file)) return report_file_error(name, errno != 0 ? errno : EIO);
            return zc::kEndOfData;
        }
        std::size_t n = std::strlen(raw);
        const bool complete = n > 0 && raw[n - 1] == '\n';
        if (complete) --n;
        if (n > 0 && raw[n - 1] == '\r') --n;
        raw[n] = 0;
        if (n > kParamLineSize || (!complete && !std::feof(file))) {
            secure_wipe(raw, sizeof raw);
            msg_info(kParamFileMessage, name);
            msg_report(kMsgError, kMalformed, name);
            return kMalformed;
        }
        const char* p = raw;
        while (*p != 0 && static_cast<unsigned char>(*p) < 0x21) ++p;
        if (*p == 0 || *p == '!' || *p == ';') continue;
        std::strcpy(line, p);
        secure_wipe(raw, sizeof raw);
        return 0;
    }
}

int load_parameter_file_text(RunContext* ctx, std::int32_t& textLength)
{
    const char* name = ctx->parFileName.c_str();
    char full[PATH_MAX];
    if (realpath(name, full) != nullptr && already_read(ctx, full)) {
        // A parameter file that names itself, directly or through others.
        msg_info(kParamFileMessage, name);
        msg_report(kMsgError, kRefused, name);
        return kRefused;
    }
    int rc = read_parameter_file(ctx, name);
    if (rc != 0) return rc;
    if (!remember_read(ctx, ctx->parFileFullName.c_str())) {
        close_parameter_file(ctx);
        return zc::kNoMemory;
    }
    if (ctx->parFileText == nullptr) {
        ctx->parFileText = static_cast<char*>(heap_alloc(kParamTextSize + 1));
        if (ctx->parFileText == nullptr) {
            close_parameter_file(ctx);
            return zc::kNoMemory;
        }
    }
    char* text = ctx->parFileText;
    std::size_t used = 0;
    char line[kParamLineSize + 1];
    while ((rc = read_parameter_line(ctx, name, line)) == 0) {
        const std::size_t n = useful_length(line);
        const std::size_t need = n + (used > 0 ? 1 : 0);
        if (used + need > kParamTextSize) break;  // full: the rest of the file is ignored
        if (used > 0) text[used++] = ',';
        std::memcpy(text + used, line, n);
        used += n;
    }
    secure_wipe(line, sizeof line);
    close_parameter_file(ctx);
    if (rc != 0 && rc != zc::kEndOfData) return rc;
    text[used] = 0;
    textLength = static_cast<std::int32_t>(used);
    return 0;
}

int read_password_file(RunContext* ctx)
{
    char name[kMaxNameLength + 1];
    std::snprintf(name, sizeof name, "%s", ctx->paFileName.c_str());
    int rc = read_parameter_file(ctx, name);
    if (rc != 0) return rc;
    char line[kParamLineSize + 1];
    while ((rc = read_parameter_line(ctx, name, line)) == 0) {
        // Keyword: up to the first ',' or '=', lower-cased; value: the rest.
        std::size_t k = 0;
        while (line[k] != 0 && line[k] != ',' && line[k] != '=') ++k;
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if (line[k] != '=' || (first != 'c' && first != 'l' && first != 'p') || k >= 32) break;
        char keyword[32];
        for (std::size_t i = 0; i < k; ++i) keyword[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        const KeywordEntry* table = keyword_table(first);
        const KeywordEntry* row = match_row(table, std::string_view(keyword, k));
        if (row != nullptr && row->code < kw::kFirstValued) {
            const KeywordEntry* twin = row + 1;
            row = (twin->code != kw::kEnd && std::strncmp(twin->word, keyword, k) == 0) ? twin : nullptr;
        }
        if (row == nullptr) break;
        const std::size_t valueLength = std::strlen(line + k + 1);
        std::memcpy(ctx->tokenBuf, line + k + 1, valueLength + 1);
        ctx->tokPtr = ctx->tokenBuf;
        ctx->parmLength = static_cast<std::int32_t>(valueLength);
        ctx->kwRow = row;
        ctx->kwStart = line;
        ctx->valueRawStart = ctx->valueRawEnd = nullptr;
        const int result = handle_password_file_item(ctx, row->code);
        wipe_token_buffer(ctx);
        if (result == kw::kEnd) break;  // not a password-file item: reading ends
        if (result != 0) {
            rc = result;
            break;
        }
    }
    secure_wipe(line, sizeof line);
    close_parameter_file(ctx);
    return rc == zc::kEndOfData || rc == 0 ? 0 : rc;
}
