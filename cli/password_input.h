// Where a password comes from: a file's first line, or the terminal.
#pragma once
#include <string>

#include "secret.h"

// The most bytes the engine takes as a password.
constexpr std::size_t kMaxPasswordLength = 64;

// The first line of the file, taken as it stands (only the line end, LF or
// CR LF, is dropped). Empty string on success, else the reason.
std::string read_password_file(const std::string& path, Secret& password);

// Asks on the controlling terminal without echo. Empty string on success,
// else the reason (no terminal, end of input).
std::string prompt_password(const std::string& prompt, Secret& password);

// True when the standard input is a terminal.
bool stdin_is_terminal();
