/*
 * Wraps one engine archive handle: a caller opens it, asks for its method or counters, may install
 * a password, and closes it. Opening fills the element information that the method and password
 * calls consult. Closing joins the engine's paired byte counter into one number that outlives the
 * handle. The free functions test a path or word a code or count.
 */
#include "archive_reader.h"

#include <sys/stat.h>

#include <cerrno>

#include "archive/format.h"
#include "messages/log.h"
#include "support/codes.h"

namespace {

constexpr std::int32_t kNameRoom = 254;
constexpr std::uint64_t kPairUnit = 2000000000;
// The archive_get_value request for the member headers seen.
constexpr std::int32_t kMembersSeenRequest = 351;
constexpr int kMethodNDC = 4;  // ADC's block form with the data stored

// The halves count in units of 2,000,000,000, so high 3 and low 5 give 6,000,000,005. Both are
// widened before the arithmetic.
std::uint64_t pair_value(const CountPair& p)
{
    return static_cast<std::uint64_t>(p.high) * kPairUnit + static_cast<std::uint64_t>(p.low);
}

}  // namespace

std::int32_t ArchiveReader::open(const std::string& name, std::int32_t threads)
{
    close();
    struct stat st{};
    // An empty name, which the listing passes for standard input, has no path to look up. Other
    // stat errors are left to the engine's own calls.
    if (!name.empty() && ::stat(name.c_str(), &st) != 0 && errno == ENOENT)
        return code(Msg::NoArchiveFound);  // as a run reports a missing archive
    std::int32_t rc = archive_begin(&handle_, 0, name.c_str(), 0);
    if (rc == 0)
        rc = archive_set_threads(handle_, threads);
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
    // With nothing open, archiveBytes_ keeps the value of the last close.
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
    // The first element was a header or the like, so step one further. The password question is
    // accepted because an encrypted segment still has a method to report.
    std::int32_t type = 0, method = 0;
    std::int32_t rc = archive_next_element(handle_, &type, &method);
    return (rc == 0 || rc == Flow::PasswordQuestion) && type == archive::kElementSegment ? method : 0;
}

std::int32_t ArchiveReader::set_password(const Secret& password)
{
    // The encryption bits are masked off: 0x23 leaves method 3. Other methods return 0 with no
    // password installed.
    int method = info_.method & 0x0F;
    if (password.empty() || (method != archive::kMethodADC && method != kMethodNDC))
        return 0;
    return archive_set_password(handle_, static_cast<std::int32_t>(password.size()), password.bytes().data());
}

std::int32_t ArchiveReader::members_seen() { return value(kMembersSeenRequest); }

std::int32_t ArchiveReader::value(std::int32_t request, std::int32_t fallback)
{
    std::int32_t v = 0;
    return archive_get_value(handle_, request, &v) == 0 ? v : fallback;
}

std::uint64_t ArchiveReader::count_value(std::int32_t lowRequest)
{
    // The high half is requested under the number just after the low one.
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
    // Opening reads from the file, so a pipe is refused here before the probe can consume its
    // bytes.
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    ArchiveReader reader;
    return reader.open(name) == 0;
}

std::string code_text(std::int32_t code)
{
    std::string text = error_code_text(static_cast<std::uint32_t>(code));
    // A conversion left out at the end leaves its lead-in behind.
    while (!text.empty() && (text.back() == ' ' || text.back() == ':' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string counted(std::optional<std::uint64_t> n, const char* noun)
{
    // An empty optional never equals 1, so an unknown count takes the plural.
    return (n ? std::to_string(*n) : std::string("-")) + ' ' + noun + (n == 1 ? "" : "s");
}
