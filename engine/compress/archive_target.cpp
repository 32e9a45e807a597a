/*
 * Holds the archive under construction through one PlainFile pointer, null whenever no file is
 * held. open() sets it, write() sends each block on, and commit() or abandon() gives it up, so a
 * target destroyed without a commit discards what was written.
 */
#include "compress/archive_target.h"

#include "files/plain_file.h"
#include "files/record_formats.h"

ArchiveTarget::~ArchiveTarget() { abandon(); }

std::int32_t ArchiveTarget::open(const std::string& name, bool noReplace)
{
    // The archive's bytes are written as they come: records of the
    // undefined format are written without framing.
    PlainAttributes attrs{0, recfmt::kUndefined, 0, 0, 0};
    output_target::Placement placement;
    placement.noReplace = noReplace;
    std::int32_t rc = 0;
    file_ = open_plain_file(nullptr, rc, plain::kModeWrite, 0, 0, "=ZOLTFILE", name.c_str(), attrs, 0, 0, {},
                            &placement);
    return file_ != nullptr ? 0 : (rc != 0 ? rc : zc::kNoMemory);
}

int ArchiveTarget::write(std::span<const std::uint8_t> bytes) { return write_record(file_, bytes); }

std::int32_t ArchiveTarget::commit()
{
    // Cleared before the close, so that the destructor's abandon() cannot discard a file already
    // handed to close_plain_file(), even when that close fails.
    PlainFile* file = file_;
    file_ = nullptr;
    return close_plain_file(file);
}

void ArchiveTarget::abandon()
{
    if (file_ != nullptr)
        discard_plain_file(file_);
    file_ = nullptr;
}

bool ArchiveTarget::direct() const { return plain_file_is_direct(file_); }
