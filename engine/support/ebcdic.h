// The engine's built-in pair of mutually inverse ASCII/EBCDIC tables.
// Used to show EBCDIC text in the log and as the fallback translation.
#pragma once
#include <cstdint>

const std::uint8_t* builtin_ascii_to_ebcdic();
const std::uint8_t* builtin_ebcdic_to_ascii();
