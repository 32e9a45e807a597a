// DC8 decoding and encoding speed on two record sets (text lines and fixed
// 80-byte records), each coded into blocks the way an archive holds them.
// With zlib at hand the same decoded data is inflated for comparison (zlib's
// inflate is faster than the gunzip program). When DC8_BENCH_DUMP names a
// directory, the decoded data of each set is written there (forty copies),
// so that gzip and gunzip can be timed on exactly the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

std::vector<Record> text_lines()
{
    const char* words[] = {"the", "archive", "holds", "records", "of", "a", "file", "and", "every",
                           "block", "is", "compressed", "by", "one", "method", "with", "its", "own",
                           "dictionary", "phrases", "grow", "as", "bytes", "arrive", "in", "order"};
    std::mt19937 rng(1);
    std::vector<Record> set;
    for (int i = 0; i < 20000; ++i) {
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

std::vector<Record> fixed_records()
{
    const char* names[] = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER",
                           "MEYER", "WAGNER", "BECKER", "SCHULZ", "HOFFMANN"};
    const char* cities[] = {"BERLIN", "HAMBURG", "MUENCHEN", "KOELN", "FRANKFURT", "STUTTGART"};
    std::mt19937 rng(2);
    std::vector<Record> set;
    for (int i = 0; i < 10000; ++i) {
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

// One record set: its decoded layouts block by block and the coded blocks.
struct Corpus {
    std::vector<std::vector<std::uint8_t>> layouts;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::uint8_t> plain;  // all layouts back to back

    explicit Corpus(const std::vector<Record>& records, const char* name)
    {
        Dc8Ctx* enc = dc8_ctx_create(kDc8ModeCompress, 1);
        for (std::size_t i = 0; i < records.size();) {
            std::vector<std::span<const std::uint8_t>> spans;
            std::size_t size = 4;
            while (i < records.size() && size + records[i].size() + 4 <= kDc8MaxDecodedLength) {
                spans.emplace_back(records[i]);
                size += records[i++].size() + 4;
            }
            std::vector<std::uint8_t> layout(size);
            dc8_build_layout(spans, layout, &size);
            std::vector<std::uint8_t> block(size + 16);
            std::size_t block_size = 0;
            dc8_encode_data(enc, layout, block, &block_size);
            block.resize(block_size);
            plain.insert(plain.end(), layout.begin(), layout.end());
            layouts.push_back(std::move(layout));
            blocks.push_back(std::move(block));
        }
        dc8_ctx_release(enc);
        if (const char* dir = std::getenv("DC8_BENCH_DUMP")) {
            std::string path = std::string(dir) + "/dc8_bench_" + name + ".bin";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                for (int copy = 0; copy < 40; ++copy)
                    std::fwrite(plain.data(), 1, plain.size(), f);
                std::fclose(f);
            }
        }
    }

    std::size_t coded_size() const
    {
        std::size_t n = 0;
        for (const auto& b : blocks)
            n += b.size();
        return n;
    }
};

const Corpus& corpus(int which)
{
    static const Corpus text(text_lines(), "text");
    static const Corpus fixed(fixed_records(), "fixed");
    return which == 0 ? text : fixed;
}

void set_label(benchmark::State& state, int which, std::size_t coded)
{
    const Corpus& c = corpus(which);
    char label[80];
    std::snprintf(label, sizeof label, "%s, %zu -> %zu bytes", which == 0 ? "text" : "fixed", c.plain.size(), coded);
    state.SetLabel(label);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plain.size()));
}

void BM_Dc8Decode(benchmark::State& state)
{
    const Corpus& c = corpus(static_cast<int>(state.range(0)));
    Dc8Ctx* dec = dc8_ctx_create(kDc8ModeDecompress, 1);
    std::vector<std::uint8_t> out(65535);
    for (auto _ : state)
        for (const auto& block : c.blocks) {
            std::uint32_t length = 0;
            if (dc8_decode_block(dec, block, out, &length) != 0)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    dc8_ctx_release(dec);
    set_label(state, static_cast<int>(state.range(0)), c.coded_size());
}
BENCHMARK(BM_Dc8Decode)->Arg(0)->Arg(1);

void BM_Dc8Encode(benchmark::State& state)
{
    const Corpus& c = corpus(static_cast<int>(state.range(0)));
    Dc8Ctx* enc = dc8_ctx_create(kDc8ModeCompress, 1);
    std::vector<std::uint8_t> out(65536 + 16);
    for (auto _ : state)
        for (const auto& layout : c.layouts) {
            std::size_t size = 0;
            dc8_encode_data(enc, layout, out, &size);
            benchmark::DoNotOptimize(out.data());
        }
    dc8_ctx_release(enc);
    set_label(state, static_cast<int>(state.range(0)), c.coded_size());
}
BENCHMARK(BM_Dc8Encode)->Arg(0)->Arg(1);

#ifdef ZOLT_BENCH_ZLIB
void BM_ZlibInflate(benchmark::State& state)
{
    const Corpus& c = corpus(static_cast<int>(state.range(0)));
    uLongf zsize = compressBound(c.plain.size());
    std::vector<Bytef> z(zsize);
    compress2(z.data(), &zsize, c.plain.data(), c.plain.size(), 6);
    std::vector<Bytef> out(c.plain.size());
    for (auto _ : state) {
        uLongf n = out.size();
        uncompress(out.data(), &n, z.data(), zsize);
        benchmark::DoNotOptimize(out.data());
    }
    set_label(state, static_cast<int>(state.range(0)), zsize);
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1);
#endif

}  // namespace
