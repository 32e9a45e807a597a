// DTAUS record reader on hostile files: the input is the file, read in
// every DTAUS format (disk and tape framing, each code change), once with
// room for whole records and once with a small buffer. Every record must
// fit its buffer and every read sequence must end. The same bytes, cut
// into 128-byte blocks and into length-framed tape records, also go
// through the converting writer, which must answer 0 or 50 to each.
#include <algorithm>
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

std::string make_scratch()
{
    char name[] = "/tmp/zolt-fuzz-dtaus-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return std::string(name);
}

const std::string& scratch_file()
{
    static const std::string path = make_scratch();
    return path;
}

const std::string& scratch_output()
{
    static const std::string path = make_scratch();
    return path;
}

using Pieces = std::vector<std::vector<std::uint8_t>>;

Pieces disk_blocks(const std::uint8_t* data, std::size_t size)
{
    Pieces out;
    for (std::size_t at = 0; at < size; at += 128)
        out.emplace_back(data + at, data + std::min(size, at + 128));
    return out;
}

// Records behind a 2-byte big-endian length (counting 4 bytes of field),
// as far as the lengths frame the bytes.
Pieces tape_records(const std::uint8_t* data, std::size_t size)
{
    Pieces out;
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
        if (length < 4 || at + length > size)
            break;
        out.emplace_back(data + at + 4, data + at + length);
        at += length;
    }
    return out;
}

void write_through(std::int32_t format, const Pieces& records)
{
    PlainAttributes attrs{0, format, 0, 0, 0};
    std::int32_t result = 0;
    PlainFile* file =
        open_plain_file(nullptr, result, 1, 0, 0, "=ZOLTOUT", scratch_output().c_str(), attrs, 0, 0, {});
    if (!file)
        return;
    for (const auto& record : records) {
        result = write_record(file, record);
        if (result != 0 && result != 50)
            std::abort();
    }
    result = close_plain_file(file);
    if (result != 0 && result != 50)
        std::abort();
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
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (std::int32_t format : kFormats)
        for (std::size_t room : kRooms)
            read_through(path, format, room, size);
    const Pieces blocks = disk_blocks(data, size);
    const Pieces records = tape_records(data, size);
    for (std::int32_t format : {96, 88, 136})  // disk input: identity, _ae, _ea0
        write_through(format, blocks);
    for (std::int32_t format : {192, 80, 160})  // tape input
        write_through(format, records);
    return 0;
}
