// Progress of a run for the host: archive bytes read and the current member,
// reported through a callback that the host registers for its own thread.
// The engine reports at the start and end of every archive, at every member
// and about once per MiB of archive data read.
#pragma once
#include <cstdint>

struct RunProgress {
    std::uint64_t archiveBytesRead;   // bytes of the current archive read so far
    std::uint64_t archiveBytesTotal;  // the archive's size; 0 when unknown (a pipe)
    const char* archiveName;          // the current archive ("" for the standard input)
    const char* memberName;           // the current member ("" before the first)
};

using ProgressCallback = void (*)(const RunProgress& progress, void* user);

// Registers the callback for runs on the calling thread; null removes it.
void engine_set_progress(ProgressCallback callback, void* user);

// Engine side. Each call is a no-op when the thread has no callback.
void progress_archive_start(const char* name, std::uint64_t totalBytes);
void progress_member(const char* name);
void progress_bytes(std::uint64_t bytesRead);
// complete: the archive was read to its end without an error.
void progress_archive_end(std::uint64_t bytesRead, bool complete);
