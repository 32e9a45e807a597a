// The parameter parser: turns a request into the run's settings.
#pragma once
#include <cstdint>

#include "params/run_settings.h"

// What parse_parameters answers for the request "list".
constexpr int kListRequest = 1;

// Parses the request parmText (parmLength its length as given; the text
// also ends at a NUL) into settings, which must be zero-filled. Password
// values are masked in parmText. Returns 0 (the run may start),
// kListRequest, -1 (no memory for the scratch record, or a refused format
// keyword) or the number of the error already reported. On any result but 0
// the name lists are released; nothing of the parse outlives it but the
// settings.
int parse_parameters(char* parmText, std::int32_t parmLength, RunSettings& settings);

// Buffer size table (32 entries, 2048 to 2621440).
const std::int32_t* buffer_size_table();
// Index of the first entry not smaller than size (31 above the last).
int buffer_size_index(std::int64_t size);
