/*
 * Glue between the tests and the engine: it runs requests, packs members into archive files and
 * builds the text that outputs are compared with.
 */
#include "e2e_util.h"

#include <gtest/gtest.h>

#include "engine_runs.h"

namespace e2e {

RunResult run(const std::string& request)
{
    testutil::EngineRun r = testutil::run_engine(request);
    return {r.rc, r.log};
}

void pack(const std::string& path, const archive::PackOptions& options, const std::vector<archive::PackMember>& members)
{
    std::vector<std::uint8_t> image;
    // A fatal assertion leaves only this function, so the caller goes on although no file was
    // written.
    ASSERT_EQ(archive::pack_archive(options, members, image), 0);
    testutil::write_file(path, image);
}

std::string as_text(const std::vector<sample::Record>& records, const std::string& delimiter)
{
    std::string out;
    for (const auto& r : records)
        out.append(r.begin(), r.end()).append(delimiter);
    return out;
}

std::vector<sample::Record> translated(std::vector<sample::Record> records, const std::uint8_t* table)
{
    // Works on the by-value copy; table needs an entry for every possible byte value.
    for (auto& r : records)
        for (auto& b : r)
            b = table[b];
    return records;
}

}  // namespace e2e
