/*
 * Makes repeatable test data, redirects standard descriptors, and routes the reads and writes of
 * the file classes through functions that log them and can fail or shorten them. SysRecorder
 * installs these functions and its destructor puts the earlier ones back. The log and the counters
 * are globals that each constructor clears, so only one recorder should be alive at a time.
 */
#include "files_test_util.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace files_test {

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes pattern(std::size_t size, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

namespace {

std::vector<SysEvent> g_events;
int g_failWriteAt = 0, g_failWriteErr = 0;
int g_failReadAt = 0, g_failReadErr = 0;
bool g_failPersistent = false;
std::size_t g_shortWrites = 0;

std::int64_t offset_of(int fd) { return static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR)); }

ssize_t rec_read(int fd, void* buffer, std::size_t count)
{
    // Counts down to the failing call: 1 fails the next read, 3 lets two pass, 0 is off. A failed
    // call is not logged.
    if (g_failReadAt > 0 && --g_failReadAt == 0) {
        errno = g_failReadErr;
        return -1;
    }
    g_events.push_back({'r', offset_of(fd), count});
    return ::read(fd, buffer, count);
}

ssize_t rec_write(int fd, const void* buffer, std::size_t count)
{
    if (g_failWriteAt > 0 && --g_failWriteAt == 0) {
        // Set back to 1, so the following write fails too.
        if (g_failPersistent)
            g_failWriteAt = 1;
        errno = g_failWriteErr;
        return -1;
    }
    if (g_shortWrites && count > g_shortWrites)
        count = g_shortWrites;
    // Taken before the write moves the offset, and with the count already shortened.
    g_events.push_back({'w', offset_of(fd), count});
    return ::write(fd, buffer, count);
}

const basic_io::SystemCalls kRecording{rec_read, rec_write, ::lseek};

std::vector<SysEvent> only(char op)
{
    std::vector<SysEvent> out;
    for (const auto& e : g_events)
        if (e.op == op)
            out.push_back(e);
    return out;
}

}  // namespace

SysRecorder::SysRecorder()
{
    g_events.clear();
    g_failWriteAt = g_failReadAt = 0;
    g_shortWrites = 0;
    before_ = basic_io::set_system_calls(&kRecording);
}

SysRecorder::~SysRecorder() { basic_io::set_system_calls(before_); }
std::vector<SysEvent> SysRecorder::writes() const { return only('w'); }
std::vector<SysEvent> SysRecorder::reads() const { return only('r'); }

void SysRecorder::fail_write(int nth, int err, bool persistent)
{
    g_failWriteAt = nth;
    g_failPersistent = persistent;
    g_failWriteErr = err;
}

void SysRecorder::fail_read(int nth, int err)
{
    g_failReadAt = nth;
    g_failReadErr = err;
}

void SysRecorder::short_writes(std::size_t most) { g_shortWrites = most; }

RedirectFd::RedirectFd(int fd, const std::filesystem::path& path, bool forWriting) : fd_(fd)
{
    // Text still buffered belongs to the old target and must leave before the switch. The
    // destructor flushes for the same reason.
    std::fflush(stdout);
    saved_ = ::dup(fd);
    int target = forWriting ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                            : ::open(path.c_str(), O_RDONLY);
    ::dup2(target, fd);
    ::close(target);
}

RedirectFd::~RedirectFd()
{
    std::fflush(stdout);
    ::dup2(saved_, fd_);
    ::close(saved_);
}

}  // namespace files_test
