#include "archive/read/plain_record_source.h"

#include "archive/format.h"
#include "files/record_formats.h"

namespace archive {
namespace {

// Room for the longest binary record (16-bit length + 2) and a little more.
constexpr std::size_t kRecordBuffer = 65540;
constexpr std::int32_t kCut = 111;
// Codes of the plain-file reader whose numbers mean something else to the
// user: an empty file (30) is not an archive, and lost record structure
// (50) is a format error of the archive.
constexpr std::int32_t kPlainFileEmpty = plain::kArchiveEmpty;
constexpr std::int32_t kPlainLayout = plain::kLayout;
constexpr std::int32_t kBadOrganisation = static_cast<std::int32_t>(0xF0000021u);
constexpr std::int32_t kBadRecordFormat = static_cast<std::int32_t>(0xF0000022u);
constexpr std::int32_t kBadBlockSize = static_cast<std::int32_t>(0xF0000024u);

std::int32_t with_archive_flag(std::int32_t rc)
{
    if (rc >= 12 || rc < -1)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(rc) | zc::kFlagArchive);
    return rc;
}

}  // namespace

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
    if (rc == kPlainLayout)  // a file with no record structure at its start is no archive
        return delivered_ ? kFormatError : kNotArchive;
    if (rc == kCut)
        return kFormatError;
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
        result = result == kPlainFileEmpty ? kNotArchive : with_archive_flag(result);
        return nullptr;
    }
    if (attrs.organization != 0)
        result = kBadOrganisation;
    else if (attrs.recFormat != 0 && attrs.recFormat != 1 && attrs.recFormat != 3)
        result = kBadRecordFormat;
    else if (attrs.blockSize != 0 && (attrs.blockSize < 80 || attrs.blockSize > 65532))
        result = kBadBlockSize;
    if (result != 0) {
        close_plain_file(file);
        return nullptr;
    }
    if (attrs.recFormat == 0)
        attrs.recSize += 2;
    return file;
}

}  // namespace archive
