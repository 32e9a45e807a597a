// zolt: runs one request of the engine's parameter language.
//   zolt [--log FILE] REQUEST
// Log lines go to standard error, or are appended to FILE. Exit status 0
// when the engine returned 0, 1 otherwise, 2 for a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/engine.h"
#include "messages/catalogue.h"

namespace {

// Prints what the engine start-up found. rc is the start-up code; the last line, with the file
// name from the start-up error, appears only when it is not 0.
void print_startup_status(int rc)
{
    StartupError e = startup_error();
    std::printf("zolt %s\n", ZOLT_VERSION_TEXT);
    std::printf("program directory: %s\n", *program_directory() ? program_directory() : "(current directory)");
    std::printf("message catalogue: %s (%s)\n", catalogue_path() ? catalogue_path() : "-",
                catalogue_loaded() ? "loaded" : "not loaded");
    std::printf("definitions:       %s (%s)\n", definitions_path() ? definitions_path() : "-",
                definitions_record() ? "loaded" : "not loaded");
    if (rc != 0)
        std::printf("start-up code %d, file %s\n", rc, e.name);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Unpacks ZOLT archives: runs one request of the parameter language."};
    std::string logFile;
    std::string request;
    bool version = false;
    app.add_option("--log", logFile, "Append the log to FILE instead of standard error");
    app.add_flag("--version", version, "Show the version and the start-up status");
    app.add_option("REQUEST", request, "The request, for example deco,zoltf=ARCHIVE,zolto=OUTPUT");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help. exit prints the matching text and returns 0 for help, so
        // help ends with status 0 and any other parse error with 2.
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }

    // The second step runs only when the first returned 0, so startup keeps the code of the first
    // step that failed.
    int startup = engine_set_program_file(nullptr);
    if (startup == 0)
        startup = engine_startup(nullptr);
    // Tested before the request, so --version needs none. It ends with 0 even after a failed
    // start-up, which is reported in the text.
    if (version) {
        print_startup_status(startup);
        return 0;
    }
    if (request.empty()) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return 2;
    }

    std::FILE* log = stderr;
    if (!logFile.empty()) {
        log = std::fopen(logFile.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "zolt: cannot open log file %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 2;
        }
    }
    log_set_stream(log);
    // A failed start-up is logged but does not end the run. The exit status depends on the
    // request's own code. Message 45 stands in when the error carries no positive code.
    if (startup != 0) {
        StartupError e = startup_error();
        msg_plain(e.code > 0 ? e.code : 45, e.name);
    }
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(request.size());
    engine_run(&handle, &rc, request.c_str(), &length);
    // The stream is detached before the file is closed, so that no later log line goes to a closed
    // FILE.
    log_set_stream(nullptr);
    if (log != stderr)
        std::fclose(log);
    if (rc != 0) {
        std::fprintf(stderr, "zolt: return code %d\n", rc);
        return 1;
    }
    return 0;
}
