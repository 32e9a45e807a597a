// Shared helpers of the plain-file tests: byte strings, and a recorder on the system calls of the file classes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/basic_io.h"
#include "test_util.h"

namespace files_test {

using Bytes = std::vector<std::uint8_t>;

using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

Bytes bytes(std::string_view text);
Bytes pattern(std::size_t size, std::uint32_t seed = 1);

// Records every read and write of the file classes with the file offset
// it starts at; can make the n-th write or read fail with an errno value.
struct SysEvent {
    char op;  // 'r' or 'w'
    std::int64_t offset;
    std::size_t size;
};
class SysRecorder {
public:
    SysRecorder();
    ~SysRecorder();
    std::vector<SysEvent> writes() const;
    std::vector<SysEvent> reads() const;
    void fail_write(int nth, int err, bool persistent = false);  // 1 = the next write
    void fail_read(int nth, int err);
    void short_writes(std::size_t most);  // every write takes at most this many bytes

private:
    const basic_io::SystemCalls* before_;
};

// Points standard output (or input) at a file while alive.
class RedirectFd {
public:
    RedirectFd(int fd, const std::filesystem::path& path, bool forWriting);
    ~RedirectFd();

private:
    int fd_;
    int saved_;
};

}  // namespace files_test
