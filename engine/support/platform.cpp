#include "support/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sched.h>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// Readers take the file information of members whose hardware code lies in
// 17 to 31 (the Intel and Motorola range); other processors take an unnamed
// code of that range, shown as its digits.
Origin local_origin()
{
    constexpr std::uint8_t kUnix = 0x04;
#if defined(__x86_64__) || defined(__i386__)
    return {0x14, kUnix};  // INTEL Pentium UNIX
#else
    return {0x1F, kUnix};
#endif
}

unsigned thread_id16()
{
    // The mask folds larger identifiers, so two threads can share a value: 70000 gives 4464.
    return static_cast<unsigned>(syscall(SYS_gettid)) & 0xFFFFu;
}

unsigned usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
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

mode_t file_creation_mode()
{
    // The mask is read without changing it where the system shows it (the
    // "Umask:" line of /proc/self/status); swapping it with umask() would
    // race with other threads creating files.
    mode_t mask = 0;
    bool known = false;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                known = true;
                break;
            }
        }
        std::fclose(f);
    }
    if (!known) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

namespace {

bool g_noOpenat2 = false;  // set once the kernel answered that it lacks openat2

int openat2_beneath(int dirFd, const char* relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, dirFd, relative, &how, sizeof how));
}

// One component, never followed when it is a symbolic link. O_PATH opens
// a link itself, so the kind of what was opened is checked.
int open_component(int dirFd, const char* name, int flags, mode_t mode)
{
    int fd = ::openat(dirFd, name, flags | O_NOFOLLOW, mode);
    struct stat st {};
    if (fd < 0) {
        // O_DIRECTORY on a link may answer ENOTDIR: a link is a link.
        int err = errno;
        if (err == ENOTDIR && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            err = ELOOP;
        errno = err;
        return -1;
    }
    if ((flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

int walk_beneath(int dirFd, const char* relative, int flags, mode_t mode)
{
    if (relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    int current = dirFd;
    const char* part = relative;
    for (;;) {
        const char* slash = std::strchr(part, '/');
        if (!slash)
            break;
        std::string name(part, static_cast<std::size_t>(slash - part));
        part = slash + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (current != dirFd)
                ::close(current);
            errno = EXDEV;
            return -1;
        }
        int next = open_component(current, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        int err = errno;
        if (current != dirFd)
            ::close(current);
        if (next < 0) {
            errno = err;
            return -1;
        }
        current = next;
    }
    int fd = -1;
    if (std::strcmp(part, "..") == 0)
        errno = EXDEV;
    else
        fd = open_component(current, *part ? part : ".", flags, mode);
    int err = errno;
    if (current != dirFd)
        ::close(current);
    errno = err;
    return fd;
}

}  // namespace

int open_beneath(int dirFd, const char* relative, int flags, mode_t mode)
{
    if (!__atomic_load_n(&g_noOpenat2, __ATOMIC_RELAXED)) {
        int fd = openat2_beneath(dirFd, relative, flags | O_CLOEXEC, mode);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        if (errno == ENOSYS)
            __atomic_store_n(&g_noOpenat2, true, __ATOMIC_RELAXED);
    }
    return walk_beneath(dirFd, relative, flags | O_CLOEXEC, mode);
}

bool use_openat2(bool use)
{
    return !__atomic_exchange_n(&g_noOpenat2, !use, __ATOMIC_RELAXED);
}

int rename_no_replace(int dirFd, const char* from, const char* to)
{
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // The file system cannot rename without replacing: a hard link fails
    // just as atomically when the name exists.
    if (::linkat(dirFd, from, dirFd, to, 0) != 0)
        return -1;
    ::unlinkat(dirFd, from, 0);
    return 0;
}

SigpipeBlock::SigpipeBlock()
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_WasPending = sigismember(&pending, SIGPIPE) == 1;
    m_Blocked = pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_Old) == 0;
}

SigpipeBlock::~SigpipeBlock()
{
    if (!m_Blocked)
        return;
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    if (!m_WasPending) {
        // Take the SIGPIPE our own write raised, if any, so that it is not
        // delivered once the mask is restored.
        timespec zero{0, 0};
        int saved = errno;
        while (sigtimedwait(&pipeOnly, nullptr, &zero) == -1 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &m_Old, nullptr);
}

}  // namespace platform
