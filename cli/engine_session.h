// The engine as the command line uses it: start-up files, the log stream,
// one request per run, and the closing line of a failed run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class EngineSession {
public:
    EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    ~EngineSession();

    int startup_code() const { return startup_; }
    // Sends the log to FILE (appended) instead of the given stream; false
    // when the file cannot be opened.
    bool open_log(const std::string& file, std::FILE* fallback);
    // Runs one request and returns the engine's code.
    std::int32_t run(const std::string& request);
    // Prints the --version text.
    void print_version() const;

private:
    int startup_ = 0;
    std::FILE* ownLog_ = nullptr;
    bool startupReported_ = false;
};

// "zolt: return code N" on standard error for a non-zero code; the exit
// status for the code.
int finish(std::int32_t code);
