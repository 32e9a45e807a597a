// Handlers of the keyword rows: each takes the current item (the row, and
// the value in tokPtr / tokLength) and stores it into the scratch record at
// the row's field, or directly into the settings.
#include "params/keyword_handlers.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/names.h"
#include "params/parse_steps.h"
#include "params/parser.h"
#include "params/parser_state.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

// In bytes of the finished password, so the hexadecimal form may have twice as many digits, 128.
constexpr std::int32_t kPasswordRoom = 64;

// A message whose text takes one string, checked where it is named.
using OneTextMsg = msg_detail::CheckedFor<const char*>;

int fail(OneTextMsg m, const char* text)
{
    msg_report(kMsgError, m, text);
    return code(m.id);
}

const char* keyword_of(const ParserState* ps) { return ps->kwRow != nullptr ? ps->kwRow->word : ""; }
int fail_keyword(ParserState* ps, OneTextMsg m) { return fail(m, keyword_of(ps)); }
int fail_value(ParserState* ps, OneTextMsg m) { return fail(m, ps->tokPtr); }

bool defaults_run(const ParserState* ps) { return ps->settings.command == 'd'; }
bool from_parameter_file(const ParserState* ps) { return ps->parmLevel > 0; }
std::string_view value_of(const ParserState* ps)
{
    return {ps->tokPtr, static_cast<std::size_t>(ps->tokLength)};
}

// The scratch record's member the row sets.
template <class T>
T& field_of(ParserState* ps, const KeywordEntry& row)
{
    return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(ps->scratch) + row.field);
}
std::int32_t& number_field(ParserState* ps, const KeywordEntry& row) { return field_of<std::int32_t>(ps, row); }
unsigned char* name_field(ParserState* ps, const KeywordEntry& row) { return &field_of<unsigned char>(ps, row); }

// A decimal number of at most nine digits (no sign).
bool read_number(const ParserState* ps, std::int32_t& out)
{
    std::string_view v = value_of(ps);
    if (v.empty() || v.size() > 9) return false;
    std::int32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// Looks the value up in a value-word table; a word it does not hold is
// reported as a bad value.
bool value_word(ParserState* ps, const ValueWord* table, int& found)
{
    found = lookup_value_word(ps, table);
    if (found == kNoValueWord) {
        fail_value(ps, Msg::BadValue);
        return false;
    }
    return true;
}

// Stores a value word into the row's field.
int word_into_field(ParserState* ps, const KeywordEntry& row, const ValueWord* table)
{
    int found = 0;
    if (!value_word(ps, table, found)) return code(Msg::BadValue);
    number_field(ps, row) = found;
    return 0;
}

// Reads two characters without a length, so the caller must make sure they exist. Returns 1 on
// success; on 0 the output byte is unchanged. "4F" gives 4 * 16 + 15 = 79.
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
    // The size test comes first because the following ones read fixed positions. "41:c1" sets
    // entry 0x41 to 0xC1, and the table is not touched unless both bytes are valid.
    if (pair.size() != 5 || pair[2] != ':' || !parse_hex_byte(pair.data(), from) || !parse_hex_byte(pair.data() + 3, to))
        return false;
    table[from] = to;
    return true;
}

void set_password(ParserState* ps, const std::uint8_t* bytes, std::int32_t length)
{
    RunSettings& s = ps->settings;
    secret_hold(s.secretHeld);
    secure_wipe(s.password, sizeof s.password);
    std::memcpy(s.password, bytes, static_cast<std::size_t>(length));
    s.passwordLen = length;
}

// Ends a password item: the value is blanked in parmText and in tokenBuf.
int finish_password(ParserState* ps, int result)
{
    mask_password(ps);
    wipe_token_buffer(ps);
    ps->tokPtr = ps->tokenBuf;
    return result;
}

int take_text_password(ParserState* ps, bool ebcdic)
{
    if (ps->tokLength > kPasswordRoom) return finish_password(ps, fail_keyword(ps, Msg::PasswordTooLong));
    set_password(ps, reinterpret_cast<const std::uint8_t*>(ps->tokPtr), ps->tokLength);
    RunSettings& s = ps->settings;
    if (ebcdic) {
        const DefinitionsRecord* defs = definitions_loaded();
        if (defs != nullptr)
            for (std::int32_t i = 0; i < s.passwordLen; ++i) s.password[i] = defs->asciiToEbcdic[s.password[i]];
    }
    return finish_password(ps, 0);
}

// A heap copy of the value into text; false when no memory.
bool replace_text(const ParserState* ps, char*& text, std::int32_t& length)
{
    char* copy = static_cast<char*>(heap_alloc(static_cast<std::size_t>(ps->tokLength) + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, ps->tokPtr, static_cast<std::size_t>(ps->tokLength));
    heap_free(text);
    text = copy;
    length = ps->tokLength;
    return true;
}

// Reads exactly one name into dest; a list is a bad value.
int read_single_name(ParserState* ps, unsigned char* dest)
{
    ps->nameDest = dest;
    const int rc = read_name_value(ps);
    if (rc != 0) return rc == zc::kNoMemory ? rc : fail(Msg::ValueTooLong, ps->tokPtr);
    if (ps->nameList != nullptr) {
        heap_free_clear(ps->nameList);
        return fail_keyword(ps, Msg::BadValue);
    }
    return 0;
}

int take_name_list(ParserState* ps, unsigned char* dest, char*& levelList, std::int32_t& levelCount)
{
    ps->nameDest = dest;
    const int rc = read_name_value(ps);
    if (rc != 0) return rc == zc::kNoMemory ? rc : fail(Msg::ValueTooLong, ps->tokPtr);
    if (defaults_run(ps)) {
        std::string_view name(reinterpret_cast<const char*>(dest + 1), dest[0]);
        if (name.find_first_of("*?") != std::string_view::npos) return fail_value(ps, Msg::ValueTooLong);
        return 0;
    }
    heap_free(levelList);
    levelList = ps->nameList;
    levelCount = ps->nameCount;
    ps->nameList = nullptr;
    return 0;
}

// Creates a directory and its missing parents.
bool make_directories(char* path)
{
    // Starts behind the first character so that a leading '/' is not cut to an empty path. "/a/b"
    // creates "/a" in the loop and "/a/b" after it. The path must be writable and not empty.
    for (char* p = path + 1; *p != 0; ++p) {
        if (*p != '/') continue;
        *p = 0;
        // An existing entry counts as success whatever its type; handle_output_path checks
        // afterwards that the result is a directory. The slash is put back before the test, so the
        // path is whole again for messages.
        const bool ok = mkdir(path, 0777) == 0 || errno == EEXIST;
        *p = '/';
        if (!ok) return false;
    }
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

}  // namespace

namespace handlers {

// --- switches --------------------------------------------------------------

int set_number(ParserState* ps, const KeywordEntry& row)
{
    number_field(ps, row) = row.value;
    return 0;
}

int set_byte(ParserState* ps, const KeywordEntry& row)
{
    field_of<std::uint8_t>(ps, row) = static_cast<std::uint8_t>(row.value);
    return 0;
}

int choose_aes(ParserState* ps, const KeywordEntry&)
{
    ps->scratch->compMethod = 3;
    ps->scratch->cryptMode = 32;
    return 0;
}

int accept(ParserState*, const KeywordEntry&) { return 0; }

int set_user_io(ParserState* ps, const KeywordEntry& row)
{
    if (defaults_run(ps)) return fail_keyword(ps, Msg::BadValue);
    number_field(ps, row) = 1;
    return 0;
}

int set_no_test(ParserState* ps, const KeywordEntry&)
{
    ps->settings.noTest = 1;
    return 0;
}

// For this run only, never stored in a record.
int set_no_replace(ParserState* ps, const KeywordEntry&)
{
    ps->settings.noReplace = 1;
    return 0;
}

int list_request(ParserState*, const KeywordEntry&) { return kListRequest; }

// --- refused keywords ------------------------------------------------------

int refuse_unknown(ParserState* ps, const KeywordEntry&) { return report_unknown_keyword(ps, keyword_of(ps)); }

int refuse_value(ParserState* ps, const KeywordEntry&) { return fail_keyword(ps, Msg::BadValue); }

int refuse_format(ParserState* ps, const KeywordEntry&)
{
    fail_keyword(ps, Msg::BadValue);
    return zc::kNoMemory;
}

// Key definitions are not supported: a well-formed length is refused as too long.
int take_key_length(ParserState* ps, const KeywordEntry&)
{
    std::int32_t n = 0;
    if (read_number(ps, n) && n >= 1 && n <= 255) return fail_keyword(ps, Msg::ValueTooLong);
    return fail_value(ps, Msg::BadValue);
}

// --- numbers ---------------------------------------------------------------

// A record size of the input or output side; the rows of sizes the
// language names but does not take (insize, outsize, key positions) have
// no field and refuse every value.
int take_record_size(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    const bool inRange = read_number(ps, n) && n < 32768 && (n > 0 || defaults_run(ps));
    if (row.field == kNoField || !inRange) return fail_value(ps, Msg::BadValue);
    number_field(ps, row) = n;
    return 0;
}

int take_archive_record_size(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    if (!read_number(ps, n) || n > 32768 || (n < 80 && !defaults_run(ps))) return fail_value(ps, Msg::BadValue);
    number_field(ps, row) = n;
    return 0;
}

int take_block_size(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    if (!read_number(ps, n)) return fail_value(ps, Msg::BadValue);
    if (n > 65532) return fail_value(ps, Msg::ValueTooLong);
    number_field(ps, row) = n;
    return 0;
}

int take_number(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    if (!read_number(ps, n) || n > row.value) return fail_value(ps, Msg::BadValue);
    number_field(ps, row) = n;
    return 0;
}

// Kilobytes up to 2560, bytes above; the next size of the buffer size table.
int take_buffer_size(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    if (!read_number(ps, n)) return fail_value(ps, Msg::BadValue);
    std::int64_t size = n <= 2560 ? std::int64_t{n} * 1024 : n;
    if (size < 2048) size = 2048;
    number_field(ps, row) = buffer_size_table()[buffer_size_index(size)];
    return 0;
}

// --- value words -----------------------------------------------------------

int take_attributes(ParserState* ps, const KeywordEntry&)
{
    int found = 0;
    if (!value_word(ps, words::attributes, found)) return code(Msg::BadValue);
    ps->scratch->header = found == 0 ? 0 : 1;
    ps->scratch->fileInfo = found == 17 ? 1 : 0;
    return 0;
}

int take_character_set(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::characterSet); }
int take_device(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::device); }
int take_info(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::info); }
int take_yes_no(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::yesNo); }
int take_organization(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::organization); }
int take_record_format(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::recordFormat); }
int take_show(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::show); }
int take_stream_format(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::streamFormat); }
int take_close_disp(ParserState* ps, const KeywordEntry& row) { return word_into_field(ps, row, words::closeDisp); }

// The method word "aes" is ADC with AES encryption.
int take_mode(ParserState* ps, const KeywordEntry&)
{
    int found = 0;
    if (!value_word(ps, words::method, found)) return code(Msg::BadValue);
    ps->scratch->compMethod = found == 5 ? 3 : found;
    ps->scratch->cryptMode = found == 5 ? 32 : 0;
    return 0;
}

int take_option(ParserState* ps, const KeywordEntry&)
{
    DefinitionsRecord& s = *ps->scratch;
    int found = 0;
    if (!value_word(ps, words::option, found)) return code(Msg::BadValue);
    switch (found) {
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
    default: return fail_value(ps, Msg::BadValue);
    }
    return 0;
}

int take_priority(ParserState* ps, const KeywordEntry&)
{
    int found = 0;
    if (!value_word(ps, words::priority, found)) return code(Msg::BadValue);
    // Below normal and idle; the platform can only lower the priority.
    const int nice = found == 1 ? 5 : 19;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current < nice) setpriority(PRIO_PROCESS, 0, nice);
    return 0;
}

// a/e, e/a, none, tab1, tab2 (by their first letters).
int take_translate(ParserState* ps, const KeywordEntry& row)
{
    std::string_view v = value_of(ps);
    const char first = v.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
    std::int32_t value = -1;
    if (first == 'a') value = 1;
    else if (first == 'e') value = 2;
    else if (first == 'n') value = 0;
    else if (first == 't' && v.size() == 4 && std::tolower(static_cast<unsigned char>(v[1])) == 'a' &&
             std::tolower(static_cast<unsigned char>(v[2])) == 'b' && (v[3] == '1' || v[3] == '2'))
        value = v[3] == '1' ? 3 : 4;
    if (value < 0) return fail_value(ps, Msg::BadValue);
    number_field(ps, row) = value;
    return 0;
}

// --- character values ------------------------------------------------------

int take_trim_char(ParserState* ps, const KeywordEntry&)
{
    const std::uint32_t v = read_hex_value(ps);
    if ((v >> 24) != 1) return fail_value(ps, Msg::BadValue);
    ps->settings.trimChar = static_cast<std::int32_t>(v & 0xFF);
    ps->scratch->optSuppress = 1;
    return 0;
}

// Threads to decode the blocks with: 0 one per core, up to the row's value.
int take_threads(ParserState* ps, const KeywordEntry& row)
{
    std::int32_t n = 0;
    if (!read_number(ps, n) || n > row.value) return fail_value(ps, Msg::BadValue);
    ps->settings.threads = n;
    return 0;
}

int take_pad_char(ParserState* ps, const KeywordEntry& row)
{
    const std::uint32_t v = read_hex_value(ps);
    if ((v >> 24) != 1) return fail_value(ps, Msg::BadValue);
    field_of<std::uint8_t>(ps, row) = static_cast<std::uint8_t>(v & 0xFF);
    ps->scratch->padCharGiven = 1;
    return 0;
}

int take_delimiter(ParserState* ps, const KeywordEntry& row)
{
    const std::uint32_t v = read_hex_value(ps);
    const std::uint32_t cls = v >> 24;
    if (cls != 1 && cls != 2) return fail_value(ps, Msg::BadValue);
    number_field(ps, row) = static_cast<std::int32_t>(v);
    return 0;
}

// ascii_ebcdic / ebcdic_ascii: pairs, optionally in parentheses; a list in
// parentheses continues in the text behind the first pair. A malformed
// pair ends the parse (-1) after its report.
int take_translation_pairs(ParserState* ps, const KeywordEntry& row)
{
    std::uint8_t* table = name_field(ps, row);
    std::string_view first = value_of(ps);
    const bool list = !first.empty() && first[0] == '(';
    if (list) first.remove_prefix(1);
    if (!apply_pair(first, table)) {
        fail_value(ps, Msg::BadValue);
        return zc::kNoMemory;
    }
    if (!list) return 0;
    char* p = ps->parmCursor;
    while (p < ps->parmEnd) {
        char* q = p;
        while (q < ps->parmEnd && *q != ',' && *q != ')') ++q;
        if (!apply_pair(std::string_view(p, static_cast<std::size_t>(q - p)), table)) {
            fail_keyword(ps, Msg::BadValue);
            return zc::kNoMemory;
        }
        p = q < ps->parmEnd ? q + 1 : q;
        if (q < ps->parmEnd && *q == ')') {
            if (p < ps->parmEnd && *p == ',') ++p;
            break;
        }
    }
    ps->parmCursor = p;
    return 0;
}

// --- passwords and encryption ---------------------------------------------

int take_password(ParserState* ps, const KeywordEntry&) { return take_text_password(ps, false); }
int take_ebcdic_password(ParserState* ps, const KeywordEntry&) { return take_text_password(ps, true); }

int take_hex_password(ParserState* ps, const KeywordEntry&)
{
    const std::int32_t digits = ps->tokLength;
    if (digits > 2 * kPasswordRoom) return finish_password(ps, fail_keyword(ps, Msg::PasswordTooLong));
    if (digits % 2 != 0) return finish_password(ps, fail_keyword(ps, Msg::ValueTooLong));
    std::uint8_t bytes[kPasswordRoom] = {};
    for (std::int32_t i = 0; i < digits / 2; ++i) {
        if (!parse_hex_byte(ps->tokPtr + 2 * i, bytes[i])) {
            secure_wipe(bytes, sizeof bytes);
            return finish_password(ps, fail_keyword(ps, Msg::ValueTooLong));
        }
    }
    set_password(ps, bytes, digits / 2);
    secure_wipe(bytes, sizeof bytes);
    return finish_password(ps, 0);
}

int take_password_file_name(ParserState* ps, const KeywordEntry&)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ps, name);
    if (rc != 0) return rc;
    ps->paFileName.set(std::string_view(reinterpret_cast<const char*>(name + 1), name[0]));
    return 0;
}

int take_crypt_mode(ParserState* ps, const KeywordEntry&)
{
    RunSettings& s = ps->settings;
    int found = 0;
    if (!value_word(ps, words::cryptMode, found)) return code(Msg::BadValue);
    s.cryptMode = found;
    if (found == 0) {
        secure_wipe(s.password, sizeof s.password);
        s.passwordLen = 0;
    }
    return 0;
}

int take_crypt_key(ParserState* ps, const KeywordEntry&)
{
    const int rc = take_text_password(ps, false);
    if (rc == 0) ps->settings.cryptMode = 32;
    return rc;
}

int take_secure_info(ParserState* ps, const KeywordEntry&)
{
    int found = 0;
    if (!value_word(ps, words::secureInfo, found)) return code(Msg::BadValue);
    ps->settings.secureInfo = found;
    return 0;
}

// --- texts and exits -------------------------------------------------------

// A comment of the request wins over one of a parameter file.
int take_comment(ParserState* ps, const KeywordEntry&)
{
    RunSettings& s = ps->settings;
    if (ps->tokLength == 0) return 0;
    if (from_parameter_file(ps) && s.commentText != nullptr) return 0;
    return replace_text(ps, s.commentText, s.commentLen) ? 0 : zc::kNoMemory;
}

int take_km_parm(ParserState* ps, const KeywordEntry&)
{
    RunSettings& s = ps->settings;
    if (ps->tokLength == 0) return 0;
    if (from_parameter_file(ps) && s.kmParm != nullptr) return 0;
    return replace_text(ps, s.kmParm, s.kmParmLen) ? 0 : zc::kNoMemory;
}

int take_exit_name(ParserState* ps, const KeywordEntry& row)
{
    if (defaults_run(ps)) return fail_keyword(ps, Msg::BadValue);
    std::string_view v = value_of(ps);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.size() > 8) return fail_value(ps, Msg::ValueTooLong);
    record_name_set(name_field(ps, row), DefinitionsRecord::kExitRoom, v.data(), v.size());
    return 0;
}

int take_km_library(ParserState* ps, const KeywordEntry&)
{
    RunSettings& s = ps->settings;
    if (static_cast<std::size_t>(ps->tokLength) > kMaxNameLength) return fail_value(ps, Msg::ValueTooLong);
    if (from_parameter_file(ps) && !s.kmLibParm.empty()) return 0;
    s.kmLibParm.set(value_of(ps));
    return 0;
}

// procedure, procedure(library) or procedure(library)parameter.
int take_km_exit(ParserState* ps, const KeywordEntry&)
{
    RunSettings& s = ps->settings;
    const std::string_view v = value_of(ps);
    const std::size_t open = v.find('(');
    const std::string_view procedure = v.substr(0, open);
    std::string_view library;
    std::string_view parameter;
    if (open != std::string_view::npos) {
        const std::size_t close = v.find(')', open);
        if (close == std::string_view::npos) return fail_value(ps, Msg::ValueTooLong);
        library = v.substr(open + 1, close - open - 1);
        parameter = v.substr(close + 1);
    }
    if (procedure.size() > 33 || library.size() > kMaxNameLength) return fail_value(ps, Msg::ValueTooLong);
    const bool keep = from_parameter_file(ps);
    if (!(keep && s.kmExitName[0] != 0)) {
        std::memcpy(s.kmExitName, procedure.data(), procedure.size());
        s.kmExitName[procedure.size()] = 0;
    }
    if (!library.empty() && !(keep && !s.kmLibParm.empty())) s.kmLibParm.set(library);
    if (!parameter.empty() && !(keep && s.kmParm != nullptr)) {
        char* copy = static_cast<char*>(heap_alloc(parameter.size() + 1));
        if (copy == nullptr) return zc::kNoMemory;
        std::memcpy(copy, parameter.data(), parameter.size());
        heap_free(s.kmParm);
        s.kmParm = copy;
        s.kmParmLen = static_cast<std::int32_t>(parameter.size());
    }
    return 0;
}

// --- names -----------------------------------------------------------------

int take_archive_names(ParserState* ps, const KeywordEntry& row)
{
    return take_name_list(ps, name_field(ps, row), ps->levelInList, ps->levelInCount);
}
int take_input_names(ParserState* ps, const KeywordEntry& row)
{
    return take_name_list(ps, name_field(ps, row), ps->levelCmpList, ps->levelCmpCount);
}
int take_output_names(ParserState* ps, const KeywordEntry& row)
{
    return take_name_list(ps, name_field(ps, row), ps->levelOutList, ps->levelOutCount);
}

// The file must exist and not be a directory.
int take_code_table_name(ParserState* ps, const KeywordEntry& row)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ps, name);
    if (rc != 0) return rc;
    struct stat st {};
    const char* path = reinterpret_cast<const char*>(name + 1);
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (errno == 0 || S_ISDIR(st.st_mode)) errno = EISDIR;
        msg_system(-1);  // the system's text for errno
        return fail(Msg::BadValue, path);
    }
    std::memcpy(name_field(ps, row), name, sizeof name);
    return 0;
}

int take_parameter_file_name(ParserState* ps, const KeywordEntry& row)
{
    unsigned char* name = name_field(ps, row);
    const int rc = read_single_name(ps, name);
    if (rc != 0 || defaults_run(ps)) return rc;
    ps->parFileName.set(std::string_view(reinterpret_cast<const char*>(name + 1), name[0]));
    ps->parFilePending = 1;
    return 0;
}

int take_log_file_name(ParserState* ps, const KeywordEntry& row)
{
    unsigned char* name = name_field(ps, row);
    const int rc = read_single_name(ps, name);
    if (rc != 0) return rc;
    log_redirect(reinterpret_cast<const char*>(name + 1));
    return 0;
}

// The directory is created when missing; the settings keep its full name.
int take_output_path(ParserState* ps, const KeywordEntry& row)
{
    unsigned char name[DefinitionsRecord::kNameRoom] = {};
    const int rc = read_single_name(ps, name);
    if (rc != 0) return rc;
    char* path = reinterpret_cast<char*>(name + 1);
    if (defaults_run(ps)) {
        std::memcpy(name_field(ps, row), name, sizeof name);
        return 0;
    }
    struct stat st {};
    char full[4096];
    if (name[0] == 0 || !make_directories(path) || stat(path, &st) != 0 || !S_ISDIR(st.st_mode) ||
        realpath(path, full) == nullptr) {
        if (errno == 0) errno = ENOTDIR;
        msg_system(-1);  // the system's text for errno
        return fail(Msg::BadValue, path);
    }
    if (std::strlen(full) > kMaxNameLength) return fail(Msg::ValueTooLong, path);
    RunSettings& s = ps->settings;
    if (s.outPath.empty() || !from_parameter_file(ps)) s.outPath.set(full);
    return 0;
}

}  // namespace handlers

int handle_item(ParserState* ps)
{
    return ps->kwRow->handler(ps, *ps->kwRow);
}

int handle_password_file_item(ParserState* ps)
{
    const RunSettings& s = ps->settings;
    switch (ps->kwRow->id) {
    case Kw::Password:
    case Kw::PasswordEbcdic:
    case Kw::PasswordHex:
        if (s.passwordLen != 0) {
            wipe_token_buffer(ps);
            return 0;
        }
        return handle_item(ps);
    case Kw::Comment:
        if (s.commentText != nullptr) return 0;
        return handle_item(ps);
    case Kw::CryptMode:
    case Kw::CryptKey: return handle_item(ps);
    default: return kNotPasswordFileItem;
    }
}

void wipe_token_buffer(ParserState* ps) { secure_wipe(ps->tokenBuf, ParserState::kTokenBufSize); }
