// The front end's only door into the engine: the run entry, the start-up
// calls, the log stream, the texts of return codes and the progress reports. Everything else in the window talks to an
// EngineApi, so tests can put a fake engine behind it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "support/progress.h"

struct RunContext;

// The last start-up result and the name of the file it concerns.
struct StartupErrorInfo {
    int code = 0;
    std::string name;
};

struct EngineApi {
    // engine_run: context handle out, return code out, request, request length.
    std::function<void(RunContext**, std::int32_t*, const char*, const std::int32_t*)> run;
    // Sets the engine's log stream (null: no stream).
    std::function<void(std::FILE*)> setLogStream;
    // engine_set_program_file and engine_startup: 0 or an error code.
    std::function<int(const char*)> setProgramFile;
    std::function<int(const char*)> startup;
    std::function<StartupErrorInfo()> startupError;
    // Writes a start-up failure (code and file name, as startupError gives
    // them) to the log, without prefix.
    std::function<void(int, const char*)> logStartupError;
    // The message text of a return code (catalogue or operating system).
    std::function<std::string(std::uint32_t)> errorText;
    // engine_set_progress: registers the progress callback for runs on the
    // calling thread (null removes it).
    std::function<void(ProgressCallback, void*)> setProgress;
};

// The engine linked into this program.
EngineApi engine_api_linked();
