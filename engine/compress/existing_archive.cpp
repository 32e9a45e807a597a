#include "compress/existing_archive.h"

#include <algorithm>
#include <vector>

#include "archive/read/read_interface.h"
#include "compress/archive_target.h"
#include "files/plain_file.h"
#include "files/record_formats.h"
#include "support/codes.h"

namespace {

constexpr std::size_t kRecordRoom = 65540;  // the longest binary record is 65537 bytes
constexpr std::uint8_t kLineEnd[2] = {0x0D, 0x0A};

std::int32_t flagged(std::int32_t c, std::uint32_t flag)
{
    return c == zc::kNoMemory ? c : static_cast<std::int32_t>(static_cast<std::uint32_t>(c) | flag);
}

// The read interface's handle, closed when the walk ends.
class Walk {
public:
    ~Walk()
    {
        ArchiveCloseCounts ignored{};
        if (h_ != nullptr)
            archive_close(&h_, &ignored);
    }
    ArchiveHandle*& handle() { return h_; }

private:
    ArchiveHandle* h_ = nullptr;
};

archive::StorageForm storage_of(std::int32_t reportedFormat)
{
    if (reportedFormat == recfmt::kFix)
        return archive::StorageForm::FixedRecords;
    if (reportedFormat == recfmt::kText)
        return archive::StorageForm::CharacterLines;
    return archive::StorageForm::LengthPrefixed;
}

// The method word of a member's first block: low four bits the method,
// high four the encryption.
void note_first_block(ArchiveShape& shape, std::int32_t method)
{
    const int encryption = method & 0xF0;
    if (shape.members == 1) {
        shape.encryption = encryption;
        const int m = method & 0x0F;
        shape.firstAdc = m == archive::kMethodADC || m == archive::kMethodNDC;
    } else if (encryption != shape.encryption) {
        shape.encryption = -1;
    }
}

// Every member header of the archive, to its end; a member with a trailer
// makes the archive secure.
std::int32_t walk_members(ArchiveHandle* h, std::int32_t elementType, ArchiveShape& shape)
{
    if (elementType != 1)
        return 0;  // an archive without member headers has nothing to pass over
    for (;;) {
        char name[kMemberNameRoom + 1] = {};
        std::int32_t nameLength = kMemberNameRoom;
        MemberHeaderInfo header{};
        std::int32_t rc = archive_get_header(h, &nameLength, name, &header);
        if (rc != 0 && rc != Flow::PassedOver)
            return rc;
        shape.members += 1;
        std::int32_t checks = 0;
        if (archive_get_value(h, value_request::kMemberChecks, &checks) == 0 && (checks & member_check::kTrailer) != 0)
            return code(Msg::SecureWithAdd);
        std::int32_t next = 0, method = 0;
        rc = archive_next_element(h, &next, &method);
        if (rc != 0 && rc != Flow::PasswordQuestion && rc != Flow::EndOfData)
            return rc;
        if (rc != Flow::EndOfData && next == 0)
            note_first_block(shape, method);
        rc = archive_position(h, kSkipMember);
        if (rc == Flow::EndOfData)
            return 0;
        if (rc != 0)
            return rc;
    }
}

}  // namespace

std::int32_t examine_archive(const std::string& name, ArchiveShape& shape)
{
    Walk walk;
    std::int32_t rc = archive_begin(&walk.handle(), 0, name.c_str(), 0);
    if (rc != 0)
        return rc;
    ArchiveFileAttributes attrs{0, recfmt::kArchiveDetect, 0, 0, 0, 0, 0};
    char fullName[kMemberNameRoom + 2] = {};
    std::int32_t nameLength = kMemberNameRoom;
    rc = archive_open_file(walk.handle(), &attrs, fullName, &nameLength);
    if (rc != 0)
        return rc;
    ArchiveOpenInfo info{};
    rc = archive_open(walk.handle(), &info);
    if (rc != 0)
        return rc;
    shape.storage = storage_of(attrs.recFormat);
    shape.charset = info.charset;
    shape.recordLength = static_cast<std::size_t>(std::max(attrs.recSize, 0));
    if (shape.storage == archive::StorageForm::CharacterLines)
        shape.recordLength = shape.recordLength > 4 ? shape.recordLength - 4 : 0;
    return walk_members(walk.handle(), info.elementType, shape);
}

std::int32_t copy_archive_records(const std::string& name, const ArchiveShape& shape, ArchiveTarget& target)
{
    PlainAttributes attrs{0, recfmt::kArchiveDetect, 0, 0, 0};
    std::int32_t rc = 0;
    PlainFile* file = open_plain_file(nullptr, rc, plain::kModeRead, 0, 0, "=ZOLTFILE", name.c_str(), attrs, 0, 0, {});
    if (file == nullptr)
        return rc != 0 ? flagged(rc, zc::kFlagArchive) : zc::kNoMemory;
    std::vector<std::uint8_t> record(kRecordRoom);
    std::int32_t readRc = 0;
    for (;;) {
        std::int32_t length = 0;
        readRc = read_record(file, length, record);
        if (readRc != 0)
            break;
        std::span<const std::uint8_t> bytes(record.data(), static_cast<std::size_t>(length));
        switch (shape.storage) {
        case archive::StorageForm::LengthPrefixed: {
            std::uint8_t prefix[2] = {static_cast<std::uint8_t>((length + 2) >> 8), static_cast<std::uint8_t>(length + 2)};
            rc = target.write(prefix);
            if (rc == 0)
                rc = target.write(bytes);
            break;
        }
        case archive::StorageForm::FixedRecords:
            // A record shorter than the file's record length keeps its place:
            // the rest is zero bytes, which readers take for padding.
            if (bytes.size() < shape.recordLength)
                std::fill(record.begin() + length, record.begin() + static_cast<std::ptrdiff_t>(shape.recordLength), 0x00);
            rc = target.write(std::span<const std::uint8_t>(record.data(), std::max(bytes.size(), shape.recordLength)));
            break;
        case archive::StorageForm::CharacterLines:
            rc = target.write(bytes);
            if (rc == 0)
                rc = target.write(kLineEnd);
            break;
        }
        if (rc != 0)
            break;
    }
    close_plain_file(file);
    if (rc != 0)
        return flagged(rc, zc::kFlagOutput);
    return readRc == Flow::EndOfData ? 0 : flagged(readRc, zc::kFlagArchive);
}
