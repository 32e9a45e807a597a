// The compression run: every input file of the request is read record by
// record through the plain-file reader and packed as one member of the
// archive, which is written to a temporary file beside its name and put in
// place only when it is complete.
#pragma once
#include <cstdint>

struct RunContext;

// Runs a parsed compress request; returns the run's code. Input faults
// carry zc::kFlagInput, faults of writing the archive zc::kFlagOutput.
std::int32_t compress_run(RunContext* ctx);
