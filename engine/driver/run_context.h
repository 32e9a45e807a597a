// RunContext: the engine's per-run record. One zero-filled block from the
// engine heap, allocated by engine_run and released before it returns. It is
// made of named parts: the request, the settings the parser made of it
// (read-only once parsed), the member being read, the archive and output
// files in use, the counters, and the key-management exit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "driver/key_exit.h"
#include "params/run_settings.h"

// A (high, low) pair for byte counts beyond 32 bits: high counts units of
// 2,000,000,000, low stays below that. The archive read interface and the
// report use it; the run counts in 64 bits.
struct CountPair {
    std::int32_t high;
    std::int32_t low;
};

struct ArchiveHandle;
struct PlainFile;
struct WildcardIterator;

// The request as the caller gave it.
struct RunRequest {
    char* parmText;           // heap copy of the request (NUL-terminated)
    std::int32_t parmLength;  // the request length as given by the caller
};

// Attributes of the member being read (filled by the archive read interface).
struct MemberState {
    LName memberName;
    std::int32_t memberNumber;
    std::uint8_t memberOrigin[2];  // hardware code, operating-system code
    std::int32_t memberOrganization;
    std::int32_t memberBlockSize;
    std::int32_t memberRecSize;
    std::int32_t memberRecFormat;
    std::int32_t memberCloseDisp;
    std::int32_t memberRecDelim;
    unsigned char memberInfo[512];
    std::int32_t memberInfoLen;
    std::uint8_t memberPadChar;   // asn1_blk: the pad character of the member's information
    std::uint8_t memberPadGiven;  // 1 when the member's information names one
    std::int32_t elementType;  // 1 member header, 0 data segment
};

// The archive file being read.
struct ArchiveState {
    ArchiveHandle* archive;
    std::uint8_t archiveOpen;
    LName archiveName;  // the archive file being read (a match of curArchivePattern)
    LName curArchivePattern;  // the archive name of the current pass, before wildcard expansion
    // The archive's method, encryption kind and character set: the
    // settings' values until an archive is opened, then the archive's own.
    std::int32_t compMethod;
    std::int32_t cryptMode;
    std::int32_t zoltCode;
    std::uint8_t archiveInfoShown;
    // The comment shown with the first member: the request's comment, or
    // the archive's user data (held in userData).
    const char* commentText;
    std::int32_t commentLen;
    char* userData;
    // Wildcard search over the current archive name
    WildcardIterator* wildcard;
    std::int32_t wildcardState;
};

// The output file being written and its attributes in effect.
struct OutputState {
    PlainFile* outFile;
    std::uint8_t outputOpen;
    std::uint8_t memberInfoPending;
    std::int32_t openMode;  // 1 write anew, 9 append
    LName curOutName;   // the output name of the current pass, before member naming
    LName outPattern;   // the output file's name as reports show it
    // Placement (driver/output_naming.cpp): the full name the output is
    // opened under (empty: the standard output), and the length of its base
    // directory when the rest of the name came from an archive (0: the
    // name is the user's own).
    static constexpr std::size_t kTargetRoom = 4096;
    char outTarget[kTargetRoom + 1];
    std::int32_t outBaseLength;
    // Attributes of the output file: the settings' values, with defaults
    // replaced by the member's own for one file per member.
    std::int32_t outOrganization;
    std::int32_t outRecFormat;
    std::int32_t outRecSize;
    std::int32_t outBlockSize;
    std::int32_t outRecDelim;
    std::int32_t outCloseDisp;
    std::int32_t outDevice;
    std::int32_t outUserIo;
    std::uint8_t padChar;
    std::uint8_t padCharGiven;
};

// Counters of the run, in 64 bits; the report prints bytes as a CountPair.
struct RunCounters {
    std::uint64_t archiveRecords;  // physical records of the archive file last closed
    std::uint64_t archiveBytes;
    std::uint64_t outRecords;      // records and bytes of the current output file
    std::uint64_t outBytes;
    std::uint64_t lastTotalRecords;  // the archive layer's running totals, last seen
    std::uint64_t lastTotalBytes;
    std::int32_t membersWritten;     // members selected for an output of their own
    std::int32_t memberHeadersSeen;  // for the report of a damaged archive
};

struct RunContext {
    RunRequest request;
    RunSettings settings;
    MemberState member;
    ArchiveState archive;
    OutputState output;
    RunCounters counts;
    KeyExitState keyExit;

    std::int32_t inNameCount0;  // name counts as parsed
    std::int32_t outNameCount0;
    std::int32_t cmpInNameCount0;
    std::int32_t inNamesLeft;   // archive names not yet taken
    std::int32_t outNamesLeft;  // output names not yet taken (negative: none left)
    std::int32_t warnCode;   // a writer warning of the member being copied
    std::int32_t finalCode;  // the code a run that goes on to its end returns

    unsigned char* workBuf;  // 32,767 bytes
    static constexpr std::int32_t kWorkBufSize = 0x7FFF;
};
