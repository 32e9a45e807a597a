// RunSettings: what the parameter parser makes of a request. The parser
// fills it from the request, the parameter files and the definitions record;
// after the parse the run only reads it.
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

struct RunSettings {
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
    std::int32_t archiveOpenMode;  // 0 read, 1 write, 9 add

    // Archive and output names as given
    LName archiveName;
    char* inNameList;
    std::int32_t inNameCount;
    LName outPattern;
    char* outNameList;
    std::int32_t outNameCount;

    // Output attributes as given (a negative value is a default that a
    // member's own attribute may replace)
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
    std::int32_t threads;  // blocks decoded on this many threads; 0 one per core

    // Options, one byte each
    std::uint8_t optCut;
    std::uint8_t optSuppress;
    std::uint8_t optNoPath;
    std::uint8_t optAppend;
    std::uint8_t optAdd;
    std::uint8_t noReplace;  // an existing output file is kept
    std::int32_t noTest;

    LName outPath;
    unsigned char exitD10[10];  // length byte and up to 8 characters
    unsigned char exitD20[10];
    unsigned char exitK10[10];
    unsigned char exitK20[10];

    // Password (never logged) and key-management exit
    unsigned char password[65];
    std::int32_t passwordLen;
    bool secretHeld;  // a password was taken: the process is not dumpable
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
    std::int32_t inBlockSize;
    std::int32_t inCloseDisp;
    std::int32_t inOrganization;
    std::int32_t inRecFormat;
    std::int32_t inRecSize;
    std::int32_t inRecDelim;
};

// Releases the heap blocks the parser hung from the settings (name lists,
// comment, exit parameter) and wipes the password.
void release_settings(RunSettings& settings);
