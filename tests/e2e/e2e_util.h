// Helpers of the end-to-end tests: make an archive with the engine's packer,
// run a request through engine_run, read the outputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/write/archive_pack.h"
#include "sample_records.h"
#include "test_util.h"

namespace e2e {

struct RunResult {
    std::int32_t rc;
    std::string log;
};

// Runs one request with the shipped catalogue and definitions loaded.
RunResult run(const std::string& request);

// Packs members into path; fails the test when packing fails.
void pack(const std::string& path, const archive::PackOptions& options, const std::vector<archive::PackMember>& members);

// Records joined as text lines with the given delimiter.
std::string as_text(const std::vector<sample::Record>& records, const std::string& delimiter = "\r\n");
// Records translated through a table.
std::vector<sample::Record> translated(std::vector<sample::Record> records, const std::uint8_t* table);

}  // namespace e2e
