// The arguments a printf format reads, as one letter per argument, so that a
// message text loaded from a file can be checked against what the engine
// passes for that message before the text is ever used as a format.
#pragma once
#include <cstddef>

// Argument classes: 'i' an int-sized integer (also a '*' width or
// precision), 'L' a 64-bit integer, 'f' a double, 's' a string.
struct FormatSignature {
    static constexpr std::size_t kMaxArguments = 15;
    static constexpr unsigned kMaxWidth = 255;  // widths and precisions
    char classes[kMaxArguments + 1] = {};
    std::size_t count = 0;
};

// Fills sig with the classes of the arguments format reads, in order.
// False for a format no message may have: %n, %p, a positional argument,
// a length or conversion outside the classes above, a width or precision
// above kMaxWidth, a '%' at the end, or more than kMaxArguments arguments.
bool format_signature(const char* format, FormatSignature& sig);
