// DefinitionsRecord: the 3068-byte parameter record. It is both the layout of
// the definitions file zoltdef.dat and the parser's scratch record, into which
// one level of parameters is stored before it is carried into the run's settings.
// Little-endian; numbers are signed 32-bit; names are a length byte, the
// characters and a NUL.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// Fixes a byte-exact struct, so that a file image can be used in place through a pointer cast
// instead of being parsed field by field. That works only while memory and file agree on byte
// order and offsets, which the assertions here and below the struct enforce. A writer fills the
// fields, sets names with record_name_set and calls definitions_seal last, since a later change
// would make the checksum stale. A reader passes raw bytes to definitions_valid before treating
// them as a record, and definitions_loaded gives access to the one in force.
static_assert(std::endian::native == std::endian::little,
              "the definitions record is stored little-endian in memory");

// The members follow the file order and each falls on its natural alignment, so the compiler adds
// no padding. A new field has to come out of the unused or reserved bytes; inserting one elsewhere
// would shift everything after it and break existing files.
struct DefinitionsRecord {
    static constexpr std::size_t kSize = 3068;
    // Length byte, at most 255 characters and a NUL need 257 bytes. 260 is a multiple of 4.
    static constexpr std::size_t kNameRoom = 260;
    // Leaves 32 characters between the length byte and the NUL.
    static constexpr std::size_t kExitRoom = 34;
    // Ends where the checksum begins, so the CRC does not cover itself; the four bytes after it
    // complete kSize.
    static constexpr std::size_t kCheckedBytes = 3064;

    // Four characters without a NUL, so compare it with memcmp and not as a C string.
    char magic[4];                 // "ZDEF"
    // Brings blkMode to offset 12. The CRC covers these bytes too, so they need a definite value
    // before sealing.
    std::uint8_t unused4[8];
    std::int32_t blkMode;          // 12
    std::int32_t cryptMode;        // 16: 0, 16 or 32
    std::int32_t zoltCode;         // 20: 0 EBCDIC, 1 ASCII
    std::int32_t header;           // 24
    std::int32_t fileInfo;         // 28
    std::int32_t maxBuffer;        // 32: buffer size in bytes
    std::int32_t compMethod;       // 36
    std::int32_t direction;        // 40: 0 decompress, 1 compress
    std::int32_t maxRecords;       // 44
    std::int32_t secureInfo;       // 48
    std::int32_t show;             // 52
    std::int32_t streamFormat;     // 56
    std::int32_t translate;        // 60: 0 to 4
    std::int32_t blockSize;        // 64: archive block size
    std::int32_t closeDisp;        // 68
    std::int32_t inDelete;         // 72: delete the archive after decompression
    std::int32_t device;           // 76
    std::int32_t organization;     // 80
    std::int32_t recFormat;        // 84
    std::int32_t recSize;          // 88
    std::int32_t userIo;           // 92
    std::int32_t duplicateKey;     // 96
    // Reserved, yet part of the layout and of the CRC: the 136 bytes keep recDelim at 236. This
    // block is four bytes shorter than the two other key blocks.
    std::uint8_t archiveKey[136];  // 100: reserved
    std::int32_t recDelim;         // 236
    // The input side takes 176 bytes, 240 to 415: eight numbers, the reserved block and the
    // delimiter.
    std::int32_t inBlockSize;      // 240: compression input side
    std::int32_t inCloseDisp;      // 244
    std::int32_t cmpInDelete;      // 248
    std::int32_t inDevice;         // 252
    std::int32_t inOrganization;   // 256
    std::int32_t inRecFormat;      // 260
    std::int32_t inRecSize;        // 264
    std::int32_t inUserIo;         // 268
    std::uint8_t inputKey[140];    // 272: reserved
    std::int32_t inRecDelim;       // 412
    // The output side runs in the same order as the input side but has no delete field, so it
    // takes 172 bytes. From the device field on, its members sit four bytes closer to the start of
    // their group: outDevice is at +8, inDevice at +12. One side can't be reached from the other
    // by a fixed offset.
    std::int32_t outBlockSize;     // 416
    std::int32_t outCloseDisp;     // 420
    std::int32_t outDevice;        // 424
    std::int32_t outOrganization;  // 428
    std::int32_t outRecFormat;     // 432
    std::int32_t outRecSize;       // 436
    std::int32_t outUserIo;        // 440
    std::uint8_t outputKey[140];   // 444: reserved
    std::int32_t outRecDelim;      // 584
    // Seven name fields of 260 bytes fill 588 to 2407. The characters start at index 1, after the
    // length byte, so a field can't be passed on directly as a C string.
    unsigned char codeTableName[kNameRoom];  // 588
    unsigned char outName[kNameRoom];        // 848
    unsigned char archiveName[kNameRoom];    // 1108
    unsigned char logFileName[kNameRoom];    // 1368
    unsigned char cmpInName[kNameRoom];      // 1628
    unsigned char outPath[kNameRoom];        // 1888
    unsigned char parFileName[kNameRoom];    // 2148
    // Four fields of 34 bytes make 136, which brings the tables to offset 2544. A single field is
    // not a multiple of 4, so exitD20 and exitK20 start at offsets where a 32-bit number would be
    // misaligned.
    unsigned char exitD10[kExitRoom];        // 2408
    unsigned char exitD20[kExitRoom];        // 2442
    unsigned char exitK10[kExitRoom];        // 2476
    unsigned char exitK20[kExitRoom];        // 2510
    // Both tables have an entry for all 256 byte values, so an unsigned byte can index them
    // without a range check.
    std::uint8_t ebcdicToAscii[256];         // 2544
    std::uint8_t asciiToEbcdic[256];         // 2800
    // Single bytes from here to offset 3063, so their order carries no alignment needs.
    std::uint8_t padChar;                    // 3056
    std::uint8_t padCharGiven;               // 3057
    std::uint8_t optCut;                     // 3058
    std::uint8_t optSuppress;                // 3059
    std::uint8_t optNoPath;                  // 3060
    std::uint8_t optAppend;                  // 3061
    std::uint8_t optAdd;                     // 3062
    // Fills the last byte before the checksum, which needs an offset divisible by 4. Naming it
    // makes it a member that can be set, where padding would have no definite value under the CRC.
    std::uint8_t unused3063;
    std::uint32_t checksum;                  // 3064: CRC-32 of bytes 0..3063
};

// Catches padding at the end as well, which the offset checks below would not notice.
static_assert(sizeof(DefinitionsRecord) == DefinitionsRecord::kSize);
// These checks turn a moved or resized field into a build error instead of a silently misread
// file. The unused fields have no check of their own; blkMode at 12 and checksum at 3064 hold them
// in place.
static_assert(offsetof(DefinitionsRecord, blkMode) == 12);
static_assert(offsetof(DefinitionsRecord, cryptMode) == 16);
static_assert(offsetof(DefinitionsRecord, zoltCode) == 20);
static_assert(offsetof(DefinitionsRecord, header) == 24);
static_assert(offsetof(DefinitionsRecord, fileInfo) == 28);
static_assert(offsetof(DefinitionsRecord, maxBuffer) == 32);
static_assert(offsetof(DefinitionsRecord, compMethod) == 36);
static_assert(offsetof(DefinitionsRecord, direction) == 40);
static_assert(offsetof(DefinitionsRecord, maxRecords) == 44);
static_assert(offsetof(DefinitionsRecord, secureInfo) == 48);
static_assert(offsetof(DefinitionsRecord, show) == 52);
static_assert(offsetof(DefinitionsRecord, streamFormat) == 56);
static_assert(offsetof(DefinitionsRecord, translate) == 60);
static_assert(offsetof(DefinitionsRecord, blockSize) == 64);
static_assert(offsetof(DefinitionsRecord, closeDisp) == 68);
static_assert(offsetof(DefinitionsRecord, inDelete) == 72);
static_assert(offsetof(DefinitionsRecord, device) == 76);
static_assert(offsetof(DefinitionsRecord, organization) == 80);
static_assert(offsetof(DefinitionsRecord, recFormat) == 84);
static_assert(offsetof(DefinitionsRecord, recSize) == 88);
static_assert(offsetof(DefinitionsRecord, userIo) == 92);
static_assert(offsetof(DefinitionsRecord, duplicateKey) == 96);
static_assert(offsetof(DefinitionsRecord, archiveKey) == 100);
static_assert(offsetof(DefinitionsRecord, recDelim) == 236);
static_assert(offsetof(DefinitionsRecord, inBlockSize) == 240);
static_assert(offsetof(DefinitionsRecord, inCloseDisp) == 244);
static_assert(offsetof(DefinitionsRecord, cmpInDelete) == 248);
static_assert(offsetof(DefinitionsRecord, inDevice) == 252);
static_assert(offsetof(DefinitionsRecord, inOrganization) == 256);
static_assert(offsetof(DefinitionsRecord, inRecFormat) == 260);
static_assert(offsetof(DefinitionsRecord, inRecSize) == 264);
static_assert(offsetof(DefinitionsRecord, inUserIo) == 268);
static_assert(offsetof(DefinitionsRecord, inputKey) == 272);
static_assert(offsetof(DefinitionsRecord, inRecDelim) == 412);
static_assert(offsetof(DefinitionsRecord, outBlockSize) == 416);
static_assert(offsetof(DefinitionsRecord, outCloseDisp) == 420);
static_assert(offsetof(DefinitionsRecord, outDevice) == 424);
static_assert(offsetof(DefinitionsRecord, outOrganization) == 428);
static_assert(offsetof(DefinitionsRecord, outRecFormat) == 432);
static_assert(offsetof(DefinitionsRecord, outRecSize) == 436);
static_assert(offsetof(DefinitionsRecord, outUserIo) == 440);
static_assert(offsetof(DefinitionsRecord, outputKey) == 444);
static_assert(offsetof(DefinitionsRecord, outRecDelim) == 584);
static_assert(offsetof(DefinitionsRecord, codeTableName) == 588);
static_assert(offsetof(DefinitionsRecord, outName) == 848);
static_assert(offsetof(DefinitionsRecord, archiveName) == 1108);
static_assert(offsetof(DefinitionsRecord, logFileName) == 1368);
static_assert(offsetof(DefinitionsRecord, cmpInName) == 1628);
static_assert(offsetof(DefinitionsRecord, outPath) == 1888);
static_assert(offsetof(DefinitionsRecord, parFileName) == 2148);
static_assert(offsetof(DefinitionsRecord, exitD10) == 2408);
static_assert(offsetof(DefinitionsRecord, exitD20) == 2442);
static_assert(offsetof(DefinitionsRecord, exitK10) == 2476);
static_assert(offsetof(DefinitionsRecord, exitK20) == 2510);
static_assert(offsetof(DefinitionsRecord, ebcdicToAscii) == 2544);
static_assert(offsetof(DefinitionsRecord, asciiToEbcdic) == 2800);
static_assert(offsetof(DefinitionsRecord, padChar) == 3056);
static_assert(offsetof(DefinitionsRecord, padCharGiven) == 3057);
static_assert(offsetof(DefinitionsRecord, optCut) == 3058);
static_assert(offsetof(DefinitionsRecord, optSuppress) == 3059);
static_assert(offsetof(DefinitionsRecord, optNoPath) == 3060);
static_assert(offsetof(DefinitionsRecord, optAppend) == 3061);
static_assert(offsetof(DefinitionsRecord, optAdd) == 3062);
static_assert(offsetof(DefinitionsRecord, checksum) == 3064);

// The definitions record loaded at start-up (definitions_load), or null when
// none is loaded. definitions_set_loaded puts another record in its place
// (tests); null goes back to the start-up's record.
const DefinitionsRecord* definitions_loaded();
// Keeps the pointer and makes no copy, so the record must outlive its use here. Pointers obtained
// earlier from definitions_loaded still refer to the former record.
void definitions_set_loaded(const DefinitionsRecord* record);

// True when the bytes form a usable definitions record: the exact size,
// the magic "ZDEF" and the CRC-32 of bytes 0..3063 at offset 3064.
bool definitions_valid(const void* bytes, std::size_t size);
// Stores the magic and the CRC-32 into a record being written.
void definitions_seal(DefinitionsRecord& record);

// Name fields of the record: length byte, characters, NUL.
void record_name_set(unsigned char* field, std::size_t room, const char* text, std::size_t length);
