// Runs of engine_run in the test programs: the shipped catalogue (English)
// and definitions loaded once, the compression run enabled, the log
// captured.
#pragma once
#include <cstdint>
#include <string>

namespace testutil {

struct EngineRun {
    std::int32_t rc;
    std::string log;
};

EngineRun run_engine(const std::string& request);

}  // namespace testutil
