// Plain-file record reader on hostile files: the first byte picks the
// record format, the second the room of the record buffer, the rest is the
// file. Every record must fit its buffer and every call must end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/plain_file.h"

namespace {

constexpr std::int32_t kFormats[] = {0, 1, 2, 3, 16, 32, 40, 48, 56, 64, 72, 256, 18, 96};
constexpr std::size_t kRooms[] = {0, 1, 3, 4, 7, 64, 512, 4096, 70000};

const std::string& scratch_file()
{
    static const std::string path = [] {
        char name[] = "/tmp/zolt-fuzz-files-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int32_t format = kFormats[data[0] % std::size(kFormats)];
    const std::size_t room = kRooms[data[1] % std::size(kRooms)];
    const std::string& path = scratch_file();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data + 2, 1, size - 2, out);
    std::fclose(out);

    PlainAttributes attrs{0, format, format == 1 ? 10 : 0, 0, 0};
    std::int32_t result = 0;
    PlainFile* file = open_plain_file(nullptr, result, 0, 0, 0, "=ZOLTIN", path.c_str(), attrs, 0, 0, {});
    if (!file)
        return 0;
    std::vector<std::uint8_t> buffer(room);
    // Every call consumes input or ends it, so the file size bounds the calls.
    for (std::size_t calls = 0; calls <= size + 2; ++calls) {
        std::int32_t length = -1;
        result = read_record(file, length, buffer);
        if (length < 0 || static_cast<std::size_t>(length) > room)
            std::abort();
        if (result != 0 && result != 111 && result != 51)
            break;
        if (result == 51 && room == 0)
            break;  // nothing fits: the caller has to give room
    }
    close_plain_file(file);
    return 0;
}
