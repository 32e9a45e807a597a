// The scanner of the parameter language: keyword lookup with its value forms,
// value words, hexadecimal character values and password masking.
#include <cctype>
#include <cstring>

#include "driver/run_context.h"
#include "params/keyword_tables.h"
#include "params/parser.h"

namespace {

// Where a value ends and which characters of it are dropped.
struct ValueSpan {
    char* begin;        // first character of the value
    char* end;          // behind the last character
    char* dropped;      // a character inside [begin, end) left out, or null
    char* next;         // where the next item starts
    bool ok;
};

// Password text (141): up to the first comma outside quotes; the quotes stay.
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

// Free text (149, 153, 154): to the first comma at bracket depth 0. A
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

ValueSpan scan_value(int code, char* v, char* end)
{
    if (code == 141) return scan_quoted(v, end);
    if (code == 149 || code == 153 || code == 154) return scan_parenthesised(v, end);
    return scan_plain(v, end);
}

int refuse(RunContext* ctx, int why)
{
    ctx->scanError = static_cast<std::uint8_t>(why);
    return kw::kEnd;
}

bool hex_digit(char& c)
{
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

unsigned hex_value(char c) { return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10); }

}  // namespace

int lookup_keyword(RunContext* ctx, const KeywordEntry* table)
{
    ctx->scanError = 81;
    const std::size_t typedLength = static_cast<std::size_t>(ctx->parmLength);
    if (typedLength >= RunContext::kTokenBufSize) return refuse(ctx, 81);
    const std::string_view typed(ctx->tokenBuf, typedLength);
    const KeywordEntry* row = match_row(table, typed);
    if (row == nullptr) return refuse(ctx, 81);

    char* after = ctx->kwStart + typedLength;
    const bool hasValue = after < ctx->parmEnd && *after == '=';
    if (row->code < kw::kFirstValued) {
        if (!hasValue) {
            ctx->kwRow = row;
            ctx->parmCursor = (after < ctx->parmEnd && *after == ',') ? after + 1 : after;
            return row->code;
        }
        // The valued twin: the next row carries the same word.
        const KeywordEntry* twin = row + 1;
        if (twin->code == kw::kEnd || twin->code < kw::kFirstValued ||
            std::strncmp(twin->word, typed.data(), typed.size()) != 0)
            return refuse(ctx, 81);
        row = twin;
    } else if (!hasValue) {
        return refuse(ctx, 81);
    }
    ctx->kwRow = row;
    if (row->code == kw::kDefaults || row->code == kw::kFormat) {
        ctx->parmCursor = after + 1;
        return row->code;
    }

    ValueSpan span = scan_value(row->code, after + 1, ctx->parmEnd);
    if (!span.ok) return refuse(ctx, 81);
    std::size_t length = static_cast<std::size_t>(span.end - span.begin) - (span.dropped ? 1 : 0);
    if (length >= RunContext::kTokenBufSize) return refuse(ctx, 82);
    char* out = ctx->tokenBuf;
    for (char* p = span.begin; p < span.end; ++p)
        if (p != span.dropped) *out++ = *p;
    *out = 0;
    ctx->tokPtr = ctx->tokenBuf;
    ctx->parmLength = static_cast<std::int32_t>(length);
    ctx->valueRawStart = after + 1;
    ctx->valueRawEnd = span.end;
    ctx->parmCursor = span.next;
    return row->code;
}

int lookup_value_word(RunContext* ctx, const KeywordEntry* table)
{
    char* value = ctx->tokPtr;
    const std::size_t length = static_cast<std::size_t>(ctx->parmLength);
    for (std::size_t i = 0; i < length; ++i)
        value[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(value[i])));
    const KeywordEntry* row = match_row(table, std::string_view(value, length));
    return row != nullptr ? row->code : kw::kEnd;
}

std::uint32_t read_hex_value(RunContext* ctx)
{
    constexpr std::uint32_t kInvalid = 0xFF000000u;
    char* text = ctx->tokPtr;
    std::int32_t length = ctx->parmLength;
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

void mask_password(RunContext* ctx)
{
    // Only the caller's string is masked; values read from a parameter or
    // password file do not lie inside parmText.
    char* text = ctx->parmText;
    if (text == nullptr || ctx->valueRawStart == nullptr) return;
    const std::size_t textLength = std::strlen(text);
    if (ctx->valueRawStart < text || ctx->valueRawEnd > text + textLength || ctx->valueRawEnd < ctx->valueRawStart)
        return;
    char* p = ctx->valueRawStart;
    if (p < ctx->valueRawEnd) *p++ = '*';
    while (p < ctx->valueRawEnd) *p++ = ' ';
}
