// Fuzz target: bytes taken as an archive file and read through the whole
// record-level read interface with the blocks decoded on two threads, once
// without and once with a password: headers, attributes, user data, every
// record, and in a third pass the attribute listing with next_element and
// skipped members. The pass with the password is read once more with one
// thread, and must give the same codes and records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/read/read_interface.h"

namespace {

// Ends the call loops even if the input keeps yielding results. Reaching it is not treated as an
// error.
constexpr int kMaxCalls = 200000;
const unsigned char kPassword[] = {'G', 'e', 'h', 'e', 'i', 'm', '-', '4', '2'};
volatile std::uint64_t g_recordSum;  // keeps the reads of every record byte

// The process id keeps fuzzers running in parallel from overwriting each other's input file.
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
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may reach the file only then.
    return std::fclose(f) == 0 && ok;
}

// Asks for header, attributes and user data of the current member. A header that cannot be read
// ends the queries quietly; a returned length is checked only when its call gave 0.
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
    // Set again before the call because length still holds the attribute result; here it carries
    // the room of the buffer in.
    length = sizeof user;
    if (archive_get_user_data(h, &length, user) == 0 && (length < 0 || length > static_cast<std::int32_t>(sizeof user)))
        __builtin_trap();
}

// What a pass read: its codes and records folded into one value.
std::uint64_t read_records(ArchiveHandle* h)
{
    member_information(h);
    std::uint64_t sum = 0;
    std::uint64_t digest = 0xcbf29ce484222325u;
    auto fold = [&digest](std::uint64_t v) { digest = (digest ^ v) * 0x100000001b3u; };
    for (int call = 0; call < kMaxCalls; ++call) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        std::int32_t rc = archive_get_record(h, &length, &record);
        fold(static_cast<std::uint32_t>(rc));
        if (rc == 0) {
            if (length < 0 || (length > 0 && record == nullptr))
                __builtin_trap();
            fold(static_cast<std::uint32_t>(length));
            for (std::int32_t i = 0; i < length; ++i) {
                sum += record[i];  // every byte of the record must be readable
                fold(record[i]);
            }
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
    return digest;
}

void list_members(ArchiveHandle* h)
{
    for (int call = 0; call < kMaxCalls; ++call) {
        member_information(h);
        std::int32_t type = -1, method = -1;
        if (archive_next_element(h, &type, &method) != 0)
            return;
        // Type 0 elements are skipped as members, so their records are not read in this pass;
        // other types just lead to the next element.
        if (type == 0 && archive_position(h, kSkipMember) != 0)
            return;
    }
}

std::uint64_t read_once(const std::string& path, int pass, std::int32_t threads)
{
    ArchiveHandle* h = nullptr;
    if (archive_begin(&h, 0, path.c_str(), pass == 2 ? 2 : 0) != 0)
        return 0;
    if (archive_set_threads(h, threads) != 0)
        __builtin_trap();
    ArchiveFileAttributes attributes{};
    char name[256];
    std::int32_t nameLength = 254;
    std::int32_t rc = archive_open_file(h, &attributes, name, &nameLength);
    ArchiveOpenInfo info{};
    if (rc == 0)
        rc = archive_open(h, &info);
    if (rc == 0 && pass == 1)
        archive_set_password(h, sizeof kPassword, kPassword);
    std::uint64_t digest = static_cast<std::uint32_t>(rc);
    if (rc == 0) {
        if (pass == 2)
            list_members(h);
        else
            digest = read_records(h);
    }
    ArchiveCloseCounts counts{};
    archive_close(&h, &counts);
    if (h != nullptr)
        __builtin_trap();
    return digest ^ (std::uint64_t{static_cast<std::uint32_t>(counts.records)} << 32) ^
           static_cast<std::uint32_t>(counts.archiveRecords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = input_path();
    if (!write_input(path, data, size))
        return 0;
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint64_t digest = read_once(path, pass, 2);
        if (pass == 1 && read_once(path, pass, 1) != digest)
            __builtin_trap();  // one thread and two read differently
    }
    std::remove(path.c_str());
    return 0;
}
