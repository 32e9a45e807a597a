// Record-level archive read interface: the calls the decompression run uses
// to read an archive member by member and record by record. Every call takes
// the handle, checks it, and reports through its return value (the run's
// status code); no call prints messages.
#pragma once
#include <cstdint>

#include "driver/run_context.h"

struct ArchiveHandle;

// Archive-file attributes passed to and reported by archive_open_file.
struct ArchiveFileAttributes {
    std::int32_t organization;
    std::int32_t recFormat;
    std::int32_t recSize;
    std::int32_t recDelim;
    std::int32_t blockSize;
    std::int32_t closeDisp;
    std::int32_t device;
};

// What archive_open reports about the first element.
struct ArchiveOpenInfo {
    std::int32_t info;         // 0 before the first element, 200 after a header or segment
    std::int32_t charset;      // 1 ASCII, 0 EBCDIC
    std::int32_t blockSize;
    std::int32_t method;       // method | encryption kind
    std::int32_t elementType;  // 1 member header, 0 data segment
};

// The member header fields the run takes over.
struct MemberHeaderInfo {
    std::int32_t organization;
    std::int32_t recFormat;
    std::int32_t recSize;
    std::int32_t recDelim;
    std::int32_t blockSize;
    std::uint8_t origin[2];    // hardware code, operating-system code
};

// Records and original bytes delivered since the archive was opened.
struct ArchiveTotals {
    std::int32_t records;
    CountPair bytes;
};

// Counters reported at close.
struct ArchiveCloseCounts {
    std::int32_t records;        // records delivered
    CountPair bytes;             // original bytes delivered
    std::int32_t archiveRecords; // physical records read (zks)
    CountPair archiveBytes;      // bytes read (zkb)
};

// Data elements of unknown type that the reader passed over, and where the
// first of them began: its physical record (counted from 1) and the offset
// of its lead byte in that record.
struct SkippedElementNotice {
    std::uint32_t count;
    std::uint8_t type;
    std::uint64_t record;
    std::uint64_t offset;
};

constexpr std::int32_t kSkipMember = 99999998;
// Room for a whole member name: the member header gives its length in one
// byte.
constexpr std::int32_t kMemberNameRoom = 255;

// Name buffers: the length is the room on input (characters, not counting
// the NUL) and the copied length on output; the buffer must hold room + 1
// bytes. A handle that failed in archive_open_file or archive_open is still
// released by archive_close.

// Creates the handle for an archive name; open mode 0 reads (1, 2, 9 are
// accepted, but nothing is written), anything else is 20.
std::int32_t archive_begin(ArchiveHandle** handle, std::int32_t openMode, const char* name, std::int32_t show);
// The threads the handle decodes blocks with, before archive_open: 0 one
// per core (what a handle does unless told), 1 no thread besides the
// caller's, up to 64. The records and codes are the same for any number.
std::int32_t archive_set_threads(ArchiveHandle* h, std::int32_t threads);
// Opens the archive file; attributes in/out, the full file name out.
std::int32_t archive_open_file(ArchiveHandle* h, ArchiveFileAttributes* attributes, char* nameOut,
                               std::int32_t* nameLength);
// Reads the first element, reports it and builds its decoder.
std::int32_t archive_open(ArchiveHandle* h, ArchiveOpenInfo* info);
// The current member header's user data; length is the room in, copied out.
std::int32_t archive_get_user_data(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer);
// ADC and NDC archives only (else 29).
std::int32_t archive_set_password(ArchiveHandle* h, std::int32_t length, const unsigned char* password);
// The current member header; recDelim keeps the caller's value, recFormat
// keeps it for record format bytes below 0x20.
std::int32_t archive_get_header(ArchiveHandle* h, std::int32_t* nameLength, char* name, MemberHeaderInfo* header);
// The file attributes after the member name, cut to the room.
std::int32_t archive_get_attributes(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer,
                                    std::int32_t room);
// The next record: a pointer into the handle's work buffer, valid (and
// writable) until the next call on the handle. 0, 2, 3, 6, 7, 25 or an error.
std::int32_t archive_get_record(ArchiveHandle* h, std::int32_t* length, unsigned char** record);
std::int32_t archive_end_member(ArchiveHandle* h, ArchiveTotals* totals);
// With *method 0 and a member read, the method in use (low four bits).
void archive_query_method(ArchiveHandle* h, std::int32_t* method);
std::int32_t archive_next_element(ArchiveHandle* h, std::int32_t* elementType, std::int32_t* method);
// kSkipMember passes over the rest of the member: 0 at the next header, 2
// at the end of the archive.
std::int32_t archive_position(ArchiveHandle* h, std::int32_t position);
// Requests code(Msg::MemberNumber) and code(Msg::TrailerCounts), the codes
// after which the run reports it: the member headers seen. The requests
// below describe the member read last; counts come as a pair of requests,
// low part (value modulo 2,000,000,000) and high part.
std::int32_t archive_get_value(ArchiveHandle* h, std::int32_t request, std::int32_t* value);
namespace value_request {
constexpr std::int32_t kMemberChecks = 360;         // MemberCheck bits met since the last member header
constexpr std::int32_t kTrailerMember = 361;        // member number of the last member trailer (0: none)
constexpr std::int32_t kTrailerRecordsLow = 362;    // its original records (363 high)
constexpr std::int32_t kTrailerBytesLow = 364;      // its original bytes (365 high)
constexpr std::int32_t kTrailerArchiveBytesLow = 366;  // its archive bytes (367 high)
}  // namespace value_request
// Integrity checks that data of a member passed.
namespace member_check {
constexpr std::int32_t kRecordWords = 1;     // check words of the archive records
constexpr std::int32_t kBlockCrc = 2;        // ADC block CRCs
constexpr std::int32_t kCharacters = 4;      // check characters of the character form
constexpr std::int32_t kAesTags = 8;         // AES block tags
constexpr std::int32_t kTrailer = 16;        // the member has a trailer (checked when read to its end)
}  // namespace member_check
// The unknown elements passed over since the last call (count 0 when none);
// the notice is cleared.
std::int32_t archive_take_skipped(ArchiveHandle* h, SkippedElementNotice* notice);
std::int32_t archive_close(ArchiveHandle** handle, ArchiveCloseCounts* counts);
std::int32_t archive_get_record_copy(ArchiveHandle* h, std::int32_t* length, unsigned char* buffer,
                                     std::int32_t room);

// A byte count as a (high, low) pair: high in units of 2,000,000,000.
CountPair count_pair(std::uint64_t value);
