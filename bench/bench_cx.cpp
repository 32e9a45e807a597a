// CX8, CX7 and VR8 benchmark: codes two record sets (text lines, fixed
// 80-byte records) into blocks of up to 255 records and measures the block
// decoder through the decoder table (best of several rounds, processor
// time). With zlib available the same records (as lines) are inflated for
// comparison.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench_records.h"

#include "encoders/cx_encoders.h"
#include "methods/method_decoders.h"

namespace {

using bench::Record;
using bench::fixed_records;
using bench::seconds;
using bench::text_lines;


void run(const char* set_name, const std::vector<Record>& records, int method, const char* method_name)
{
    int rc = 0;
    CxCtx* writer = cx_ctx_create_with_encoders(kModeCompress, method, kCharsetAscii, 0, &rc);
    CxCtx* reader = cx_ctx_create(kModeDecompress, method, kCharsetAscii, 0, &rc);
    std::vector<CxEncodedBlock> blocks;
    std::size_t plain = 0;
    auto encode_start = std::clock();
    for (std::size_t i = 0; i < records.size();) {
        std::vector<std::span<const std::uint8_t>> spans;
        while (i < records.size() && spans.size() < kCxMaxRecords)
            spans.emplace_back(records[i++]);
        CxEncodedBlock block;
        if (writer->encode_block(writer, spans, {}, block, nullptr) != 0) {
            std::printf("encode failed\n");
            return;
        }
        for (const auto& s : spans)
            plain += s.size();
        blocks.push_back(std::move(block));
    }
    const double encode_time = seconds(encode_start);
    std::size_t coded = 0;
    for (const auto& b : blocks)
        coded += b.data.size();

    // Decoded as the read interface decodes a block: through the method's
    // entry in the decoder table into an output region and a record index.
    const MethodDecoder* decoder = method_decoder(method);
    std::vector<std::uint8_t> out(262144);
    std::vector<RecordSpan> spans(decoder->maxRecords);
    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        auto start = std::clock();
        for (int rep = 0; rep < 20; ++rep)
            for (const auto& b : blocks) {
                RecordIndex index{spans.data(), decoder->maxRecords};
                BlockInput input;
                input.block = b.data;
                input.length = b.data.size();
                input.recordCount = b.record_count;
                input.restoreOrder = b.sorted;
                rc = decoder->decode(reader, input, out, index);
                if (rc != 0) {
                    std::printf("decode failed %d\n", rc);
                    return;
                }
            }
        best = std::min(best, seconds(start) / 20);
    }
    std::printf("%-6s %-4s %8zu bytes  coded %7zu (%4.1f%%)  encode %6.1f MB/s  decode %6.1f MB/s\n", set_name,
                method_name, plain, coded, 100.0 * double(coded) / double(plain), double(plain) / encode_time / 1e6,
                double(plain) / best / 1e6);
    cx_ctx_release(writer);
    cx_ctx_release(reader);
}

void run_zlib(const char* set_name, const std::vector<Record>& records, const char* dump_dir)
{
    std::vector<std::uint8_t> plain;
    for (const auto& r : records) {
        plain.insert(plain.end(), r.begin(), r.end());
        plain.push_back('\n');
    }
    if (dump_dir) {  // forty copies, for timing gzip and gunzip on the same data
        const std::string path = std::string(dump_dir) + "/" + set_name + ".txt";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            for (int i = 0; i < 40; ++i)
                std::fwrite(plain.data(), 1, plain.size(), f);
            std::fclose(f);
        }
    }
    bench::print_zlib_reference(set_name, plain);
}

}  // namespace

// An optional argument names a directory that receives each set as lines.
int main(int argc, char** argv)
{
    const char* dump_dir = argc > 1 ? argv[1] : nullptr;
    const std::vector<Record> text = text_lines(40000);
    const std::vector<Record> fixed = fixed_records(20000);
    for (const auto& [name, set] : {std::pair{"text", &text}, std::pair{"fixed", &fixed}}) {
        run(name, *set, kMethodCX8, "cx8");
        run(name, *set, kMethodCX7, "cx7");
        run(name, *set, kMethodVR8, "vr8");
        run_zlib(name, *set, dump_dir);
    }
    return 0;
}
