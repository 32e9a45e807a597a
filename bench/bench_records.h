// Record sets and timing shared by the codec micro-benchmarks: text lines
// and fixed 80-byte records, generated deterministically, processor time and
// the zlib reference.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#ifdef ZOLT_BENCH_ZLIB
#include <zlib.h>
#endif

namespace bench {

using Record = std::vector<std::uint8_t>;

// Builds each record from 1 to 14 words joined by single spaces, with no line end stored, so no
// record is empty and a caller that wants line ends adds them itself.
inline std::vector<Record> text_lines(int count)
{
    const char* words[] = {"the", "archive", "holds", "records", "of", "a", "file", "and", "every",
                           "block", "is", "compressed", "by", "one", "method", "with", "its", "own",
                           "dictionary", "phrases", "grow", "as", "bytes", "arrive", "in", "order"};
    // The fixed seed repeats the same sequence on each run, so results stay comparable; a larger
    // count only appends records to the same set.
    std::mt19937 rng(1);
    std::vector<Record> set;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // The word count is drawn once, in the initializer; the body draws from the same generator
        // without moving the bound.
        for (int w = 0, n = 1 + static_cast<int>(rng() % 14); w < n; ++w) {
            if (w)
                line += ' ';
            // The 26 must equal the number of entries in words, or the index could run past the
            // array.
            line += words[rng() % 26];
        }
        set.emplace_back(line.begin(), line.end());
    }
    return set;
}

inline std::vector<Record> fixed_records(int count)
{
    const char* names[] = {"MUELLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER",
                           "MEYER", "WAGNER", "BECKER", "SCHULZ", "HOFFMANN"};
    const char* cities[] = {"BERLIN", "HAMBURG", "MUENCHEN", "KOELN", "FRANKFURT", "STUTTGART"};
    std::mt19937 rng(2);
    std::vector<Record> set;
    for (int i = 0; i < count; ++i) {
        char line[81];
        // The fields fill 54 columns while i has at most six digits: 6 + 12 + 10 + 12 + 10, plus
        // four separating blanks.
        std::snprintf(line, sizeof line, "%06d %-12s %-10s %9d.%02d %04d-%02d-%02d", i, names[rng() % 10],
                      cities[rng() % 6], static_cast<int>(rng() % 100000), static_cast<int>(rng() % 100),
                      1990 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 12),
                      1 + static_cast<int>(rng() % 28));
        Record r(80, ' ');
        // Stopping at the terminator keeps the zero byte out of the record and leaves columns 54
        // to 79 as the blanks set above.
        for (int c = 0; c < 80 && line[c]; ++c)
            r[c] = static_cast<std::uint8_t>(line[c]);
        set.push_back(r);
    }
    return set;
}

// Processor time of this process: steadier than wall time on a shared machine.
inline double seconds(std::clock_t from) { return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC; }

// With zlib: the same bytes deflated at level 6 and inflated (best of ten
// rounds of twenty), printed as a reference line.
inline void print_zlib_reference(const char* name, const std::vector<std::uint8_t>& plain)
{
#ifdef ZOLT_BENCH_ZLIB
    uLongf zsize = compressBound(plain.size());
    std::vector<Bytef> z(zsize);
    // zsize goes in as the room available and comes back as the compressed length, which the
    // inflate loop and the ratio rely on.
    compress2(z.data(), &zsize, plain.data(), plain.size(), 6);
    std::vector<Bytef> out(plain.size());
    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        auto start = std::clock();
        for (int rep = 0; rep < 20; ++rep) {
            // uncompress overwrites n with the length produced, so the room is set afresh for each
            // call.
            uLongf n = out.size();
            uncompress(out.data(), &n, z.data(), zsize);
        }
        best = std::min(best, seconds(start) / 20);
    }
    std::printf("%-6s zlib %8zu bytes  coded %7lu (%4.1f%%)                       inflate %6.1f MB/s\n", name,
                plain.size(), static_cast<unsigned long>(zsize), 100.0 * double(zsize) / double(plain.size()),
                double(plain.size()) / best / 1e6);
#else
    (void)name;
    (void)plain;
#endif
}

}  // namespace bench
