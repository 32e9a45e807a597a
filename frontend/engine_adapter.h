// The front end's only door into the engine: the run entry, the start-up
// calls and the log stream. Everything else in the window talks to an
// EngineApi, so tests can put a fake engine behind it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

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
    // Writes a catalogue message with one text argument, without prefix.
    std::function<void(int, const char*)> messagePlain;
};

// The engine linked into this program.
EngineApi engine_api_linked();
