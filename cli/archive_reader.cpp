#include "archive_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "archive/format.h"
#include "messages/catalogue.h"
#include "support/codes.h"

namespace {

constexpr std::int32_t kNameRoom = 254;
constexpr std::uint64_t kPairUnit = 2000000000;
constexpr std::int32_t kMembersSeen = 351;
constexpr std::int32_t kNoArchiveFound = 31;  // as a run reports a missing archive

std::uint64_t pair_value(const CountPair& p)
{
    return static_cast<std::uint64_t>(p.high) * kPairUnit + static_cast<std::uint64_t>(p.low);
}

// A message text written for arguments, with its conversions taken out.
std::string without_conversions(const char* text)
{
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        ++p;
        while (*p != 0 && std::strchr("-+ #0123456789.*hlLqjzt", *p) != nullptr)
            ++p;
        if (*p == 0)
            break;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ':' || out.back() == '\n'))
        out.pop_back();
    return out;
}

}  // namespace

std::int32_t ArchiveReader::open(const std::string& name)
{
    close();
    struct stat st{};
    if (!name.empty() && ::stat(name.c_str(), &st) != 0 && errno == ENOENT)
        return kNoArchiveFound;
    std::int32_t rc = archive_begin(&handle_, 0, name.c_str(), 0);
    if (rc != 0)
        return rc;
    ArchiveFileAttributes attributes{};
    char fullName[kNameRoom + 1] = {};
    std::int32_t length = kNameRoom;
    rc = archive_open_file(handle_, &attributes, fullName, &length);
    if (rc == 0)
        rc = archive_open(handle_, &info_);
    return rc;
}

std::int32_t ArchiveReader::close()
{
    if (handle_ == nullptr)
        return 0;
    ArchiveCloseCounts counts{};
    std::int32_t rc = archive_close(&handle_, &counts);
    archiveBytes_ = pair_value(counts.archiveBytes);
    return rc;
}

std::int32_t ArchiveReader::first_segment_method()
{
    if (info_.elementType == archive::kElementSegment)
        return info_.method;
    std::int32_t type = 0, method = 0;
    std::int32_t rc = archive_next_element(handle_, &type, &method);
    return (rc == 0 || rc == zc::kPasswordQuestion) && type == archive::kElementSegment ? method : 0;
}

std::int32_t ArchiveReader::set_password(const Secret& password)
{
    int method = info_.method & 0x0F;
    if (password.empty() || (method != archive::kMethodADC && method != 4))
        return 0;
    return archive_set_password(handle_, static_cast<std::int32_t>(password.size()), password.bytes().data());
}

std::int32_t ArchiveReader::members_seen() { return value(kMembersSeen); }

std::int32_t ArchiveReader::value(std::int32_t request, std::int32_t fallback)
{
    std::int32_t v = 0;
    return archive_get_value(handle_, request, &v) == 0 ? v : fallback;
}

std::uint64_t ArchiveReader::count_value(std::int32_t lowRequest)
{
    return pair_value({value(lowRequest + 1), value(lowRequest)});
}

std::uint64_t archive_file_size(const std::string& name)
{
    struct stat st{};
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool is_archive(const std::string& name)
{
    struct stat st{};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    ArchiveReader reader;
    return reader.open(name) == 0;
}

std::string code_text(std::int32_t code)
{
    const auto word = static_cast<std::uint32_t>(code);
    if (code != zc::kNoMemory && zc::is_system_error(word))
        return std::strerror(static_cast<int>(word & 0x00FFFFFFu));
    if (code == zc::kNoMemory)
        return "out of memory or internal error";
    return without_conversions(message_text(static_cast<int>(word & 0x00FFFFFFu)));
}
