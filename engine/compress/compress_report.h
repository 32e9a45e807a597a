// The report of a compression run, at the request's show level: the
// parameters of the run, a block per member, the input's counts and the
// archive's counts with the compression ratio.
#pragma once
#include <cstdint>
#include <string>

#include "files/plain_file.h"

struct RunSettings;

// What the archive is written with.
struct CompressSummary {
    const char* archiveName;  // "" for the standard output
    std::int32_t method;      // 0 CX8, 1 CX7, 2 VR8, 3 ADC, 4 NDC, 8 DC8
    std::int32_t charset;
    std::int32_t cryptMode;   // 0, 16, 32
    bool trailers;
    bool adding;
};

// show all, attributes, statistic.
void show_compress_parameters(const RunSettings& s, const CompressSummary& summary);
// show all, attributes: a member as it is begun.
void show_input(const RunSettings& s, std::int32_t memberNumber, const std::string& memberName,
                const std::string& path, std::int32_t deliveredFormat, const PlainAttributes& opened);
// show all, statistic: the input's records and bytes.
void show_input_statistics(const RunSettings& s, std::uint64_t records, std::uint64_t bytes);
// show all, statistic: the archive written, its records and bytes, and how
// much smaller than the original bytes it is.
void show_archive_written(const RunSettings& s, const char* archiveName, std::uint64_t archiveRecords,
                          std::uint64_t archiveBytes, std::uint64_t originalBytes);
