// The archive file being written, as the byte sink of the packer: a regular
// file is written to a temporary file in its directory and renamed over its
// name by commit(); abandoning it (or a failed commit) removes the temporary
// file and leaves an earlier archive of that name as it was. An empty name
// writes the standard output, which cannot be taken back.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "archive/write/writer.h"

struct PlainFile;

class ArchiveTarget final : public archive::ByteSink {
public:
    ArchiveTarget() = default;
    ~ArchiveTarget() override;
    ArchiveTarget(const ArchiveTarget&) = delete;
    ArchiveTarget& operator=(const ArchiveTarget&) = delete;

    // 0, or the plain-file layer's code of the failed open (logged with
    // the name). noReplace: an existing file of the name is kept (EEXIST).
    std::int32_t open(const std::string& name, bool noReplace);
    int write(std::span<const std::uint8_t> bytes) override;
    // Puts the complete archive in place: 0 or the close's code.
    std::int32_t commit();
    void abandon();
    // The archive goes straight to the standard output, a device or a pipe.
    bool direct() const;

private:
    PlainFile* file_ = nullptr;
};
