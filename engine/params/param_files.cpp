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
#include "params/parse_steps.h"
#include "params/parser_state.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {


std::FILE* open_file(ParserState* ps) { return static_cast<std::FILE*>(ps->parmFile); }

// The open of a parameter or password file failed or its read failed:
// message 2044 with the name, then the system's text.
int report_file_error(const char* name, int err)
{
    msg_info(Echo::ParamFile, name);
    errno = err;
    msg_system(-1);
    return zc::system_error(err);
}

bool already_read(const ParserState* ps, const char* fullName)
{
    const unsigned char* entry = nullptr;
    for (std::int32_t i = 0; i < ps->parFilesReadCount; ++i) {
        entry = name_list_next(ps->parFilesRead, entry);
        if (std::strcmp(reinterpret_cast<const char*>(entry + 1), fullName) == 0) return true;
    }
    return false;
}

// Notes a file as read; the list grows as needed.
bool remember_read(ParserState* ps, const char* fullName)
{
    const std::size_t n = std::strlen(fullName);
    const std::size_t used = static_cast<std::size_t>(ps->parFilesReadBytes);
    char* grown = static_cast<char*>(heap_alloc(used + n + 2));
    if (grown == nullptr) return false;
    if (ps->parFilesRead != nullptr) std::memcpy(grown, ps->parFilesRead, used);
    grown[used] = static_cast<char>(n);
    std::memcpy(grown + used + 1, fullName, n + 1);
    heap_free(ps->parFilesRead);
    ps->parFilesRead = grown;
    ps->parFilesReadBytes = static_cast<std::int32_t>(used + n + 2);
    ++ps->parFilesReadCount;
    return true;
}

// The useful part of a parameter file line: up to the first blank or '!'.
std::size_t useful_length(const char* line)
{
    // "level=5 !fast" gives 7. The unsigned comparison keeps bytes above 0x7F as useful characters
    // instead of treating them as negative.
    std::size_t n = 0;
    while (line[n] != 0 && static_cast<unsigned char>(line[n]) > 0x20 && line[n] != '!') ++n;
    return n;
}

}  // namespace

int read_parameter_file(ParserState* ps, const char* name)
{
    if (ps->parmFile != nullptr) {
        log_raw("%s\n", "Internal Errror Open PasswordFile");
        msg_report(kMsgError, Msg::AllocationFailed);
        return zc::kNoMemory;
    }
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return report_file_error(name, errno);
    char full[PATH_MAX];
    if (realpath(name, full) != nullptr && std::strlen(full) <= kMaxNameLength) ps->parFileFullName.set(full);
    else ps->parFileFullName.set(name);
    ps->parmFile = file;
    return 0;
}

void close_parameter_file(ParserState* ps)
{
    if (ps->parmFile != nullptr) std::fclose(open_file(ps));
    ps->parmFile = nullptr;
}

int read_parameter_line(ParserState* ps, const char* name, char* line)
{
    std::FILE* file = open_file(ps);
    for (;;) {
        char raw[kParamLineSize + 3];
        if (std::fgets(raw, sizeof raw, file) == nullptr) {
            if (std::ferror(file)) return report_file_error(name, errno != 0 ? errno : EIO);
            return code(Flow::EndOfData);
        }
        std::size_t n = std::strlen(raw);
        const bool complete = n > 0 && raw[n - 1] == '\n';
        if (complete) --n;
        if (n > 0 && raw[n - 1] == '\r') --n;
        raw[n] = 0;
        if (n > kParamLineSize || (!complete && !std::feof(file))) {
            secure_wipe(raw, sizeof raw);
            msg_info(Echo::ParamFile, name);
            msg_report(kMsgError, Msg::ValueTooLong, name);
            return code(Msg::ValueTooLong);
        }
        const char* p = raw;
        while (*p != 0 && static_cast<unsigned char>(*p) < 0x21) ++p;
        if (*p == 0 || *p == '!' || *p == ';') continue;
        std::strcpy(line, p);
        secure_wipe(raw, sizeof raw);
        return 0;
    }
}

int load_parameter_file_text(ParserState* ps, std::int32_t& textLength)
{
    const char* name = ps->parFileName.c_str();
    char full[PATH_MAX];
    if (realpath(name, full) != nullptr && already_read(ps, full)) {
        // A parameter file that names itself, directly or through others.
        msg_info(Echo::ParamFile, name);
        msg_report(kMsgError, Msg::ParameterFileLoop);
        return code(Msg::ParameterFileLoop);
    }
    int rc = read_parameter_file(ps, name);
    if (rc != 0) return rc;
    if (!remember_read(ps, ps->parFileFullName.c_str())) {
        close_parameter_file(ps);
        return zc::kNoMemory;
    }
    if (ps->parFileText == nullptr) {
        ps->parFileText = static_cast<char*>(heap_alloc(kParamTextSize + 1));
        if (ps->parFileText == nullptr) {
            close_parameter_file(ps);
            return zc::kNoMemory;
        }
    }
    char* text = ps->parFileText;
    std::size_t used = 0;
    char line[kParamLineSize + 1];
    while ((rc = read_parameter_line(ps, name, line)) == 0) {
        const std::size_t n = useful_length(line);
        const std::size_t need = n + (used > 0 ? 1 : 0);
        if (used + need > kParamTextSize) break;  // full: the rest of the file is ignored
        if (used > 0) text[used++] = ',';
        std::memcpy(text + used, line, n);
        used += n;
    }
    secure_wipe(line, sizeof line);
    close_parameter_file(ps);
    if (rc != 0 && rc != Flow::EndOfData) return rc;
    text[used] = 0;
    textLength = static_cast<std::int32_t>(used);
    return 0;
}

int read_password_file(ParserState* ps)
{
    char name[kMaxNameLength + 1];
    std::snprintf(name, sizeof name, "%s", ps->paFileName.c_str());
    int rc = read_parameter_file(ps, name);
    if (rc != 0) return rc;
    char line[kParamLineSize + 1];
    while ((rc = read_parameter_line(ps, name, line)) == 0) {
        // Keyword: up to the first ',' or '=', lower-cased; value: the rest.
        std::size_t k = 0;
        while (line[k] != 0 && line[k] != ',' && line[k] != '=') ++k;
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if (line[k] != '=' || (first != 'c' && first != 'l' && first != 'p') || k >= 32) break;
        char keyword[32];
        for (std::size_t i = 0; i < k; ++i) keyword[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        const KeywordEntry* table = keyword_table(first);
        const KeywordEntry* row = match_row(table, std::string_view(keyword, k));
        if (row != nullptr && row->form == ValueForm::None) row = valued_twin(row, std::string_view(keyword, k));
        if (row == nullptr) break;
        const std::size_t valueLength = std::strlen(line + k + 1);
        std::memcpy(ps->tokenBuf, line + k + 1, valueLength + 1);
        ps->tokPtr = ps->tokenBuf;
        ps->tokLength = static_cast<std::int32_t>(valueLength);
        ps->kwRow = row;
        ps->kwStart = line;
        ps->valueRawStart = ps->valueRawEnd = nullptr;
        const int result = handle_password_file_item(ps);
        wipe_token_buffer(ps);
        if (result == kNotPasswordFileItem) break;  // reading ends
        if (result != 0) {
            rc = result;
            break;
        }
    }
    secure_wipe(line, sizeof line);
    close_parameter_file(ps);
    return rc == Flow::EndOfData || rc == 0 ? 0 : rc;
}
