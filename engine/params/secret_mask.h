// Recognises the keywords that carry a password or key, in any coding and
// accepted abbreviation, and blanks their values in a text.
#pragma once
#include <string_view>

// True for every typed keyword (any case) that the keyword tables resolve to
// a password or key item (codes 141, 142, 143, 147).
bool is_secret_keyword(std::string_view keyword);

// In place over a NUL-terminated request text: '"' toggles a quoted state,
// '(' and ')' count a bracket depth outside quotes. With commasToBlanks a
// comma outside quotes and brackets becomes a blank (the echo form). The
// value of every secret keyword that starts an item (at the start, after a
// separating comma or blank, or after a bracket) is replaced by one '*', the
// rest of the text moving up behind it.
void mask_secret_values(char* text, bool commasToBlanks);
