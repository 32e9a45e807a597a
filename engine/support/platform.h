// Operating-system services behind one small interface, so that the rest of
// the engine stays portable. POSIX implementation.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Low 16 bits of the calling thread's identifier.
unsigned thread_id16();

// The user's default language as the low byte of a language identifier:
// 0x07 German, 0x09 English (from LC_ALL, LC_MESSAGES, LANG).
std::uint8_t user_language();

// Text of an errno value, trailing line ends removed; empty when unknown.
std::string system_error_text(int err);

// Full name of the running program file; empty when unavailable.
std::string running_program_file();

// A start-up file is usable when it exists and is not a directory.
// On failure errno tells why (ENOENT, EISDIR, ...).
bool file_usable(const char* path);

// Size of a file; -1 (errno set) when it cannot be determined.
long long file_size(const char* path);

// Error event in the system log under the identity "ZOLT4".
void event_log_error(const char* text);

// Wall-clock and processor time in microseconds; process_elapsed_us is the
// wall-clock time since the process was created.
std::int64_t wall_time_us();
std::int64_t cpu_time_us();
std::int64_t process_elapsed_us();

}  // namespace platform
