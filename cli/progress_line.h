// The progress line on a terminal: percentage of the archive read, speed,
// time left and the current member, updated in place on standard error.
// Log lines written meanwhile go through log_stream(), which wipes the
// line first so that it never mixes with them.
#pragma once
#include <chrono>
#include <sys/types.h>

#include <cstdio>
#include <string>

#include "support/progress.h"

class ProgressLine {
public:
    // Shows nothing unless enabled (stderr a terminal and not quiet).
    explicit ProgressLine(bool enabled);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    // The stream the engine's log should write to: standard error, through
    // a filter that clears the progress line before each write.
    std::FILE* log_stream() const { return logStream_ != nullptr ? logStream_ : stderr; }

    void update(const RunProgress& progress);
    void clear();

    // True when the progress line should be shown for these settings.
    static bool wanted(bool quiet);
    // Clears the line of the live progress display, if any, before other
    // output goes to the terminal.
    static void clear_active();

private:
    static void on_progress(const RunProgress& progress, void* user);

    bool enabled_;
    bool visible_ = false;
    std::FILE* logStream_ = nullptr;
    std::chrono::steady_clock::duration firstShow_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::string archive_;

    friend ssize_t progress_log_write(void* cookie, const char* data, size_t size);
};
