// RunContext: the engine's per-run record. One zero-filled block from the
// engine heap, allocated by engine_run and released before it returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A length-prefixed name: one length byte, the characters, a NUL.
// Room for 260 characters.
struct LName {
    static constexpr std::size_t kRoom = 260;
    unsigned char raw[kRoom + 2];

    std::size_t length() const { return raw[0]; }
    const char* c_str() const { return reinterpret_cast<const char*>(raw + 1); }
    char* data() { return reinterpret_cast<char*>(raw + 1); }
    std::string_view view() const { return {c_str(), length()}; }
    bool empty() const { return raw[0] == 0; }
    // Stores text (cut to 255 characters, the most a length byte can hold).
    void set(std::string_view text)
    {
        std::size_t n = text.size() > 255 ? 255 : text.size();
        raw[0] = static_cast<unsigned char>(n);
        std::memcpy(raw + 1, text.data(), n);
        raw[1 + n] = 0;
    }
    void clear() { raw[0] = 0; raw[1] = 0; }
};

// A (high, low) pair for byte counts beyond 32 bits: high counts units of
// 2,000,000,000, low stays below that.
struct CountPair {
    std::int32_t high;
    std::int32_t low;
};

struct ArchiveHandle;
struct PlainFile;
struct DefinitionsRecord;
struct KeywordEntry;
struct WildcardIterator;

struct RunContext {
    // Request
    char* parmText;
    std::int32_t parmLength;
    char* parmCursor;

    // Run parameters
    std::int32_t direction;  // 0 decompress, 1 compress
    char command;            // 'd' after a defaults check
    std::int32_t show;       // 0 none, 1 all, 2 attributes, 3 statistic, 4 error
    std::int32_t compMethod;
    std::int32_t cryptMode;  // 0, 16, 32
    std::int32_t zoltCode;   // 0 EBCDIC, 1 ASCII
    std::int32_t translate;  // 0 none, 1 a/e, 2 e/a, 3 tab1, 4 tab2
    LName codeTableName;
    const std::uint8_t* codeTable;

    // Archive-side attributes
    std::int32_t blockSize;
    std::int32_t blkMode;
    std::int32_t recFormat;
    std::int32_t recSize;
    std::int32_t recDelim;
    std::int32_t organization;
    std::int32_t device;
    std::int32_t userIo;
    std::int32_t closeDisp;
    std::int32_t maxRecords;
    std::int32_t maxBuffer;
    std::int32_t streamFormat;
    std::int32_t secureInfo;
    std::int32_t fileInfo;
    std::int32_t header;
    std::int32_t inDelete;

    // Archive and output names
    LName archiveName;
    char* inNameList;
    std::int32_t inNameCount;
    LName outPattern;
    char* outNameList;
    std::int32_t outNameCount;

    // Output attributes
    std::int32_t outDevice;
    std::int32_t outBlockSize;
    std::int32_t outOrganization;
    std::int32_t outRecSize;
    std::int32_t outRecFormat;
    std::int32_t outUserIo;
    std::int32_t outCloseDisp;
    std::int32_t outRecDelim;
    std::uint8_t padChar;
    std::uint8_t padCharGiven;
    std::int32_t trimChar;

    // Options, one byte each
    std::uint8_t optCut;
    std::uint8_t optSuppress;
    std::uint8_t optNoPath;
    std::uint8_t optAppend;
    std::uint8_t optAdd;

    LName outPath;
    unsigned char exitD10[10];  // length byte and up to 8 characters
    unsigned char exitD20[10];
    unsigned char exitK10[10];
    unsigned char exitK20[10];

    // Password (never logged) and key-management exit
    unsigned char password[65];
    std::int32_t passwordLen;
    bool secretHeld;  // a password or key was taken: the process is not dumpable
    LName kmLibParm;
    char kmExitName[34];
    char* kmParm;
    std::int32_t kmParmLen;

    char* commentText;
    std::int32_t commentLen;
    LName logFileName;

    // Compression-side inputs (kept for the parameter language)
    LName cmpInName;
    char* cmpInNameList;
    std::int32_t cmpInNameCount;
    std::int32_t cmpInDelete;
    std::int32_t inDevice;
    std::int32_t cmpUserIo;

    // Parameter files
    LName parFileName;
    LName paFileName;
    std::int32_t parmLevel;
    std::int32_t parFilePending;
    std::int32_t noTest;
    std::int32_t archiveOpenMode;

    // Member attributes (filled by the archive read interface)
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

    // Driver state
    std::int32_t rc;
    std::int32_t warnCode;
    ArchiveHandle* archive;
    std::uint8_t archiveOpen;
    PlainFile* outFile;
    std::uint8_t outputOpen;
    std::uint8_t archiveInfoShown;
    std::uint8_t memberInfoPending;
    char* inNameCursor;
    char* outNameCursor;
    std::int32_t inNameCount0;
    std::int32_t outNameCount0;
    std::int32_t cmpInNameCount0;
    LName curArchivePattern;
    LName curOutName;

    // Output placement (driver/output_naming.cpp): the full name the output
    // is opened under (empty: the standard output), the length of its base
    // directory when the rest of the name came from an archive (0: the name
    // is the user's own), and the noreplace switch.
    static constexpr std::size_t kTargetRoom = 4096;
    char outTarget[kTargetRoom + 1];
    std::int32_t outBaseLength;
    std::uint8_t noReplace;

    // Output attributes as the parser left them, saved before the first member
    struct GivenOutput {
        std::int32_t organization, recFormat, recSize, blockSize, recDelim, closeDisp, device, userIo;
        std::uint8_t padChar, padCharGiven;
    } given;

    // Counters
    std::int32_t archiveRecords;
    CountPair archiveBytes;
    std::int32_t outRecords;
    CountPair outBytes;
    std::int32_t lastTotalRecords;
    CountPair lastTotalBytes;
    std::int32_t membersWritten;  // members selected for an output of their own
    std::int32_t finalCode;
    std::int32_t memberHeadersSeen;

    unsigned char* workBuf;  // 32,767 bytes
    static constexpr std::int32_t kWorkBufSize = 0x7FFF;

    // Key-management exit state
    void* kmModule;
    void* kmProc;
    unsigned char* kmKeyBuf;
    std::int32_t kmKeyCap;
    std::int32_t kmKeyLen;
    char* kmMsgBuf;
    std::int32_t kmMsgCap;
    std::int32_t kmMsgLen;

    // Wildcard search over the current archive name
    WildcardIterator* wildcard;
    std::int32_t wildcardState;

    // Run timing
    std::int64_t startWallUs;
    std::int64_t startCpuUs;

    // Parameter scanner: working fields of the parser (engine/params)
    static constexpr std::size_t kTokenBufSize = 2048;
    char* kwStart;                 // start of the current item's keyword
    char* tokPtr;                  // the current keyword or value text
    char* parmEnd;                 // end of the text being parsed
    char tokenBuf[kTokenBufSize];  // keyword (lower case), then its value
    const KeywordEntry* kwRow;     // the keyword row the current item matched
    char* valueRawStart;           // the current value as it stands in the text
    char* valueRawEnd;
    DefinitionsRecord* scratch;    // values of the level being parsed
    std::uint8_t scanError;        // why lookup_keyword refused an item (81 or 82)
    std::uint8_t commentFromFile;  // the comment came from a parameter file
    std::uint8_t kmFromFile;       // km values came from a parameter file

    // Name values (read_name_value): destination, count and list block
    unsigned char* nameDest;
    std::int32_t nameCount;
    char* nameList;
    // Names given by the level being parsed, carried by the first level
    char* levelInList;
    std::int32_t levelInCount;
    char* levelOutList;
    std::int32_t levelOutCount;
    char* levelCmpList;
    std::int32_t levelCmpCount;

    // Parameter and password files
    void* parmFile;                // open parameter or password file (FILE*)
    LName parFileFullName;         // full name of the file being read
    char* parFileText;             // joined items of a parameter file
    char* parFilesRead;            // full names of the files read (name list)
    std::int32_t parFilesReadCount;
    std::int32_t parFilesReadBytes;
    std::uint8_t parFileFromDefinitions;
};
