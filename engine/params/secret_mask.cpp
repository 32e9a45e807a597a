// Masking of password and key values in request texts.
#include "params/secret_mask.h"

#include <cctype>
#include <cstring>

#include "params/keyword_tables.h"

namespace {
constexpr std::size_t kLongestKeyword = 32;

// The keywords whose value is a password or a key.
bool is_secret(Kw id)
{
    return id == Kw::Password || id == Kw::PasswordEbcdic || id == Kw::PasswordHex || id == Kw::CryptKey;
}

// End of a password value starting at p: the first comma outside quotes
// (both quote characters count, as in the scanner), or the end.
char* secret_value_end(char* p)
{
    char quote = 0;
    for (; *p != 0; ++p) {
        if (quote != 0) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == ',') {
            break;
        }
    }
    return p;
}

// When an item with a secret keyword starts at p: replaces its value by '*'
// and returns the position behind the '*'; otherwise returns p.
char* mask_item_at(char* p)
{
    char* q = p;
    while (*q != 0 && *q != '=' && *q != ',' && *q != ' ' && *q != '(' && *q != ')') ++q;
    if (*q != '=' || !is_secret_keyword(std::string_view(p, static_cast<std::size_t>(q - p)))) return p;
    char* value = q + 1;
    char* end = secret_value_end(value);
    if (end == value) return end;  // an empty value has nothing to hide
    value[0] = '*';
    std::memmove(value + 1, end, std::strlen(end) + 1);
    return value + 1;
}
}  // namespace

bool is_secret_keyword(std::string_view keyword)
{
    if (keyword.empty() || keyword.size() > kLongestKeyword) return false;
    char lower[kLongestKeyword];
    for (std::size_t i = 0; i < keyword.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(keyword[i])));
    const KeywordEntry* row = match_row(keyword_table(lower[0]), std::string_view(lower, keyword.size()));
    return row != nullptr && is_secret(row->id);
}

void mask_secret_values(char* text, bool commasToBlanks)
{
    if (text == nullptr) return;
    bool quoted = false;
    int depth = 0;
    char* p = mask_item_at(text);
    while (*p != 0) {
        char c = *p;
        bool itemStarts = false;
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(') {
                ++depth;
                itemStarts = true;
            } else if (c == ')') {
                if (depth > 0) --depth;
            } else if (c == ',') {
                if (depth == 0 && commasToBlanks) *p = ' ';
                itemStarts = true;
            } else if (c == ' ') {
                itemStarts = true;
            }
        }
        ++p;
        if (itemStarts) p = mask_item_at(p);
    }
}
