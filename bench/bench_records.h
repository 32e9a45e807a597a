// Record sets and timing shared by the codec micro-benchmarks: text lines
// and fixed 80-byte records, generated deterministically, and processor time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Record = std::vector<std::uint8_t>;

inline std::vector<Record> text_lines(int count)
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

inline std::vector<Record> fixed_records(int count)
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
inline double seconds(std::clock_t from) { return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC; }

}  // namespace bench
