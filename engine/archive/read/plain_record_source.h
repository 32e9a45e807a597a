// Physical archive records from the plain-file record reader: the file is
// opened with the archive record format (256), which chooses the storage
// form from the file's first bytes.
#pragma once
#include <cstdint>

#include "archive/read/record_source.h"
#include "files/plain_file.h"
#include "support/codes.h"
#include "support/heap.h"

namespace archive {

class PlainFileRecordSource final : public PhysicalRecordSource {
public:
    // The file stays the caller's (it is not closed here).
    explicit PlainFileRecordSource(PlainFile* file);
    // 0 when the record buffer could be allocated.
    int status() const { return buffer_ ? 0 : zc::kNoMemory; }
    // 0, 2 at the end of the file; the reader's 111 (record longer than the
    // buffer) becomes 11, its 50 (no record structure found) 10 before the
    // first record and 11 after it; its other codes of 12 and more get the
    // archive flag 0xF.
    int next_record(std::span<const std::uint8_t>& record) override;

private:
    PlainFile* file_;
    HeapPtr<std::uint8_t> buffer_;
    bool delivered_ = false;  // a record was delivered
};

// Opens an archive file for reading with the archive detection. attrs
// receives the storage's record format (0, 1 or 3) and record size. An
// empty file or one shorter than 18 bytes is 10 (not an archive); other
// errors of the open of 12 or more come back with the archive flag 0xF; an
// organisation, record format or block size an archive cannot have is
// 0xF0000021, 0xF0000022 or 0xF0000024.
PlainFile* open_archive_file(const char* fileName, std::int32_t& result, PlainAttributes& attrs);

// A code of the file layer as the archive layer reports it: from 12 on, and
// for the system errors, with the archive flag 0xF in the top four bits.
std::int32_t with_archive_flag(std::int32_t rc);

}  // namespace archive
