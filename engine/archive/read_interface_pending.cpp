// Placeholder until the read interface lands on this branch.
#include "archive/read_interface.h"

// The calls that return -1 write nothing through their pointers, so a caller must not read the
// handle or any output after one of them.
std::int32_t archive_begin(ArchiveHandle**, std::int32_t, const char*, std::int32_t) { return -1; }
std::int32_t archive_open_file(ArchiveHandle*, ArchiveFileAttributes*, char*, std::int32_t*) { return -1; }
std::int32_t archive_open(ArchiveHandle*, ArchiveOpenInfo*) { return -1; }
std::int32_t archive_get_user_data(ArchiveHandle*, std::int32_t*, unsigned char*) { return -1; }
std::int32_t archive_set_password(ArchiveHandle*, std::int32_t, const unsigned char*) { return -1; }
std::int32_t archive_get_header(ArchiveHandle*, std::int32_t*, char*, MemberHeaderInfo*) { return -1; }
std::int32_t archive_get_attributes(ArchiveHandle*, std::int32_t*, unsigned char*, std::int32_t) { return -1; }
std::int32_t archive_get_record(ArchiveHandle*, std::int32_t*, unsigned char**) { return -1; }
std::int32_t archive_end_member(ArchiveHandle*, ArchiveTotals*) { return -1; }
// With no return value to signal failure, *method simply keeps what the caller put there.
void archive_query_method(ArchiveHandle*, std::int32_t*) {}
std::int32_t archive_next_element(ArchiveHandle*, std::int32_t*, std::int32_t*) { return -1; }
std::int32_t archive_position(ArchiveHandle*, std::int32_t) { return -1; }
std::int32_t archive_get_value(ArchiveHandle*, std::int32_t, std::int32_t*) { return -1; }
// Close succeeds and clears the caller's handle, so h itself must not be null. The counts are left
// unwritten.
std::int32_t archive_close(ArchiveHandle** h, ArchiveCloseCounts*) { *h = nullptr; return 0; }
std::int32_t archive_get_record_copy(ArchiveHandle*, std::int32_t*, unsigned char*, std::int32_t) { return -1; }
// The high part comes first: 4,500,000,001 becomes {2, 500000001}. The low part stays below
// 2,000,000,000 and so fits a signed 32-bit integer.
CountPair count_pair(std::uint64_t v) { return {static_cast<std::int32_t>(v / 2000000000), static_cast<std::int32_t>(v % 2000000000)}; }
