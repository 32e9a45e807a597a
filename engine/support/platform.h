// Operating-system services behind one small interface, so that the rest of
// the engine stays portable. POSIX implementation.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform {

// Low 16 bits of the calling thread's identifier.
unsigned thread_id16();

// The processors this process may run on (its affinity mask, so that
// taskset and container limits count), at least 1.
unsigned usable_cores();

// Tells the processor that the thread waits in a loop.
inline void cpu_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The user's default language as the low byte of a language identifier:
// 0x07 German, 0x09 English (from LC_ALL, LC_MESSAGES, LANG).
std::uint8_t user_language();

// Text of an errno value, trailing line ends removed; empty when unknown.
std::string system_error_text(int err);

// The origin code of this system in the member headers it writes: the
// hardware code and the operating-system code (an Intel processor under
// UNIX).
struct Origin {
    std::uint8_t hardware;
    std::uint8_t system;
};
Origin local_origin();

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

// The mode a new file gets from the process's file creation mask:
// 0666 without the bits of the mask.
mode_t file_creation_mode();

// Opens `relative` beneath the directory dirFd without following any
// symbolic link on the way and without leaving dirFd (no "..", no absolute
// path). Uses openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the
// kernel has it, else opens each directory component with O_NOFOLLOW |
// O_DIRECTORY and the last one with O_NOFOLLOW. Returns the descriptor, or
// -1 with errno set; a symbolic link in the way gives ELOOP.
int open_beneath(int dirFd, const char* relative, int flags, mode_t mode = 0);
// Whether open_beneath tries openat2 (tests switch it off to check the walk
// by components); returns the setting before.
bool use_openat2(bool use);

// Renames from to to inside dirFd, failing with EEXIST when to exists:
// renameat2 with RENAME_NOREPLACE, else a hard link and the removal of the
// old name. 0, or -1 with errno set.
int rename_no_replace(int dirFd, const char* from, const char* to);

// Blocks SIGPIPE for the calling thread while it lives, so that a write to a
// pipe whose reader has gone fails with EPIPE instead of ending the process.
// A SIGPIPE raised meanwhile is taken off the thread before the old signal
// mask returns.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_Old{};
    bool m_WasPending = false;
    bool m_Blocked = false;
};

}  // namespace platform
