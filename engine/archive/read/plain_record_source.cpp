#include "archive/read/plain_record_source.h"

#include "archive/format.h"
#include "files/record_formats.h"

namespace archive {
namespace {

// Room for the longest binary record (16-bit length + 2) and a little more.
constexpr std::size_t kRecordBuffer = 65540;
// The file layer's codes from 12 on are reported with the archive flag; the
// lower ones (-1, the warnings, 10) stay as they are.
constexpr std::int32_t kFirstFlaggedCode = 12;

}  // namespace

std::int32_t with_archive_flag(std::int32_t rc)
{
    if (rc >= kFirstFlaggedCode || rc < -1)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(rc) | zc::kFlagArchive);
    return rc;
}

PlainFileRecordSource::PlainFileRecordSource(PlainFile* file)
    : file_(file), buffer_(static_cast<std::uint8_t*>(heap_alloc(kRecordBuffer)))
{
}

int PlainFileRecordSource::next_record(std::span<const std::uint8_t>& record)
{
    if (!buffer_)
        return zc::kNoMemory;
    std::int32_t length = 0;
    std::int32_t rc = read_record(file_, length, {buffer_.get(), kRecordBuffer});
    // The plain reader's codes that mean something else to the user: lost
    // record structure is no archive at the start of the file and a format
    // error of the archive after it, a record longer than the buffer a
    // format error.
    if (rc == Msg::TransferLayout)
        return delivered_ ? code(Msg::FormatError) : code(Msg::NotArchive);
    if (rc == Msg::RecordCutToSize)
        return code(Msg::FormatError);
    if (rc != 0)
        return with_archive_flag(rc);
    record = {buffer_.get(), static_cast<std::size_t>(length)};
    delivered_ = true;
    return 0;
}

PlainFile* open_archive_file(const char* fileName, std::int32_t& result, PlainAttributes& attrs)
{
    attrs = PlainAttributes{};
    attrs.recFormat = recfmt::kArchiveDetect;
    PlainFile* file = open_plain_file(nullptr, result, plain::kModeRead, 0, 0, nullptr, fileName, attrs, 0, 0, {});
    if (file == nullptr) {
        // An empty file is no archive, which the file layer says as it is.
        if (result != Msg::NotArchive)
            result = with_archive_flag(result);
        return nullptr;
    }
    if (attrs.organization != 0)
        result = with_archive_flag(code(Msg::BadOrganization));
    else if (attrs.recFormat != 0 && attrs.recFormat != 1 && attrs.recFormat != 3)
        result = with_archive_flag(code(Msg::BadRecordFormat));
    else if (attrs.blockSize != 0 && (attrs.blockSize < 80 || attrs.blockSize > 65532))
        result = with_archive_flag(code(Msg::BadBlockSize));
    if (result != 0) {
        close_plain_file(file);
        return nullptr;
    }
    if (attrs.recFormat == 0)
        attrs.recSize += 2;
    return file;
}

}  // namespace archive
