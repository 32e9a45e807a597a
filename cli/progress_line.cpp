/*
 * Keeps one status line on standard error up to date while the engine runs. The engine calls
 * on_progress, which leads to update; that drops calls that come too early and draws the rest. Log
 * output passes through a stream whose write function clears the line first, and a later update
 * draws it again. The object registers its own address with the engine, the stream and g_active,
 * so it must outlive the run, and its destructor undoes all three.
 */
#include "progress_line.h"

#include "messages/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstShow = std::chrono::seconds(1);         // short runs show nothing
constexpr const char* kFirstShowVariable = "ZOLT_PROGRESS_AFTER_MS";  // another delay (tests)
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr std::size_t kMemberRoom = 40;

std::string time_text(double seconds)
{
    // Also keeps a huge estimate from overflowing the cast below; the limit is 100 hours. 59.6
    // seconds round to 60 and show as 1:00, 3725 as 1:02:05.
    if (seconds < 0 || seconds > 360000)
        return "--:--";
    long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The tail of a long name, so the line fits a terminal.
std::string short_name(const char* name)
{
    // Counts bytes: a name of 50 becomes "..." and its last 37, which makes 40 again.
    std::size_t n = std::strlen(name);
    return n <= kMemberRoom ? std::string(name) : "..." + std::string(name + n - (kMemberRoom - 3));
}

ProgressLine* g_active = nullptr;  // the one live display of the process

}  // namespace

void ProgressLine::clear_active()
{
    if (g_active != nullptr)
        g_active->clear();
}

ssize_t progress_log_write(void* cookie, const char* data, size_t size)
{
    auto* line = static_cast<ProgressLine*>(cookie);
    line->clear();
    std::fwrite(data, 1, size, stderr);
    std::fflush(stderr);
    return static_cast<ssize_t>(size);
}

bool ProgressLine::wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled), firstShow_(kFirstShow), start_(Clock::now())
{
    if (!enabled_)
        return;
    if (const char* ms = std::getenv(kFirstShowVariable))
        firstShow_ = std::chrono::milliseconds(std::atol(ms));
    cookie_io_functions_t io{};
    io.write = progress_log_write;
    logStream_ = ::fopencookie(this, "w", io);
    // Line buffering passes each log line to the filter at its newline instead of when the buffer
    // fills.
    if (logStream_ != nullptr)
        std::setvbuf(logStream_, nullptr, _IOLBF, 0);
    engine_set_progress(&ProgressLine::on_progress, this);
    g_active = this;
}

ProgressLine::~ProgressLine()
{
    if (!enabled_)
        return;
    engine_set_progress(nullptr, nullptr);
    g_active = nullptr;
    if (logStream_ != nullptr) {
        // A log still set to this stream would write to a closed FILE, so it goes back to standard
        // error first.
        if (::log_stream() == logStream_)
            log_set_stream(stderr);
        std::fclose(logStream_);
    }
    clear();
}

void ProgressLine::on_progress(const RunProgress& progress, void* user)
{
    static_cast<ProgressLine*>(user)->update(progress);
}

void ProgressLine::clear()
{
    if (!visible_)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    visible_ = false;
}

void ProgressLine::update(const RunProgress& p)
{
    if (!enabled_)
        return;
    auto now = Clock::now();
    if (archive_ != p.archiveName) {  // a new archive: its time starts now
        archive_ = p.archiveName;
        start_ = now;
    }
    // The redraw limit holds only while the line is visible, so a line cleared for a log message
    // can come back with the next update.
    if (now - start_ < firstShow_ || (visible_ && now - lastDraw_ < kRedrawEvery))
        return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(p.archiveBytesRead) / seconds : 0;
    char percent[16] = "  ?%";
    std::string left = "--:--";
    if (p.archiveBytesTotal > 0) {
        double done = static_cast<double>(p.archiveBytesRead) / static_cast<double>(p.archiveBytesTotal);
        std::snprintf(percent, sizeof percent, "%3.0f%%", done > 1 ? 100.0 : done * 100.0);
        // The min keeps the rest at zero when more was read than the total says. 300 MB of 400 MB
        // after 30 seconds make 10 MB/s and 0:10 left.
        if (rate > 0)
            left = time_text(static_cast<double>(p.archiveBytesTotal - std::min(p.archiveBytesTotal, p.archiveBytesRead)) / rate);
    }
    std::fprintf(stderr, "\r\x1b[K%s %7.1f MB/s %s left  %s", percent, rate / 1e6, left.c_str(),
                 short_name(p.memberName).c_str());
    std::fflush(stderr);
    visible_ = true;
}
