/*
 * Wraps the Linux and POSIX calls the engine needs in small functions that hold no state, apart
 * from the once-only opening of the system log. Failures come back as plain values, such as an
 * empty string, false, -1 or 0, and nothing is thrown on purpose.
 */
#include "support/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <climits>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

unsigned thread_id16()
{
    // The mask folds larger identifiers, so two threads can share a value: 70000 gives 4464.
    return static_cast<unsigned>(syscall(SYS_gettid)) & 0xFFFFu;
}

std::uint8_t user_language()
{
    // The first variable that is set and not empty decides alone: LC_ALL=fr gives English even
    // when LANG=de.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        if ((v[0] == 'd' || v[0] == 'D') && (v[1] == 'e' || v[1] == 'E'))
            return 0x07;
        return 0x09;
    }
    return 0x09;
}

std::string system_error_text(int err)
{
    char buf[256];
    buf[0] = 0;
    // GNU strerror_r returns the text (maybe not in buf).
    const char* text = strerror_r(err, buf, sizeof buf);
    std::string s = text ? text : "";
    if (s.rfind("Unknown error", 0) == 0)
        return {};
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x20)
        s.pop_back();
    return s;
}

std::string running_program_file()
{
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return buf;
}

bool file_usable(const char* path)
{
    struct stat st{};
    if (!path || stat(path, &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        // stat succeeded here and set no errno, so the reason is set by hand.
        errno = EISDIR;
        return false;
    }
    return true;
}

long long file_size(const char* path)
{
    struct stat st{};
    if (!path || stat(path, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

void event_log_error(const char* text)
{
    static bool opened = false;
    if (!opened) {
        openlog("ZOLT4", LOG_PID, LOG_USER);
        opened = true;
    }
    syslog(LOG_ERR, "%s", text);
}

static std::int64_t clock_us(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    // Nanoseconds are cut to whole microseconds: 2 s and 345678 ns give 2000345.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t wall_time_us() { return clock_us(CLOCK_REALTIME); }
std::int64_t cpu_time_us() { return clock_us(CLOCK_PROCESS_CPUTIME_ID); }

// Field 22 of /proc/self/stat is the start time in clock ticks after boot.
std::int64_t process_elapsed_us()
{
    std::int64_t now = clock_us(CLOCK_BOOTTIME);
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buf[1024];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the command name may hold blanks
    unsigned long long start = 0;
    // p + 2 skips the bracket and blank to field 3; 19 suppressed conversions pass fields 3 to 21.
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                          &start) != 1)
        return 0;
    long ticks = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 12345 ticks become 123450000 microseconds.
    std::int64_t started = ticks > 0 ? static_cast<std::int64_t>(start) * 1000000 / ticks : 0;
    return now > started ? now - started : 0;
}

}  // namespace platform
