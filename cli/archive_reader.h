// An archive opened through the engine's record-level read interface, for
// the subcommands that walk members themselves (l, t) and for the checks
// made before a run (is it an archive, does it need a password).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "archive/read/read_interface.h"
#include "secret.h"

class ArchiveReader {
public:
    ArchiveReader() = default;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader() { close(); }

    // Opens the archive and reads its first element: 0 or the engine's code.
    // threads: what archive_set_threads takes (1 for a look at the archive
    // that decodes no blocks, 0 one per core).
    std::int32_t open(const std::string& name, std::int32_t threads = 1);
    // Closes it; the archive counters are kept for archive_bytes().
    std::int32_t close();

    ArchiveHandle* handle() const { return handle_; }
    const ArchiveOpenInfo& info() const { return info_; }
    // The method word (method | encryption) of the first data segment; 0
    // when the archive has none. Reads ahead, so only for a fresh archive
    // that is closed afterwards.
    std::int32_t first_segment_method();
    // Installs a password when the archive's method takes one.
    std::int32_t set_password(const Secret& password);
    // Member headers seen so far.
    std::int32_t members_seen();
    // A value of archive_get_value, or fallback when the request fails.
    std::int32_t value(std::int32_t request, std::int32_t fallback = 0);
    std::uint64_t count_value(std::int32_t lowRequest);
    std::uint64_t archive_bytes() const { return archiveBytes_; }

private:
    ArchiveHandle* handle_ = nullptr;
    ArchiveOpenInfo info_{};
    std::uint64_t archiveBytes_ = 0;
};

// The file size for the progress display; 0 when unknown (a pipe).
std::uint64_t archive_file_size(const std::string& name);
// True when the file opens as an archive of this product.
bool is_archive(const std::string& name);
// The text of an engine code: the system's text for an operating-system
// error, else the catalogue text without its argument conversions.
std::string code_text(std::int32_t code);
// A count with its noun for the listings: "1 record", "2 records",
// "- records" (not known).
std::string counted(std::optional<std::uint64_t> n, const char* noun);
