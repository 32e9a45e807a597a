// ParserState: the parameter parser's own working fields for one parse. It
// lives only inside parse_parameters; nothing outside engine/params sees it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "params/run_settings.h"

struct DefinitionsRecord;
struct KeywordEntry;

struct ParserState {
    explicit ParserState(RunSettings& out, char* requestText) : settings(out), parmText(requestText) {}
    ParserState(const ParserState&) = delete;
    ParserState& operator=(const ParserState&) = delete;

    RunSettings& settings;  // what the parse produces
    char* parmText;         // the request copy: password values are masked in it

    // Scanner
    static constexpr std::size_t kTokenBufSize = 2048;
    char* parmCursor = nullptr;        // the scanner's position in the text being parsed
    char* parmEnd = nullptr;           // end of the text being parsed
    char* kwStart = nullptr;           // start of the current item's keyword
    char* tokPtr = nullptr;            // the current keyword or value text
    std::int32_t tokLength = 0;        // its length
    char tokenBuf[kTokenBufSize] = {}; // keyword (lower case), then its value
    const KeywordEntry* kwRow = nullptr;  // the keyword row the current item matched
    char* valueRawStart = nullptr;     // the current value as it stands in the text
    char* valueRawEnd = nullptr;
    DefinitionsRecord* scratch = nullptr;  // values of the level being parsed
    std::int32_t scanError = 0;            // why lookup_keyword refused an item

    // Name values (read_name_value): destination, count and list block
    unsigned char* nameDest = nullptr;
    std::int32_t nameCount = 0;
    char* nameList = nullptr;
    // Names given by the level being parsed, carried by the first level
    char* levelInList = nullptr;
    std::int32_t levelInCount = 0;
    char* levelOutList = nullptr;
    std::int32_t levelOutCount = 0;
    char* levelCmpList = nullptr;
    std::int32_t levelCmpCount = 0;

    // Parameter and password files
    LName parFileName{};               // the parameter file to read next
    LName paFileName{};                // the password file
    std::int32_t parmLevel = 0;        // 0 the request, 1 and up parameter files
    std::int32_t parFilePending = 0;   // parFileName is still to be read
    void* parmFile = nullptr;          // open parameter or password file (FILE*)
    LName parFileFullName{};           // full name of the file being read
    char* parFileText = nullptr;       // joined items of a parameter file
    char* parFilesRead = nullptr;      // full names of the files read (name list)
    std::int32_t parFilesReadCount = 0;
    std::int32_t parFilesReadBytes = 0;
};
