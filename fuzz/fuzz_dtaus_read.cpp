// DTAUS record reader on hostile files: the input is the file, read in
// every DTAUS format (disk and tape framing, each code change), once with
// room for whole records and once with a small buffer. Every record must
// fit its buffer and every read sequence must end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/plain_file.h"

namespace {

constexpr std::int32_t kFormats[] = {96, 104, 112, 120, 128, 88, 136, 144, 152, 160, 168, 184, 192, 200, 80, 176};
constexpr std::size_t kRooms[] = {4096, 100};

const std::string& scratch_file()
{
    static const std::string path = [] {
        char name[] = "/tmp/zolt-fuzz-dtaus-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

void read_through(const std::string& path, std::int32_t format, std::size_t room, std::size_t size)
{
    PlainAttributes attrs{0, format, 0, 0, 0};
    std::int32_t result = 0;
    PlainFile* file = open_plain_file(nullptr, result, 0, 0, 0, "=ZOLTIN", path.c_str(), attrs, 0, 0, {});
    if (!file)
        return;
    std::vector<std::uint8_t> buffer(room);
    // A record of 128 input bytes gives at most 6 blocks of output: the
    // input size bounds the calls.
    for (std::size_t calls = 0; calls <= size + 8; ++calls) {
        std::int32_t length = -1;
        result = read_record(file, length, buffer);
        if (length < 0 || static_cast<std::size_t>(length) > room)
            std::abort();
        if (result != 0 && result != 111)
            break;
    }
    if (result == 0 || result == 111)
        std::abort();  // the reader never came to an end
    close_plain_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratch_file();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (std::int32_t format : kFormats)
        for (std::size_t room : kRooms)
            read_through(path, format, room, size);
    return 0;
}
