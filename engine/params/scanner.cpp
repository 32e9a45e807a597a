// The scanner of the parameter language: keyword lookup with its value forms,
// value words, hexadecimal character values and password masking.
#include <cctype>
#include <cstring>

#include "params/keyword_tables.h"
#include "params/parse_steps.h"
#include "params/parser_state.h"
#include "support/codes.h"

namespace {

// Where a value ends and which characters of it are dropped.
struct ValueSpan {
    char* begin;        // first character of the value
    char* end;          // behind the last character
    char* dropped;      // a character inside [begin, end) left out, or null
    char* next;         // where the next item starts
    bool ok;
};

// Password text (ValueForm::Quoted): up to the first comma outside quotes; the quotes stay.
ValueSpan scan_quoted(char* v, char* end)
{
    char quote = 0;
    char* p = v;
    for (; p < end; ++p) {
        if (quote != 0) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == ',') {
            break;
        }
    }
    if (quote != 0) return {v, p, nullptr, p, false};
    return {v, p, nullptr, p < end ? p + 1 : p, true};
}

// Free text (ValueForm::Parenthesised): to the first comma at bracket depth 0. A
// leading '(' and its matching ')' are dropped.
ValueSpan scan_parenthesised(char* v, char* end)
{
    const bool opened = v < end && *v == '(';
    char* begin = opened ? v + 1 : v;
    int depth = opened ? 1 : 0;
    char* matching = nullptr;
    char* p = begin;
    for (; p < end; ++p) {
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (--depth < 0) return {v, p, nullptr, p, false};
            if (depth == 0 && opened && matching == nullptr) matching = p;
        } else if (*p == ',' && depth == 0) {
            break;
        }
    }
    if (depth != 0) return {v, p, nullptr, p, false};
    return {begin, p, matching, p < end ? p + 1 : p, true};
}

// Every other value: to the next ',' or ')' or the end. A value that starts
// with '(' and stops at ')' loses both; behind a ')' a comma is stepped over.
ValueSpan scan_plain(char* v, char* end)
{
    char* p = v;
    while (p < end && *p != ',' && *p != ')') ++p;
    char* next = p < end ? p + 1 : p;
    if (p < end && *p == ')' && next < end && *next == ',') ++next;
    if (v < end && *v == '(' && p < end && *p == ')') return {v + 1, p, nullptr, next, true};
    return {v, p, nullptr, next, true};
}

ValueSpan scan_value(ValueForm form, char* v, char* end)
{
    if (form == ValueForm::Quoted) return scan_quoted(v, end);
    if (form == ValueForm::Parenthesised) return scan_parenthesised(v, end);
    return scan_plain(v, end);
}

const KeywordEntry* refuse(ParserState* ps, Msg why)
{
    ps->scanError = code(why);
    return nullptr;
}

bool hex_digit(char& c)
{
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

unsigned hex_value(char c) { return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10); }

}  // namespace

const KeywordEntry* lookup_keyword(ParserState* ps, const KeywordEntry* table)
{
    ps->scanError = code(Msg::SyntaxError);
    const std::size_t typedLength = static_cast<std::size_t>(ps->tokLength);
    if (typedLength >= ParserState::kTokenBufSize) return refuse(ps, Msg::SyntaxError);
    const std::string_view typed(ps->tokenBuf, typedLength);
    const KeywordEntry* row = match_row(table, typed);
    if (row == nullptr) return refuse(ps, Msg::SyntaxError);

    char* after = ps->kwStart + typedLength;
    const bool hasValue = after < ps->parmEnd && *after == '=';
    if (row->form == ValueForm::None) {
        if (!hasValue) {
            ps->kwRow = row;
            ps->parmCursor = (after < ps->parmEnd && *after == ',') ? after + 1 : after;
            return row;
        }
        row = valued_twin(row, typed);
        if (row == nullptr) return refuse(ps, Msg::SyntaxError);
    } else if (!hasValue) {
        return refuse(ps, Msg::SyntaxError);
    }
    ps->kwRow = row;
    if (row->form == ValueForm::Keyword) {
        ps->parmCursor = after + 1;
        return row;
    }

    ValueSpan span = scan_value(row->form, after + 1, ps->parmEnd);
    if (!span.ok) return refuse(ps, Msg::SyntaxError);
    std::size_t length = static_cast<std::size_t>(span.end - span.begin) - (span.dropped ? 1 : 0);
    if (length >= ParserState::kTokenBufSize) return refuse(ps, Msg::ValueTooLong);
    char* out = ps->tokenBuf;
    for (char* p = span.begin; p < span.end; ++p)
        if (p != span.dropped) *out++ = *p;
    *out = 0;
    ps->tokPtr = ps->tokenBuf;
    ps->tokLength = static_cast<std::int32_t>(length);
    ps->valueRawStart = after + 1;
    ps->valueRawEnd = span.end;
    ps->parmCursor = span.next;
    return row;
}

int lookup_value_word(ParserState* ps, const ValueWord* table)
{
    char* value = ps->tokPtr;
    const std::size_t length = static_cast<std::size_t>(ps->tokLength);
    for (std::size_t i = 0; i < length; ++i)
        value[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(value[i])));
    const ValueWord* row = match_row(table, std::string_view(value, length));
    return row != nullptr ? row->code : kNoValueWord;
}

std::uint32_t read_hex_value(ParserState* ps)
{
    constexpr std::uint32_t kInvalid = 0xFF000000u;
    char* text = ps->tokPtr;
    std::int32_t length = ps->tokLength;
    if (length > 0 && text[0] == '"') {
        // Quoted form: both quotes must be there.
        if (length < 2 || text[length - 1] != '"') return kInvalid;
        ++text;
        length -= 2;
    }
    if (length != 2 && length != 4) return kInvalid;
    for (std::int32_t i = 0; i < length; ++i)
        if (!hex_digit(text[i])) return kInvalid;
    const std::uint32_t first = hex_value(text[0]) * 16 + hex_value(text[1]);
    if (length == 2) return 0x01000000u | first;
    const std::uint32_t second = hex_value(text[2]) * 16 + hex_value(text[3]);
    return 0x02000000u | (second << 8) | first;
}

void mask_password(ParserState* ps)
{
    // Only the caller's string is masked; values read from a parameter or
    // password file do not lie inside parmText.
    char* text = ps->parmText;
    if (text == nullptr || ps->valueRawStart == nullptr) return;
    const std::size_t textLength = std::strlen(text);
    if (ps->valueRawStart < text || ps->valueRawEnd > text + textLength || ps->valueRawEnd < ps->valueRawStart)
        return;
    char* p = ps->valueRawStart;
    if (p < ps->valueRawEnd) *p++ = '*';
    while (p < ps->valueRawEnd) *p++ = ' ';
}
