// Fixed values of the archive format that writer and reader share: element
// and state values, the block-size table, the letter digits of the
// character form, the tables of organisation letters and record format
// bytes, and the constants of the block protection (own cipher, block
// authentication hash, AES). They are part of the file format: never change
// them. Every part of the engine that needs one of them takes it from here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace archive {

// Methods (low four bits of the method word) and encryption kinds (high four).
constexpr int kMethodCX8 = 0;
constexpr int kMethodCX7 = 1;
constexpr int kMethodVR8 = 2;
constexpr int kMethodADC = 3;
constexpr int kMethodNDC = 4;
constexpr int kMethodDC8 = 8;
constexpr int kMethodDC8Variant = 9;
constexpr int kMethodUnknown = 0xFF;
constexpr int kEncryptNone = 0x00;
constexpr int kEncryptOwn = 0x10;
constexpr int kEncryptAes = 0x20;

// Archive character set.
constexpr int kCharsetEbcdic = 0;
constexpr int kCharsetAscii = 1;

// Element types reported by the element reader.
constexpr int kElementSegment = 0;
constexpr int kElementHeader = 1;

// Secure state (secinf).
enum SecureState : int { STAT_NONE = 0, STAT_MEM_HDR = 1, STAT_MEM_TRL = 2, STAT_FIL_TRL = 3 };

// Method-family marker in byte 4 of a record whose first element starts at 4.
constexpr std::uint8_t kMarkerNone = 0;
constexpr std::uint8_t kMarkerDC8Variant = 1;
constexpr std::uint8_t kMarkerADC = 2;

// Binary record layout.
constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::uint16_t kRecordCheckBit = 0x8000;
constexpr std::size_t kMaxElementLength = 0x7FFF;
constexpr std::size_t kBitmapRoom = 2049;

// Member header (binary layout).
constexpr std::uint8_t kHeaderType = 0x30;
constexpr std::uint8_t kHeaderAscii = 0x41;
constexpr std::uint8_t kHeaderEbcdic = 0xC5;
constexpr std::uint8_t kHeaderVersion = 0xF2;
constexpr std::size_t kHeaderFixedSize = 32;  // offset of the variable part
constexpr std::size_t kSecurityExtensionSize = 15;

// Data segment flags and method-byte groups.
constexpr std::uint8_t kSegFlagMark = 0x80;
constexpr std::uint8_t kSegFlagVR8 = 0x10;
constexpr std::uint8_t kSegFlagWriter = 0x08;
constexpr std::uint8_t kSegFlagSingle = 0x04;
constexpr std::uint8_t kSegFlagAscii = 0x02;
constexpr std::uint8_t kSegFlagsForbidden = 0x60;
constexpr std::uint8_t kGroupMask = 0x60;
constexpr std::uint8_t kGroupRecord = 0x00;  // CX8 / VR8
constexpr std::uint8_t kGroupADC = 0x20;
constexpr std::uint8_t kGroupDC8 = 0x40;
constexpr std::uint8_t kGroupAES = 0x60;
constexpr std::uint8_t kMethodEncrypted = 0x10;
constexpr std::uint8_t kMethodRestoreOrder = 0x80;

// Blocks.
constexpr std::uint8_t kDC8Marker = 0x80;
constexpr std::size_t kAdcBlockSize = 65536;
constexpr std::size_t kAdcFrameLead = 26;      // frame bytes before the payload
constexpr std::size_t kAdcFrameOverhead = 30;  // fixed bytes of N besides payload and extension
constexpr std::size_t kAdcAesExtension = 30;
constexpr std::size_t kMaxCx7Piece = 2520;

// Trailers: the fields after the type byte (big-endian), then the
// authentication value of a protected archive.
constexpr std::size_t kTrailerSize = 45;
constexpr std::size_t kTrailerMemberNumber = 1;    // 4 bytes
constexpr std::size_t kTrailerOrigBytes = 13;      // 8 bytes each from here on
constexpr std::size_t kTrailerOrigRecords = 21;
constexpr std::size_t kTrailerArchiveBytes = 29;
constexpr std::size_t kTrailerArchiveRecords = 37;
constexpr std::size_t kTrailerAuthOwn = 4;
constexpr std::size_t kTrailerAuthAes = 12;

// Character form.
constexpr std::size_t kCharHeaderElementMax = 4091;  // 0xFFB: header continues when full and ending blank
constexpr std::size_t kCharHeaderNameStart = 61;
constexpr std::size_t kCharHeaderRoom = 32768;
constexpr std::size_t kCharSegmentFixed = 12;
constexpr std::size_t kCharRecordMax = 0xFFF;

// Block-size table (index 0..31; any other index selects entry 8).
std::size_t block_size_of_index(int index);
// First index whose size is not smaller than the given size (0 = 32768,
// up to 256 = kilobytes), at most 31.
int block_size_index(long size);
// Rounds a size up to the table.
std::size_t block_size_rounded(long size);

// Organisation code of a header letter (either character set).
int organisation_code(std::uint8_t letter);
// Header letter of an organisation code in the given character set.
std::uint8_t organisation_letter(int code, int charset);
// Record format code of a header's record format byte; below 0x20 the
// caller's default stays.
int record_format_code(std::uint8_t formatByte, int current);

// Characters of the character form, per character set.
struct CharTables {
    std::uint8_t digit[16];  // letter digit of 0..15
    std::uint8_t blank;
    std::uint8_t typeHeader;   // 'f'
    std::uint8_t typeSegment;  // 'b'
    std::uint8_t typeSkip;     // 't'
    std::uint8_t zero;         // '0'
    std::uint8_t two;          // '2'
    std::uint8_t letterA;
    std::uint8_t letterE;
};
const CharTables& char_tables(int charset);
// Value 0..15 of a letter digit in either character set, or -1.
int letter_digit_value(std::uint8_t c, int charset);
// Character set of a character-form record by its first character.
int record_charset(std::uint8_t first);

// Big-endian helpers.
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be24(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]; }
inline std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }
inline void put_be16(std::uint8_t* p, std::uint32_t v) { p[0] = static_cast<std::uint8_t>(v >> 8); p[1] = static_cast<std::uint8_t>(v); }
inline void put_be32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24); p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8); p[3] = static_cast<std::uint8_t>(v);
}
inline void put_be64(std::uint8_t* p, std::uint64_t v) { put_be32(p, static_cast<std::uint32_t>(v >> 32)); put_be32(p + 4, static_cast<std::uint32_t>(v)); }

// ==== Block protection ======================================================
// ---- Own block cipher ------------------------------------------------------

// Step constant of the block decryption's index walk (9 bits).
constexpr std::uint32_t kCipherStep = 0x13B;
static_assert(kCipherStep < 0x200);

// ---- Block authentication hash ---------------------------------------------

constexpr std::uint32_t kAuthHashStart = 0x6A09E667u;
constexpr std::size_t kAuthHashStride = 11;
constexpr std::array<std::size_t, 6> kAuthHashOffsets = {0, 7, 3, 9, 5, 1};

// ---- AES-based block protection --------------------------------------------

using Bytes16 = std::array<std::uint8_t, 16>;

constexpr std::array<std::uint8_t, 64> kC64 = {
    0x1D, 0xB6, 0x08, 0x77, 0x75, 0x86, 0xE3, 0xB7, 0xAB, 0xC9, 0x7F, 0xDC, 0x57, 0x29, 0x48, 0x82,
    0x48, 0x81, 0xF3, 0x7A, 0x9A, 0xDA, 0xF2, 0x62, 0xAE, 0xB4, 0xD9, 0xF6, 0x59, 0xF7, 0xEB, 0x04,
    0x54, 0xD8, 0x08, 0x77, 0xB8, 0x67, 0x25, 0x46, 0xD3, 0xC0, 0xCB, 0xD2, 0x1F, 0x9E, 0x04, 0xB5,
    0x0A, 0x4B, 0x63, 0x76, 0x58, 0x95, 0x95, 0xFD, 0xCE, 0x41, 0x97, 0xDB, 0x53, 0x3F, 0x96, 0x20,
};

// K32a = bytes 0..15, K32b = bytes 16..31.
constexpr std::array<std::uint8_t, 32> kK32 = {
    0x48, 0xF0, 0xEC, 0x56, 0x10, 0x70, 0x64, 0x45, 0x34, 0x82, 0xF9, 0x5C, 0xD1, 0x09, 0x2E, 0x1C,
    0x06, 0x43, 0x1A, 0x4E, 0x97, 0xEC, 0xD4, 0x66, 0x1A, 0x66, 0xD3, 0x77, 0xF7, 0x36, 0x5D, 0x75,
};

constexpr Bytes16 kE16 = {0x36, 0xB6, 0x96, 0x42, 0x27, 0x02, 0xF6, 0xA1,
                          0x63, 0x91, 0x9E, 0x26, 0x2C, 0x30, 0x77, 0x4D};
constexpr Bytes16 kD16 = {0x15, 0x47, 0x49, 0xC8, 0x7D, 0x9E, 0x99, 0xD2,
                          0xDD, 0x5D, 0xA4, 0x7A, 0x21, 0xD7, 0x17, 0x3E};
constexpr Bytes16 kF16 = {0x46, 0x23, 0x2C, 0x59, 0xC6, 0x7A, 0xD6, 0xF8,
                          0xF7, 0x86, 0xB5, 0x47, 0x0D, 0x80, 0x78, 0x4A};

// Lane permutation: word k is gathered big-endian from the four lane bytes
// kPermuteGather[k], rotated left by kPermuteRotate[k] and stored big-endian
// at lane offset kPermuteStore[k].
constexpr std::array<std::array<std::uint8_t, 4>, 4> kPermuteGather = {{
    {13, 2, 8, 7},
    {0, 11, 5, 14},
    {6, 15, 1, 10},
    {9, 4, 12, 3},
}};
constexpr std::array<unsigned, 4> kPermuteRotate = {7, 19, 3, 26};
constexpr std::array<std::uint8_t, 4> kPermuteStore = {4, 12, 0, 8};

// Payload unmasking: right rotations (reader) of the big-endian words at
// positions 0..3 of a 16-byte group; the writer rotates left.
constexpr std::array<unsigned, 4> kUnmaskRotate = {5, 11, 17, 29};
// The walk of 4-byte XORs: modulus and step.
constexpr std::uint32_t kWalkModulus = 97;
constexpr std::uint32_t kWalkStep = 5;
static_assert(kWalkModulus >= 1);


}  // namespace archive
