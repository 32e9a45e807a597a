/*
 * Generates made-up record lists from a seed and wraps them up as archive members. Each generator
 * starts its own Rng, draws from it record by record and returns the list; the customer and text
 * generators finish each record in to_record, while the binary one builds its bytes directly.
 * bench_member chooses a generator by member number and turns a byte budget into a record count,
 * and bench_pack_member moves the result into the packer's type. No state survives a call, so
 * calls don't depend on their order.
 */
#include "sample_records.h"

#include <array>
#include <cstdio>
#include <utility>

#include "archive/format.h"
#include "support/ebcdic.h"

namespace sample {

namespace {

// A small deterministic generator (xorshift), so every build makes the same data.
struct Rng {
    // Must never be 0, since the shifts and XORs would then yield 0 forever.
    std::uint32_t s;
    // From s = 1 the steps give 8193, 8193 again (the right shift adds nothing) and 270369, which
    // is both the result and the next state.
    std::uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Yields 0 to n - 1; n must not be 0.
    std::size_t below(std::size_t n) { return next() % n; }
};

constexpr std::array<const char*, 12> kFirst = {"ANNA", "BERND", "CLARA", "DIETER", "EVA", "FRANZ",
                                                "GERDA", "HANS", "INGE", "JUERGEN", "KARIN", "LUDWIG"};
constexpr std::array<const char*, 10> kLast = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER",
                                               "MEYER", "WAGNER", "BECKER", "SCHULZ", "HOFFMANN"};
constexpr std::array<const char*, 8> kStreet = {"HAUPTSTRASSE", "BAHNHOFSTRASSE", "GARTENWEG", "SCHULSTRASSE",
                                                "BERGSTRASSE", "LINDENALLEE", "KIRCHPLATZ", "AM MARKT"};
constexpr std::array<const char*, 8> kCity = {"HAMBURG", "MUENCHEN", "KOELN", "FRANKFURT", "STUTTGART",
                                              "DORTMUND", "ESSEN", "LEIPZIG"};
constexpr std::array<const char*, 10> kWords = {"Umsatz", "Kunde", "Rechnung", "Betrag", "Konto", "Zahlung",
                                                "Lieferung", "Auftrag", "Datum", "Summe"};

// A length of 0 keeps the text as it is; any other length pads with blanks or cuts the end.
// Padding comes before translation so that the blanks become EBCDIC too.
Record to_record(std::string s, std::size_t length, bool ebcdic)
{
    if (length)
        s.resize(length, ' ');
    Record r(s.begin(), s.end());
    if (ebcdic)
        for (auto& b : r)
            b = builtin_ascii_to_ebcdic()[b];
    return r;
}

}  // namespace

std::vector<Record> customer_records(std::size_t count, std::size_t length, bool ebcdic, std::uint32_t seed)
{
    // Setting the low bit keeps the state nonzero. It also means that an even seed and the odd one
    // after it, such as 2 and 3, give the same data.
    Rng rng{seed | 1};
    std::vector<Record> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char buf[256];
        // The columns add up to 104 characters, so a length of 120 leaves 16 blanks and one below
        // 104 loses fields from the right. Days stop at 28 so that each date exists in its month.
        std::snprintf(buf, sizeof buf, "%08zu%-12s%-14s%-18s%3zu %05zu%-12s%011zu%011zu%04zu%02zu%02zuA",
                      100000 + i, kFirst[rng.below(kFirst.size())], kLast[rng.below(kLast.size())],
                      kStreet[rng.below(kStreet.size())], rng.below(200) + 1, 10000 + rng.below(89999),
                      kCity[rng.below(kCity.size())], rng.below(100000000), rng.below(5000000), 1990 + rng.below(35),
                      1 + rng.below(12), 1 + rng.below(28));
        out.push_back(to_record(buf, length, ebcdic));
    }
    return out;
}

std::vector<Record> text_lines(std::size_t count, bool ebcdic, std::uint32_t seed)
{
    Rng rng{seed | 1};
    std::vector<Record> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string line;
        // Gives 0 to 11 words; with 0 the record is empty.
        std::size_t words = rng.below(12);
        for (std::size_t w = 0; w < words; ++w) {
            if (w)
                line += ' ';
            line += kWords[rng.below(kWords.size())];
            // About one word in four gets an amount such as " 4711,50"; adding 10 keeps two digits
            // after the comma.
            if (rng.below(4) == 0)
                line += " " + std::to_string(rng.below(100000)) + "," + std::to_string(10 + rng.below(90));
        }
        out.push_back(to_record(line, 0, ebcdic));
    }
    return out;
}

std::vector<Record> binary_mix(std::size_t count, std::uint32_t seed)
{
    Rng rng{seed | 1};
    std::vector<Record> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Record r;
        std::size_t n = 20 + rng.below(200);
        for (std::size_t k = 0; k < n; ++k) {
            std::uint32_t v = rng.next();
            // Every 16 bytes start with the record number in four little-endian bytes; of the
            // rest, positions divisible by 3 are zero and the others random. Record 258 starts 02
            // 01 00 00, then two random bytes, then 00.
            r.push_back(static_cast<std::uint8_t>(k % 16 < 4 ? i >> (8 * (k % 4)) : k % 3 ? v : 0));
        }
        out.push_back(r);
    }
    return out;
}

namespace {

std::size_t total_bytes(const std::vector<Record>& records)
{
    std::size_t n = 0;
    for (const auto& r : records)
        n += r.size();
    return n;
}

}  // namespace

BenchMember bench_member(std::size_t index, std::size_t bytes, bool mix)
{
    BenchMember m;
    // Seeds lie 7919 apart, so neighbouring members still differ after the generators set the low
    // bit.
    auto seed = static_cast<std::uint32_t>(index * 7919 + 17);
    switch (index % (mix ? 3 : 2)) {
    case 0:
        m.name = "BENCH.KUNDEN.M" + std::to_string(index);
        // The division rounds down: 16 MiB gives 139810 records, or 16777200 bytes, and a budget
        // under 120 gives none.
        m.records = customer_records(bytes / kBenchCustomerLength, kBenchCustomerLength, true, seed);
        m.recordFormat = 1;
        m.recordSize = kBenchCustomerLength;
        break;
    case 1: {
        m.name = "BENCH.TEXT.M" + std::to_string(index);
        // text_lines gives lines of varying length: estimate from a sample.
        auto probe = text_lines(1000, true, seed);
        // Adding 1 rounds the mean up, so the member tends to stay just under its budget, and the
        // divisor can't be 0. A probe of 45300 bytes would give 46 per line.
        std::size_t perLine = total_bytes(probe) / probe.size() + 1;
        m.records = text_lines(bytes / perLine, true, seed);
        break;
    }
    default: {
        m.name = "BENCH.MIX.M" + std::to_string(index);
        auto probe = binary_mix(1000, seed);
        std::size_t perRecord = total_bytes(probe) / probe.size() + 1;
        m.records = binary_mix(bytes / perRecord, seed);
        break;
    }
    }
    return m;
}

// Taking b by value and moving out of it spares a copy of the records when the caller passes a
// temporary.
archive::PackMember bench_pack_member(BenchMember b)
{
    archive::PackMember m;
    m.originHardware = 0x01;
    m.originSystem = 0x01;
    m.name = std::move(b.name);
    m.records = std::move(b.records);
    m.recordFormat = b.recordFormat;
    m.recordSize = b.recordSize;
    return m;
}

int bench_method(const std::string& name)
{
    struct MethodName {
        const char* name;
        int method;
    };
    static constexpr MethodName kMethods[] = {
        {"cx8", archive::kMethodCX8}, {"cx7", archive::kMethodCX7}, {"vr8", archive::kMethodVR8},
        {"adc", archive::kMethodADC}, {"ndc", archive::kMethodNDC}, {"dc8", archive::kMethodDC8}};
    for (const MethodName& m : kMethods)
        if (name == m.name)
            return m.method;
    return -1;
}

}  // namespace sample
