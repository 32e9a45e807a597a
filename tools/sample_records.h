// Realistic record data for tests, the sample archive and the benchmark:
// EBCDIC customer records, text lines and a binary-ish mix, generated
// deterministically from a seed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/write/archive_pack.h"

namespace sample {

using Record = std::vector<std::uint8_t>;

// Fixed-length customer records (name, street, city, zoned-decimal amounts,
// dates, blank padding), in EBCDIC when ebcdic is set, else ASCII.
std::vector<Record> customer_records(std::size_t count, std::size_t length, bool ebcdic, std::uint32_t seed = 1);
// Text lines of varying length (a letter, a report), ASCII or EBCDIC.
std::vector<Record> text_lines(std::size_t count, bool ebcdic, std::uint32_t seed = 2);
// Records of mixed binary fields and text.
std::vector<Record> binary_mix(std::size_t count, std::uint32_t seed = 3);

// One member of the benchmark's archives, about `bytes` bytes of records.
// The kind of data turns with the member number (EBCDIC customer records,
// EBCDIC text lines and, with mix, a binary mix as every third member), the
// seed too, so that no two members are alike.
struct BenchMember {
    std::string name;
    std::vector<Record> records;
    int recordFormat = 0;       // 0 variable, 1 fix
    std::uint32_t recordSize = 0;
};
constexpr std::size_t kBenchCustomerLength = 120;
BenchMember bench_member(std::size_t index, std::size_t bytes, bool mix);
// The member as the packer takes it, with the benchmark's origin.
archive::PackMember bench_pack_member(BenchMember b);

// The method word of a method's name in the benchmark's case lists (cx8,
// cx7, vr8, adc, ndc, dc8), or -1.
int bench_method(const std::string& name);

}  // namespace sample
