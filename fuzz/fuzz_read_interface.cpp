// Fuzz target: bytes taken as an archive file and read through the whole
// record-level read interface, once without and once with a password:
// headers, attributes, user data, every record, and in a third pass the
// attribute listing with next_element and skipped members.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/read/read_interface.h"

namespace {

constexpr int kMaxCalls = 200000;
const unsigned char kPassword[] = {'G', 'e', 'h', 'e', 'i', 'm', '-', '4', '2'};
volatile std::uint64_t g_recordSum;  // keeps the reads of every record byte

std::string input_path()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/zolt_fuzz_read_interface_" + std::to_string(getpid()) +
           ".zlt";
}

bool write_input(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void member_information(ArchiveHandle* h)
{
    char name[256];
    std::int32_t nameLength = 254;
    MemberHeaderInfo info{};
    if (archive_get_header(h, &nameLength, name, &info) != 0)
        return;
    if (nameLength < 0 || nameLength > 254)
        __builtin_trap();
    unsigned char attributes[512];
    std::int32_t length = 0;
    if (archive_get_attributes(h, &length, attributes, sizeof attributes) == 0 &&
        (length < 0 || length > static_cast<std::int32_t>(sizeof attributes)))
        __builtin_trap();
    unsigned char user[64];
    length = sizeof user;
    if (archive_get_user_data(h, &length, user) == 0 && (length < 0 || length > static_cast<std::int32_t>(sizeof user)))
        __builtin_trap();
}

void read_records(ArchiveHandle* h)
{
    member_information(h);
    std::uint64_t sum = 0;
    for (int call = 0; call < kMaxCalls; ++call) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        std::int32_t rc = archive_get_record(h, &length, &record);
        if (rc == 0) {
            if (length < 0 || (length > 0 && record == nullptr))
                __builtin_trap();
            for (std::int32_t i = 0; i < length; ++i)
                sum += record[i];  // every byte of the record must be readable
            continue;
        }
        if (rc == 3)
            continue;
        if (rc == 6) {
            ArchiveTotals totals{};
            archive_end_member(h, &totals);
            member_information(h);
            continue;
        }
        break;
    }
    g_recordSum = sum;
}

void list_members(ArchiveHandle* h)
{
    for (int call = 0; call < kMaxCalls; ++call) {
        member_information(h);
        std::int32_t type = -1, method = -1;
        if (archive_next_element(h, &type, &method) != 0)
            return;
        if (type == 0 && archive_position(h, kSkipMember) != 0)
            return;
    }
}

void read_once(const std::string& path, int pass)
{
    ArchiveHandle* h = nullptr;
    if (archive_begin(&h, 0, path.c_str(), pass == 2 ? 2 : 0) != 0)
        return;
    ArchiveFileAttributes attributes{};
    char name[256];
    std::int32_t nameLength = 254;
    std::int32_t rc = archive_open_file(h, &attributes, name, &nameLength);
    ArchiveOpenInfo info{};
    if (rc == 0)
        rc = archive_open(h, &info);
    if (rc == 0 && pass == 1)
        archive_set_password(h, sizeof kPassword, kPassword);
    if (rc == 0) {
        if (pass == 2)
            list_members(h);
        else
            read_records(h);
    }
    ArchiveCloseCounts counts{};
    archive_close(&h, &counts);
    if (h != nullptr)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = input_path();
    if (!write_input(path, data, size))
        return 0;
    for (int pass = 0; pass < 3; ++pass)
        read_once(path, pass);
    std::remove(path.c_str());
    return 0;
}
