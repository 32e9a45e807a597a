#include "files/output_target.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform.h"

namespace output_target {

namespace {

constexpr int kLinkHops = 40;       // as the kernel allows when it follows links
constexpr int kTempAttempts = 100;  // names tried before a temporary file is given up

// Closes a descriptor and keeps the caller's errno.
void close_quietly(int& fd)
{
    if (fd < 0)
        return;
    int saved = errno;
    ::close(fd);
    errno = saved;
    fd = -1;
}

// Splits a path at its last '/': the directory ("." when none, "/" for the
// root) and the last component.
void split(const std::string& path, std::string& dir, std::string& leaf)
{
    std::size_t slash = path.rfind('/');
    std::string head = slash == std::string::npos ? std::string(1, '.')
                       : slash == 0               ? std::string(1, '/')
                                                  : path.substr(0, slash);
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    dir.swap(head);
}

// The file a user's path ends at: links of the last component followed,
// also when the last one dangles.
int resolve_last_links(std::string& path)
{
    for (int hop = 0; hop < kLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0)
            return errno;
        std::string next(target, static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') {
            std::string dir, leaf;
            split(path, dir, leaf);
            next = dir + "/" + next;
        }
        path = next;
    }
    return ELOOP;
}

// The directory `relative` beneath baseFd, created where missing, with no
// symbolic link on the way. -1 with errno set on failure.
int directory_beneath(int baseFd, const std::string& relative)
{
    if (relative.empty())
        return ::fcntl(baseFd, F_DUPFD_CLOEXEC, 0);
    int fd = platform::open_beneath(baseFd, relative.c_str(), O_PATH | O_DIRECTORY);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    int current = ::fcntl(baseFd, F_DUPFD_CLOEXEC, 0);
    std::size_t start = 0;
    while (current >= 0 && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        int next = platform::open_beneath(current, name.c_str(), O_PATH | O_DIRECTORY);
        if (next < 0 && errno == ENOENT) {
            // Another run may create it at the same time: EEXIST is fine.
            if (::mkdirat(current, name.c_str(), 0777) == 0 || errno == EEXIST)
                next = platform::open_beneath(current, name.c_str(), O_PATH | O_DIRECTORY);
        }
        close_quietly(current);
        current = next;
    }
    return current;
}

// The directory of a name from an archive: the base (the user's directory,
// links followed) and beneath it the member's own directories, created where
// missing, without links. The last component goes to leaf.
int confined_directory(const char* path, std::size_t baseLength, std::string& leaf)
{
    std::string base(path, baseLength);
    const char* rest = path + baseLength;
    while (*rest == '/')
        ++rest;
    std::string relativeDir;
    split(rest, relativeDir, leaf);
    if (relativeDir == ".")
        relativeDir.clear();
    int baseFd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return -1;
    int dirFd = directory_beneath(baseFd, relativeDir);
    close_quietly(baseFd);
    return dirFd;
}

// The directory of a user's own path, links followed.
int user_directory(const char* path, std::string& leaf)
{
    std::string resolved(path);
    if (int err = resolve_last_links(resolved); err != 0) {
        errno = err;
        return -1;
    }
    std::string dir;
    split(resolved, dir, leaf);
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::uint64_t random_bits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
    static std::atomic<std::uint64_t> counter{0};
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<std::uint64_t>(t.tv_nsec) << 20) ^ static_cast<std::uint64_t>(::getpid()) ^
           (++counter * 0x9E3779B97F4A7C15ull);
}

// A new temporary file in the target directory, created exclusively with
// mode 0600 under a name of fixed length (any member name fits beside it).
int create_temporary(Target& t)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::snprintf(t.temp, sizeof t.temp, ".zolt-%012llx",
                      static_cast<unsigned long long>(random_bits() & 0xFFFFFFFFFFFFull));
        int fd = ::openat(t.dirFd, t.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int fail(Target& t, int err)
{
    close_quietly(t.fd);
    close_quietly(t.dirFd);
    t.kind = Kind::None;
    return err ? err : EIO;
}

// The output in its directory, by what stands under its name now.
int place(Target& t, const Placement& p)
{
    struct stat st {};
    bool exists = ::fstatat(t.dirFd, t.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(st.st_mode))
        return fail(t, ELOOP);
    if (exists && S_ISDIR(st.st_mode))
        return fail(t, EISDIR);
    // A device, FIFO or socket is written directly when the user named it.
    // A name from an archive never opens one (a FIFO without a reader would
    // hold the run, a device would take the member's data): the member's
    // file takes its place like that of any earlier file.
    const bool special = exists && !S_ISREG(st.st_mode);
    if (special && p.baseLength == 0) {
        t.fd = ::openat(t.dirFd, t.leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (p.append ? O_APPEND : 0));
        t.kind = Kind::Direct;
        close_quietly(t.dirFd);
        return t.fd < 0 ? fail(t, errno) : 0;
    }
    if (exists && p.append && !special) {
        // Read and write: appending re-reads the last partial block.
        t.fd = ::openat(t.dirFd, t.leaf, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (t.fd < 0)
            return fail(t, errno);
        if (::fstat(t.fd, &st) != 0)
            return fail(t, errno);
        if (!S_ISREG(st.st_mode))  // exchanged since the look above
            return fail(t, EAGAIN);
        t.oldLength = st.st_size;
        t.kind = Kind::AppendInPlace;
        return 0;
    }
    if (exists && p.noReplace)
        return fail(t, EEXIST);
    t.fd = create_temporary(t);
    if (t.fd < 0)
        return fail(t, errno);
    t.kind = Kind::Replace;
    t.noReplace = p.noReplace;
    t.finalMode = p.privateMode ? 0600 : platform::file_creation_mode();
    return 0;
}

}  // namespace

int open(const char* path, const Placement& placement, Target& target)
{
    target = Target{};
    std::size_t length = std::strlen(path);
    if (length == 0)
        return ENOENT;
    if (length >= PATH_MAX)
        return ENAMETOOLONG;
    if (placement.baseLength == 0) {
        // A device, FIFO or socket the user named is written directly.
        struct stat st {};
        if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            target.fd = ::open(path, O_WRONLY | O_CLOEXEC | (placement.append ? O_APPEND : 0));
            target.kind = Kind::Direct;
            return target.fd < 0 ? fail(target, errno) : 0;
        }
    }
    std::string leaf;
    target.dirFd = placement.baseLength > 0 && placement.baseLength < length
                       ? confined_directory(path, placement.baseLength, leaf)
                       : user_directory(path, leaf);
    if (target.dirFd < 0)
        return fail(target, errno);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return fail(target, EISDIR);
    if (leaf.size() > NAME_MAX)
        return fail(target, ENAMETOOLONG);
    std::memcpy(target.leaf, leaf.c_str(), leaf.size() + 1);
    return place(target, placement);
}

int commit(Target& t)
{
    int err = 0;
    switch (t.kind) {
    case Kind::None:
        return 0;
    case Kind::Direct:
    case Kind::AppendInPlace:
        if (::close(t.fd) != 0 && errno != EINTR)
            err = errno;
        t.fd = -1;
        break;
    case Kind::Replace:
        if (::fchmod(t.fd, t.finalMode) != 0)
            err = errno;
        if (::close(t.fd) != 0 && errno != EINTR && err == 0)
            err = errno;  // a delayed write error of the file system
        t.fd = -1;
        if (err == 0) {
            int r = t.noReplace ? platform::rename_no_replace(t.dirFd, t.temp, t.leaf)
                                : ::renameat(t.dirFd, t.temp, t.dirFd, t.leaf);
            if (r != 0)
                err = errno;
        }
        if (err != 0)
            ::unlinkat(t.dirFd, t.temp, 0);
        break;
    }
    close_quietly(t.dirFd);
    t.kind = Kind::None;
    return err;
}

void discard(Target& t)
{
    switch (t.kind) {
    case Kind::None:
        return;
    case Kind::Direct:
        break;
    case Kind::AppendInPlace:
        while (::ftruncate(t.fd, t.oldLength) != 0 && errno == EINTR) {
        }
        break;
    case Kind::Replace:
        ::unlinkat(t.dirFd, t.temp, 0);
        break;
    }
    close_quietly(t.fd);
    close_quietly(t.dirFd);
    t.kind = Kind::None;
}

}  // namespace output_target
