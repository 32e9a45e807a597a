// ADC and NDC benchmark: codes record sets (EBCDIC customer records, text
// lines, a binary mix, and the text and fixed sets of the other codec
// benchmarks) into blocks of up to 4095 records and 65536 bytes, and prints
// the compression reached, the encoder's speed and the block decoder's
// speed through the decoder table (best of several rounds, processor time).
// With zlib available the same bytes are deflated for comparison.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench_records.h"
#include "sample_records.h"

#include "archive/crypto/adc_frame.h"
#include "archive/format.h"
#include "encoders/adc_encoder.h"
#include "methods/method_decoders.h"

namespace {

using bench::Record;
using bench::seconds;

struct Block {
    std::vector<std::uint8_t> payload;
    std::uint32_t origLength;
    std::uint32_t recordCount;
};

// Cuts the records into blocks and codes them; false when a block fails.
bool encode(const std::vector<Record>& records, int charset, bool storeData, std::vector<Block>& blocks)
{
    AdcEncoder* encoder = adc_encoder_create(charset, storeData);
    if (encoder == nullptr)
        return false;
    bool ok = true;
    for (std::size_t i = 0; i < records.size() && ok;) {
        std::vector<std::span<const std::uint8_t>> spans;
        std::size_t bytes = 0;
        while (i < records.size() && spans.size() < 4095 && bytes + records[i].size() <= 65536) {
            bytes += records[i].size();
            spans.emplace_back(records[i++]);
        }
        Block b;
        b.payload.resize(adc_encode_bound(static_cast<std::uint32_t>(spans.size()), static_cast<std::uint32_t>(bytes)));
        AdcBlockInfo info;
        ok = adc_encode_block(encoder, spans, b.payload, &info) == 0;
        b.payload.resize(info.payloadLength);
        b.origLength = info.dataLength;
        b.recordCount = info.recordCount;
        blocks.push_back(std::move(b));
    }
    adc_encoder_release(encoder);
    return ok;
}

// Decodes every block as the read interface does: the payload behind the
// frame's first bytes in a work buffer of the method's layout.
bool decode(int method, int charset, const std::vector<Block>& blocks, double& best)
{
    const MethodDecoder& d = *method_decoder(method);
    void* context = nullptr;
    if (d.create(method, charset, context) != 0)
        return false;
    const WorkLayout layout = d.layout(65536);
    std::vector<std::uint8_t> work(layout.total);
    std::vector<RecordSpan> spans(d.maxRecords);
    bool ok = true;
    best = 1e9;
    for (int round = 0; round < 10 && ok; ++round) {
        auto start = std::clock();
        for (int rep = 0; rep < 20 && ok; ++rep)
            for (const Block& b : blocks) {
                std::uint8_t* at = work.data() + layout.inputOffset;
                std::uint8_t* origLength = at - archive::kAdcFrameLead + adc_frame::kOrigLength;
                origLength[0] = static_cast<std::uint8_t>(b.origLength >> 16);
                origLength[1] = static_cast<std::uint8_t>(b.origLength >> 8);
                origLength[2] = static_cast<std::uint8_t>(b.origLength);
                std::copy(b.payload.begin(), b.payload.end(), at);
                BlockInput input;
                input.lead = {work.data(), layout.inputOffset};
                input.block = {at, work.size() - layout.inputOffset};
                input.length = b.payload.size();
                input.recordCount = b.recordCount;
                RecordIndex index{spans.data(), d.maxRecords};
                ok = d.decode(context, input, {work.data() + layout.outputOffset, layout.outputRoom}, index) == 0 &&
                     index.count == b.recordCount;
            }
        best = std::min(best, seconds(start) / 20);
    }
    d.release(context);
    return ok;
}

void run(const char* set_name, const std::vector<Record>& records, int charset)
{
    std::vector<std::uint8_t> plain;
    for (const Record& r : records)
        plain.insert(plain.end(), r.begin(), r.end());
    for (int method : {archive::kMethodADC, archive::kMethodNDC}) {
        const char* method_name = method == archive::kMethodADC ? "adc" : "ndc";
        std::vector<Block> blocks;
        auto encode_start = std::clock();
        if (!encode(records, charset, method == archive::kMethodNDC, blocks)) {
            std::printf("%-6s %s: encode failed\n", set_name, method_name);
            return;
        }
        const double encode_time = seconds(encode_start);
        std::size_t coded = 0;
        for (const Block& b : blocks)
            coded += b.payload.size();
        double best = 0;
        if (!decode(method, charset, blocks, best)) {
            std::printf("%-6s %s: decode failed\n", set_name, method_name);
            return;
        }
        std::printf("%-6s %-4s %8zu bytes  coded %7zu (%4.1f%%)  encode %6.1f MB/s  decode %6.1f MB/s\n", set_name,
                    method_name, plain.size(), coded, 100.0 * double(coded) / double(plain.size()),
                    double(plain.size()) / encode_time / 1e6, double(plain.size()) / best / 1e6);
    }
    bench::print_zlib_reference(set_name, plain);
}

}  // namespace

int main()
{
    run("cust", sample::customer_records(20000, 80, true), archive::kCharsetEbcdic);
    run("lines", sample::text_lines(40000, false), archive::kCharsetAscii);
    run("mix", sample::binary_mix(20000), archive::kCharsetAscii);
    run("text", bench::text_lines(40000), archive::kCharsetAscii);
    run("fixed", bench::fixed_records(20000), archive::kCharsetAscii);
    return 0;
}
