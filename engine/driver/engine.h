// The engine's public entry: one request per call.
#pragma once
#include <cstdint>

#include "messages/log.h"
#include "support/startup.h"

struct RunContext;

// Runs one request of the parameter language. handle_out receives the run
// context for the duration of the call and is null again on return; rc_out
// receives the return code (0 success).
void engine_run(RunContext** handle_out, std::int32_t* rc_out, const char* request,
                const std::int32_t* length_in);
