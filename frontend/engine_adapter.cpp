/*
 * Fills an EngineApi with small lambdas that capture nothing and pass each call straight on to the
 * linked engine, so copies of the table share the engine's own state.
 */
#include "engine_adapter.h"

#include "driver/engine.h"
#include "messages/log.h"
#include "support/startup.h"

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
        // A std::string cannot be built from a null pointer, so a null name becomes an empty one.
        return StartupErrorInfo{error.code, error.name ? error.name : ""};
    };
    api.logStartupError = [](int code, const char* name) { log_startup_error(code, name); };
    api.errorText = [](std::uint32_t code) { return error_code_text(code); };
    api.setProgress = [](ProgressCallback callback, void* user) { engine_set_progress(callback, user); };
    return api;
}

