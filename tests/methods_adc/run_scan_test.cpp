// The run completion's scans, eight positions per step: they stop where the
// byte-by-byte scans stop, for every start and end over data with runs of
// all lengths, and read nothing at or behind the end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "methods/adc_format.h"

namespace {

std::vector<std::uint8_t> runs_of_bytes(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> d;
    while (d.size() < 300) {
        const auto value = static_cast<std::uint8_t>(rng() % 3);  // few values: many triples of each
        d.insert(d.end(), 1 + rng() % 5, value);
    }
    return d;
}

}  // namespace

TEST(AdcRunScan, EightAtATimeStopsWhereByteByByteStops)
{
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const std::vector<std::uint8_t> d = runs_of_bytes(seed);
        for (std::uint64_t end = 0; end <= 120; ++end) {
            // The bytes from end on differ from everything before: a scan
            // that read them would find other answers.
            std::vector<std::uint8_t> out(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(end));
            out.resize(end + 16, 0x80);
            for (std::uint64_t from = 0; from <= end; ++from) {
                std::uint64_t q = from;
                while (q + 2 < end && !adc::has_triple(out.data(), std::uint32_t(q), out[q]))
                    ++q;
                EXPECT_EQ(adc::skip_to_triple(out.data(), from, end), q) << from << " " << end;
                for (std::uint8_t value = 0; value < 3; ++value) {
                    std::uint64_t r = from;
                    while (r + 2 < end && !adc::has_triple(out.data(), std::uint32_t(r), value))
                        ++r;
                    EXPECT_EQ(adc::skip_to_triple_of(out.data(), from, end, value), r) << from << " " << end;
                    std::uint64_t e = from;
                    while (e + 1 < end && out[e + 1] == value)
                        ++e;
                    EXPECT_EQ(adc::extend_run_of(out.data(), from, end, value), e) << from << " " << end;
                }
            }
        }
    }
}
