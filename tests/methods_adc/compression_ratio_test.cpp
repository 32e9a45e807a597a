// Compression reached on realistic record data, printed next to gzip -9 on
// the same bytes when gzip is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "adc_test_support.h"

using namespace adctest;

namespace {

// Size of gzip -9 output for the bytes, or 0 when gzip cannot be run.
std::size_t gzip_size(const std::vector<std::uint8_t>& data)
{
    // The name carries the data size, so blocks of different sizes get different files within a
    // run.
    const auto path = std::filesystem::temp_directory_path() /
                      ("adc_ratio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       std::to_string(data.size()) + ".bin");
    {
        // The inner scope closes the stream, which flushes the bytes to disk before gzip opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    std::size_t size = 0;
    const std::string command = "gzip -9 -c '" + path.string() + "' 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            size += n;
        // popen succeeds once the shell starts, even with no gzip to run; the shell then exits
        // with 127, and the nonzero status turns the count into 0.
        if (pclose(pipe) != 0)
            size = 0;
    }
    std::filesystem::remove(path);
    return size;
}

void report(const char* name, const Records& records, int charset, double limit)
{
    const RoundTrip r = round_trip(records, charset);
    const std::vector<std::uint8_t> data = concatenated(records);
    // Converting before dividing keeps the fraction: 30000 of 60000 bytes gives 0.5, where integer
    // division would give 0.
    const double ratio = double(r.info.payloadLength) / double(r.info.dataLength);
    const std::size_t gz = gzip_size(data);
    if (gz > 0)
        std::printf("%-24s %6u bytes: ADC %6u (%.3f)  gzip -9 %6zu (%.3f)\n", name, r.info.dataLength,
                    r.info.payloadLength, ratio, gz, double(gz) / double(data.size()));
    else
        std::printf("%-24s %6u bytes: ADC %6u (%.3f)  (gzip not available)\n", name, r.info.dataLength,
                    r.info.payloadLength, ratio);
    // Only the ADC ratio is checked, and it must stay strictly below the limit; the gzip figure is
    // just printed, so the test also passes without gzip.
    EXPECT_LT(ratio, limit) << name;
}

}  // namespace

TEST(AdcCompression, RealisticRecordsCompressAgainstGzip)
{
    // 819 records of 80 bytes make 65520 bytes, just short of 65536.
    report("EBCDIC fixed records", ebcdic_fixed_records(819, 3), 0, 0.5);
    report("ASCII log lines", text_lines(1000, 5, 0x0A), 1, 0.5);
    report("EBCDIC short records", ebcdic_fixed_records(4096, 4, 16), 0, 0.5);
}
