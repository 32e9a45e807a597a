// Keyword tables (one per first letter) and value-word tables of the
// parameter language. Each keyword row names its keyword, the handler that
// takes its value and the definitions-record member it sets. Row order
// matters: the first row whose word the typed text abbreviates wins.
//
// Adding a keyword is one row: an id (add it to Kw), the shortest accepted
// abbreviation, the word, the handler (keyword_handlers.h) and, for a value
// kept in the definitions record, the member (FIELD(member) in the tables).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct ParserState;
struct KeywordEntry;

// The keywords by meaning; the words of one meaning share an id.
enum class Kw : std::uint8_t {
    Adc, Add, Aes, Append, AsciiEbcdic, Attributes,
    BlockMode, BlockSize, BufferSize,
    CharacterSet, CloseDisp, CodeTable, Comment, Compress, CryptKey, CryptMode, Cut, Cx7, Cx8,
    Dc8, Decompress, Defaults, Delete, Device, DuplicateKey,
    EbcdicAscii, ExitD10, ExitD20, ExitK10, ExitK20,
    FileInfo, Format,
    Header,
    InBlockSize, InCloseDisp, InDelete, InDevice, InDuplicateKey, InFormat, InKeyLength, InKeyName,
    InKeyPosition, InKeyType, InOrganization, InRecDelim, InRecFormat, InRecSize, InSize, InUserIo, Info,
    InputFile,
    KeyLength, KeyName, KeyPosition, KeyType, KmExit, KmLibrary, KmParm,
    Length, List, LogFile,
    MaxRecords, Mode,
    Ndc, NoCut, NoDelete, NoDuplicateKey, NoFileInfo, NoHeader, NoInDelete, NoPath, NoReplace, NoSuppress,
    NoTest,
    Offset, Option, Organization, OutBlockSize, OutCloseDisp, OutDevice, OutDuplicateKey, OutFormat,
    OutKeyLength, OutKeyName, OutKeyPosition, OutKeyType, OutOrganization, OutPath, OutRecDelim,
    OutRecFormat, OutRecSize, OutSize, OutUserIo, OutputFile,
    PadChar, ParameterFile, Password, PasswordEbcdic, PasswordFile, PasswordHex, PositionTable,
    PosOverError, Priority,
    RecDelim, RecFormat, RecSize,
    SecureInfo, Show, StreamFormat, Suppress,
    Threads, TrimChar, Translate,
    UserIo,
    Vr8,
    ZoltFile, ZoltIn, ZoltOut,
};

// How the scanner takes an item's value.
enum class ValueForm : std::uint8_t {
    None,           // a switch: no value (a row of the same word with a value may follow it)
    Plain,          // to the next ',' or ')'
    Quoted,         // to the first ',' outside quotes; the quotes stay
    Parenthesised,  // to the first ',' outside brackets; a leading '(' and its ')' are dropped
    Keyword,        // the keyword ends at '='; what follows is left to the handler
};

// Takes the current item (ps->kwRow, the value in ps->tokPtr / tokLength):
// 0 continue, kListRequest, else an error number (reported) or -1.
using KeywordHandler = int (*)(ParserState* ps, const KeywordEntry& row);

// The record member a row sets: offsetof(DefinitionsRecord, member).
constexpr std::uint16_t kNoField = 0xFFFF;

struct KeywordEntry {
    Kw id;
    std::uint8_t min_len;  // shortest accepted abbreviation
    std::uint8_t max_len;  // the word's own length
    ValueForm form;
    const char* word;      // lower case; null ends a table
    KeywordHandler handler;
    std::uint16_t field;   // the DefinitionsRecord member it sets, or kNoField
    std::int32_t value;    // a switch: the value it stores; a number: its upper limit
};

// A word of a value-word table and the code it stands for.
struct ValueWord {
    std::int32_t code;
    std::uint8_t min_len;
    std::uint8_t max_len;
    const char* word;  // lower case; null ends a table
};

// The keyword table for a first letter, or null when no table exists.
const KeywordEntry* keyword_table(char firstLetter);

// The first row whose word the typed text abbreviates (min_len <= length <=
// max_len, equal leading characters), or null. Typed text is lower case.
template <class Row>
const Row* match_row(const Row* table, std::string_view typed)
{
    if (table == nullptr || typed.empty()) return nullptr;
    for (const Row* r = table; r->word != nullptr; ++r) {
        if (r->min_len <= typed.size() && typed.size() <= r->max_len &&
            std::memcmp(r->word, typed.data(), typed.size()) == 0)
            return r;
    }
    return nullptr;
}

// The row a switch's value belongs to: the row behind the switch, when it
// takes a value and its word begins with the typed text; else null.
const KeywordEntry* valued_twin(const KeywordEntry* row, std::string_view typed);

// Value-word tables of the handlers.
namespace words {
extern const ValueWord attributes[];
extern const ValueWord characterSet[];
extern const ValueWord device[];
extern const ValueWord info[];
extern const ValueWord yesNo[];
extern const ValueWord method[];
extern const ValueWord option[];
extern const ValueWord organization[];
extern const ValueWord recordFormat[];
extern const ValueWord show[];
extern const ValueWord streamFormat[];
extern const ValueWord closeDisp[];
extern const ValueWord cryptMode[];
extern const ValueWord secureInfo[];
extern const ValueWord priority[];
}  // namespace words
