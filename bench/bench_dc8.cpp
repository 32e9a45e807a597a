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

#include "bench_records.h"

#include "methods/dc8_decoder.h"
#include "encoders/dc8_encoder.h"

namespace {

using bench::Record;
using bench::fixed_records;
using bench::seconds;
using bench::text_lines;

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
                coded, 100.0 * double(coded) / double(plain.size()), double(plain.size()) / encode_time / 1e6,
                double(plain.size()) / best / 1e6);

    bench::print_zlib_reference(name, plain);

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
