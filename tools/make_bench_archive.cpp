// Makes the benchmark's archives: realistic mainframe data (EBCDIC customer
// records and EBCDIC text lines in turn; with MIX=1 in the environment a
// binary mix as every third member) packed with one method
// and optional encryption. Archives without security trailers are written
// member by member, each member packed on its own and appended, so the
// tool's memory stays at one member's records whatever the archive's size.
// AES archives number their members in headers and trailers, so they are
// packed as one archive (its image is held, one member's records at a time).
//
// usage: make_bench_archive METHOD ENCRYPTION MEGABYTES OUTPUT [MEMBER_MB]
//   METHOD      cx8 cx7 vr8 adc ndc dc8
//   ENCRYPTION  none own aes (own and aes: ADC and NDC only; password "bench-pw")
//   MEGABYTES   original (decoded) bytes in MiB
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "archive/write/archive_pack.h"
#include "sample_records.h"

namespace {

int encryption_of(const char* name)
{
    if (std::strcmp(name, "none") == 0)
        return archive::kEncryptNone;
    if (std::strcmp(name, "own") == 0)
        return archive::kEncryptOwn;
    if (std::strcmp(name, "aes") == 0)
        return archive::kEncryptAes;
    return -1;
}

std::size_t total_bytes(const std::vector<sample::Record>& records)
{
    std::size_t n = 0;
    for (const auto& r : records)
        n += r.size();
    return n;
}

archive::PackMember make_member(std::size_t index, std::size_t bytes)
{
    const bool mix = std::getenv("MIX") != nullptr && std::strcmp(std::getenv("MIX"), "1") == 0;
    return sample::bench_pack_member(sample::bench_member(index, bytes, mix));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: make_bench_archive cx8|cx7|vr8|adc|ndc|dc8 none|own|aes MEGABYTES OUTPUT [MEMBER_MB]\n";
        return 2;
    }
    archive::PackOptions options;
    options.method = sample::bench_method(argv[1]);
    options.encryption = encryption_of(argv[2]);
    const std::size_t total = std::strtoull(argv[3], nullptr, 10) << 20;
    const std::size_t memberBytes = (argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 16) << 20;
    if (options.method < 0 || options.encryption < 0 || total == 0 || memberBytes == 0) {
        std::cerr << "make_bench_archive: bad method, encryption or size\n";
        return 2;
    }
    options.charset = archive::kCharsetEbcdic;
    if (options.encryption != archive::kEncryptNone)
        options.password = "bench-pw";

    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    std::size_t done = 0, index = 0;
    // The next member of the archive, until `total` bytes are made.
    auto next = [&](archive::PackMember& m) {
        if (done >= total)
            return false;
        m = make_member(index++, std::min(memberBytes, total - done));
        const std::size_t made = total_bytes(m.records);
        done += made;
        return made != 0;
    };
    // Packs with `pack` and appends the image; false after a failure.
    auto pack_and_write = [&](auto pack) {
        std::vector<std::uint8_t> image;
        if (int rc = pack(image); rc != 0) {
            std::cerr << "make_bench_archive: packing failed with code " << rc << "\n";
            return false;
        }
        if (std::fwrite(image.data(), 1, image.size(), out) != image.size()) {
            std::perror(argv[4]);
            return false;
        }
        return true;
    };
    bool ok = true;
    if (options.encryption == archive::kEncryptAes) {
        ok = pack_and_write([&](auto& image) { return archive::pack_archive(options, next, image); });
    } else {
        archive::PackMember member;
        while (ok && next(member))
            ok = pack_and_write(
                [&](auto& image) { return archive::pack_archive(options, std::span(&member, 1), image); });
    }
    if (!ok) {
        std::fclose(out);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
