/*
 * Ties the engine's start-up, log stream and runs to the life of one object. The constructor does
 * the start-up and keeps its code instead of failing. The first run logs that code, so open_log
 * belongs before it. finish turns the last engine code into the exit status.
 */
#include "engine_session.h"

#include <cerrno>
#include <cstring>

#include "driver/engine.h"
#include "exit_status.h"
#include "messages/catalogue.h"
#include "progress_line.h"

EngineSession::EngineSession()
{
    startup_ = engine_set_program_file(nullptr);
    if (startup_ == 0)
        startup_ = engine_startup(nullptr);
}

EngineSession::~EngineSession()
{
    // Detached before the file is closed, so the engine is not left with a dead stream.
    log_set_stream(nullptr);
    if (ownLog_ != nullptr)
        std::fclose(ownLog_);
}

bool EngineSession::open_log(const std::string& file, std::FILE* fallback)
{
    std::FILE* log = fallback;
    if (!file.empty()) {
        ownLog_ = std::fopen(file.c_str(), "a");
        // No falling back here: the log stream stays as it was and the caller decides.
        if (ownLog_ == nullptr) {
            std::fprintf(stderr, "zolt: cannot open log file %s: %s\n", file.c_str(), std::strerror(errno));
            return false;
        }
        log = ownLog_;
    }
    log_set_stream(log);
    return true;
}

std::int32_t EngineSession::run(const std::string& request)
{
    // Logged once per session; the request still goes to the engine afterwards.
    if (startup_ != 0 && !startupReported_) {
        StartupError e = startup_error();
        log_startup_error(e.code, e.name);
        startupReported_ = true;
    }
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(request.size());
    engine_run(&handle, &rc, request.c_str(), &length);
    return rc;
}

void EngineSession::print_version() const
{
    StartupError e = startup_error();
    std::printf("zolt %s\n", ZOLT_VERSION_TEXT);
    std::printf("program directory: %s\n", *program_directory() ? program_directory() : "(current directory)");
    std::printf("message catalogue: %s (%s)\n", catalogue_path() ? catalogue_path() : "-",
                catalogue_loaded() ? "loaded" : "not loaded");
    std::printf("definitions:       %s (%s)\n", definitions_path() ? definitions_path() : "-",
                definitions_record() ? "loaded" : "not loaded");
    if (startup_ != 0)
        std::printf("start-up code %d, file %s\n", startup_, e.name);
}

int finish(std::int32_t code)
{
    // The progress line is cleared and stdout flushed first, so the return code comes last.
    ProgressLine::clear_active();
    if (code != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "zolt: return code %d\n", code);
    }
    return exit_status_for(code);
}
