// Keyword tables (one per first letter) and value-word tables of the
// parameter language. Row order matters: the first matching row wins.
#pragma once
#include <cstdint>
#include <string_view>

struct KeywordEntry {
    std::uint8_t code;     // 255 ends a table
    std::uint8_t min_len;  // shortest accepted abbreviation
    std::uint8_t max_len;  // the word's own length
    const char* word;      // lower case
};

// Codes of the keyword rows with their own meaning.
namespace kw {
constexpr std::uint8_t kEnd = 255;
constexpr std::uint8_t kList = 30;
constexpr std::uint8_t kFirstValued = 90;
constexpr std::uint8_t kDefaults = 90;
constexpr std::uint8_t kFormat = 200;
}  // namespace kw

// The keyword table for a first letter, or null when no table exists.
const KeywordEntry* keyword_table(char firstLetter);

// The first row whose word the typed text abbreviates (min_len <= length <=
// max_len, equal leading characters), or null. Typed text is lower case.
const KeywordEntry* match_row(const KeywordEntry* table, std::string_view typed);

// Value-word tables of the handlers.
namespace words {
extern const KeywordEntry attributes[];    // 121
extern const KeywordEntry characterSet[];  // 122
extern const KeywordEntry device[];        // 123
extern const KeywordEntry info[];          // 124
extern const KeywordEntry yesNo[];         // 125
extern const KeywordEntry method[];        // 126
extern const KeywordEntry option[];        // 127
extern const KeywordEntry organization[];  // 128
extern const KeywordEntry recordFormat[];  // 129
extern const KeywordEntry show[];          // 130
extern const KeywordEntry streamFormat[];  // 131
extern const KeywordEntry closeDisp[];     // 133
extern const KeywordEntry cryptMode[];     // 146
extern const KeywordEntry secureInfo[];    // 148
extern const KeywordEntry priority[];      // 155
}  // namespace words
