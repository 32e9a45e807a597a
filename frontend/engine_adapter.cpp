#include "engine_adapter.h"

#if ZOLT_HAVE_ENGINE_ENTRY
#include "driver/engine.h"
#include "messages/log.h"

EngineApi engine_api_linked()
{
    EngineApi api;
    api.run = [](RunContext** handle, std::int32_t* rc, const char* request,
                 const std::int32_t* length) { engine_run(handle, rc, request, length); };
    api.setLogStream = [](std::FILE* stream) { log_set_stream(stream); };
    api.setProgramFile = [](const char* name) { return engine_set_program_file(name); };
    api.startup = [](const char* name) { return engine_startup(name); };
    api.startupError = [] {
        StartupError error = startup_error();
        return StartupErrorInfo{error.code, error.name ? error.name : ""};
    };
    api.messagePlain = [](int number, const char* text) { msg_plain(number, text); };
    return api;
}

#else
// Built before the engine's entry exists: every run answers -1 and
// writes one line, so the window still works end to end.
#include <cstring>

EngineApi engine_api_linked()
{
    static std::FILE* stream = nullptr;
    EngineApi api;
    api.run = [](RunContext** handle, std::int32_t* rc, const char*, const std::int32_t*) {
        *handle = nullptr;
        *rc = -1;
        if (stream) {
            std::fputs("engine entry not available in this build\n", stream);
            std::fflush(stream);
        }
    };
    api.setLogStream = [](std::FILE* s) { stream = s; };
    api.setProgramFile = [](const char*) { return 0; };
    api.startup = [](const char*) { return -1; };
    api.startupError = [] { return StartupErrorInfo{-1, "engine"}; };
    api.messagePlain = [](int number, const char* text) {
        if (stream) std::fprintf(stream, "%d %s\n", number, text);
    };
    return api;
}
#endif
