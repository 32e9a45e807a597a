// DC8 benchmark: codes two record sets (text lines, fixed 80-byte records)
// into blocks and measures the decoder (best of several rounds, processor
// time). With zlib available the same data is inflated for comparison. An optional argument
// names a directory that receives the decoded data of each set (forty
// copies), so that gzip and gunzip can be timed on exactly that data.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "methods/dc8_decoder.h"
#include "methods/dc8_encoder.h"

#ifdef ZOLT_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

using Record = std::vector<std::uint8_t>;

std::vector<Record> text_lines(int count)
{
    const char* words[] = {"the", "archive", "holds", "records", "of", "a", "file", "and", "every",
                           "block", "is", "compressed", "by", "one", "method", "with", "its", "own",
                           "dictionary", "phrases", "grow", "as", "bytes", "arrive", "in", "order"};
    std::mt19937 rng(1);
    std::vector<Record> set;
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int w = 0, n = 1 + static_cast<int>(rng() % 14); w < n; ++w) {
            if (w)
                line += ' ';
            line += words[rng() % 26];
        }
        set.emplace_back(line.begin(), line.end());
    }
    return set;
}

std::vector<Record> fixed_records(int count)
{
    const char* names[] = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER",
                           "MEYER", "WAGNER", "BECKER", "SCHULZ", "HOFFMANN"};
    const char* cities[] = {"BERLIN", "HAMBURG", "MUENCHEN", "KOELN", "FRANKFURT", "STUTTGART"};
    std::mt19937 rng(2);
    std::vector<Record> set;
    for (int i = 0; i < count; ++i) {
        char line[81];
        std::snprintf(line, sizeof line, "%06d %-12s %-10s %9d.%02d %04d-%02d-%02d", i, names[rng() % 10],
                      cities[rng() % 6], static_cast<int>(rng() % 100000), static_cast<int>(rng() % 100),
                      1990 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 12),
                      1 + static_cast<int>(rng() % 28));
        Record r(80, ' ');
        for (int c = 0; c < 80 && line[c]; ++c)
            r[c] = static_cast<std::uint8_t>(line[c]);
        set.push_back(r);
    }
    return set;
}

// Processor time of this process: steadier than wall time on a shared machine.
double seconds(std::clock_t from) { return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC; }

void run(const char* name, const std::vector<Record>& records, const char* dump_dir)
{
    Dc8Ctx* enc = dc8_ctx_create(kDc8ModeCompress, 1);
    Dc8Ctx* dec = dc8_ctx_create(kDc8ModeDecompress, 1);
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::uint8_t> plain;

    auto encode_start = std::clock();
    for (std::size_t i = 0; i < records.size();) {
        std::vector<std::span<const std::uint8_t>> spans;
        std::size_t size = 4;
        while (i < records.size() && size + records[i].size() + 4 <= kDc8MaxDecodedLength) {
            spans.emplace_back(records[i]);
            size += records[i++].size() + 4;
        }
        std::vector<std::uint8_t> layout(size);
        dc8_build_layout(spans, layout, &size);
        plain.insert(plain.end(), layout.begin(), layout.end());
        std::vector<std::uint8_t> block(size + 16);
        std::size_t block_size = 0;
        dc8_encode_records(enc, spans, block, &block_size);
        block.resize(block_size);
        blocks.push_back(std::move(block));
    }
    const double encode_time = seconds(encode_start);
    std::size_t coded = 0;
    for (const auto& b : blocks)
        coded += b.size();

    std::vector<std::uint8_t> out(65535);
    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        auto start = std::clock();
        for (int rep = 0; rep < 20; ++rep)
            for (const auto& b : blocks) {
                std::uint32_t length = 0;
                if (dc8_decode_block(dec, b, out, &length) != 0) {
                    std::printf("decode failed\n");
                    return;
                }
            }
        best = std::min(best, seconds(start) / 20);
    }
    std::printf("%-6s %8zu bytes  dc8 %7zu (%4.1f%%)  encode %6.1f MB/s  decode %6.1f MB/s\n", name, plain.size(),
                coded, 100.0 * coded / plain.size(), plain.size() / encode_time / 1e6, plain.size() / best / 1e6);

#ifdef ZOLT_BENCH_ZLIB
    uLongf zsize = compressBound(plain.size());
    std::vector<Bytef> z(zsize);
    compress2(z.data(), &zsize, plain.data(), plain.size(), 6);
    std::vector<Bytef> zout(plain.size());
    double zbest = 1e9;
    for (int round = 0; round < 10; ++round) {
        auto start = std::clock();
        for (int rep = 0; rep < 20; ++rep) {
            uLongf n = zout.size();
            uncompress(zout.data(), &n, z.data(), zsize);
        }
        zbest = std::min(zbest, seconds(start) / 20);
    }
    std::printf("%-6s %8zu bytes  zlib %6lu (%4.1f%%)                        inflate %6.1f MB/s\n", name, plain.size(),
                static_cast<unsigned long>(zsize), 100.0 * zsize / plain.size(), plain.size() / zbest / 1e6);
#endif

    if (dump_dir) {
        std::string path = std::string(dump_dir) + "/dc8_bench_" + name + ".bin";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            for (int copy = 0; copy < 40; ++copy)
                std::fwrite(plain.data(), 1, plain.size(), f);
            std::fclose(f);
        }
    }
    dc8_ctx_release(enc);
    dc8_ctx_release(dec);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* dump_dir = argc > 1 ? argv[1] : nullptr;
    run("text", text_lines(20000), dump_dir);
    run("fixed", fixed_records(10000), dump_dir);
    return 0;
}
