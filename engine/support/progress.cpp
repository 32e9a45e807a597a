/*
 * Keeps one progress record per thread and hands snapshots of it to that thread's registered
 * callback. Archive starts, member changes and archive ends report at once, while byte updates
 * report only when the count reaches a threshold that each report moves forward. Registering a
 * callback resets the whole record.
 */
#include "support/progress.h"

#include <string>

namespace {

constexpr std::uint64_t kReportStep = 1u << 20;  // bytes between two reports

struct ProgressState {
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    std::string archive;
    std::string member;
    std::uint64_t total = 0;
    std::uint64_t read = 0;
    std::uint64_t nextReport = 0;
};

thread_local ProgressState state;

void report()
{
    RunProgress p{state.read, state.total, state.archive.c_str(), state.member.c_str()};
    // A report at 1,500,000 bytes puts the next byte-driven one at 2,548,576 or later.
    state.nextReport = state.read + kReportStep;
    state.callback(p, state.user);
}

}  // namespace

void engine_set_progress(ProgressCallback callback, void* user)
{
    state = ProgressState{};
    state.callback = callback;
    state.user = user;
}

void progress_archive_start(const char* name, std::uint64_t totalBytes)
{
    if (!state.callback)
        return;
    state.archive = name ? name : "";
    state.member.clear();
    state.total = totalBytes;
    state.read = 0;
    report();
}

void progress_member(const char* name)
{
    if (!state.callback)
        return;
    state.member = name ? name : "";
    report();
}

void progress_bytes(std::uint64_t bytesRead)
{
    if (!state.callback)
        return;
    state.read = bytesRead;
    if (bytesRead >= state.nextReport)
        report();
}

// With a total of 10240, a complete archive that stopped at 9000 reports 10240; an unknown total
// of 0 leaves 9000.
void progress_archive_end(std::uint64_t bytesRead, bool complete)
{
    if (!state.callback)
        return;
    // A complete archive was read to its end, padding after the last
    // element included.
    state.read = complete && state.total > bytesRead ? state.total : bytesRead;
    report();
}
