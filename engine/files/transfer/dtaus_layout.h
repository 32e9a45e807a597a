// The DTAUS exchange records in their two layouts, and the field-by-field
// conversion between them.
//
// Disk layout: character records in 128-byte blocks. A and E take one
// block; a C record takes 2 to 6 blocks and its length field counts
// 187 + 29 * n bytes for n extension parts.
// Tape layout: records behind a 4-byte length field (2 bytes big-endian,
// counting the field, then 00 00 or 40 40), numbers mostly packed decimal.
// Without the length field (the "tape view" handled here) A and E have
// 146 bytes and C has 146 + 29 * n, the extension parts laid end to end.
//
// Only text and unpacked digit fields pass through a character table;
// packed fields are unpacked and packed again, length and count fields
// are recomputed, and bank-internal and filler fields are regenerated
// (blanks, or zero for the numeric ones).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace dtaus {

constexpr int kBlock = 128;
constexpr int kMaxExtensions = 15;
constexpr int kExtensionSize = 29;
constexpr int kDiskCBase = 187;      // disk C length without extension parts
constexpr int kTapeBase = 146;       // tape view: A, E and C without extension parts
constexpr int kTapeLengthField = 4;  // the published tape record's length field
constexpr int kMaxDiskRecord = 6 * kBlock;
constexpr int kMaxTapeRecord = kTapeBase + kMaxExtensions * kExtensionSize;  // 581

// Blocks a disk C record with n extension parts takes.
int disk_blocks(int extensions);

// Which layout and which character code one side of a conversion has.
struct Side {
    bool tape;
    bool ebcdic;
};

// A record cut out of the input: type letter ('A', 'C', 'E' as ASCII
// characters), the extension count and its size on the input side.
struct Framed {
    char type;
    int extensions;
    int size;
    const char* fault;  // null when the framing holds
};

// Type ('A', 'C', 'E') of an input type letter in the given code; 0 when
// the byte is none of the three.
char record_type(std::uint8_t letter, bool ebcdic);

// Disk: the first block of a record. Checks its length field (0128 for A
// and E, 187 + 29n for C) and gives the size of the whole record.
Framed frame_disk_head(std::span<const std::uint8_t> block, bool ebcdic);
// Disk: a whole C record; its count field must equal the extensions of
// its length field.
const char* check_disk_count(std::span<const std::uint8_t> record, int extensions, bool ebcdic);
// Tape view: a whole record body; its length must be 146, or 146 + 29n
// for a C record whose count field says n.
Framed frame_tape(std::span<const std::uint8_t> body, bool ebcdic);

// What a record tells the checks of the records after it: the control
// total inputs of a C record, the stated totals of an E record, the file
// kind of an A record.
struct Totals {
    std::uint64_t bankCode;  // C4
    std::uint64_t account;   // C5
    std::uint64_t amount;    // C12
    std::uint64_t count;     // E4
    std::uint64_t sumAccounts;   // E6
    std::uint64_t sumBankCodes;  // E7
    std::uint64_t sumAmounts;    // E8
    char kind[2];                // A3 as ASCII letters: G or L, then K or B
};

// Reader and writer convert and check alike: every field holds what its
// layout allows (digits, valid packed numbers, text of the DTAUS
// character set), the values pass the banks' checks of a single record,
// and a C record's text key and the first digit of its C6 fit the file
// kind of its A record. Only the optional fields A7, A10 and C3 may be
// blank on disk; a blank A7 or C3 becomes packed zero on tape, and an A7
// of zero counts as no creation date. Packed fields never hold blanks, on
// either side.
struct Conversion {
    Side in;
    Side out;
    const std::uint8_t* table;  // text and digit characters, input code to output code
    char fileKind[2];           // A3 of the file (C records only), as in Totals
};

struct Converted {
    std::size_t size;   // bytes of the output record (tape: without length field)
    const char* fault;  // null on success
    const char* field;  // the field at fault, if any
    int byte;           // the offending input byte of a text field, else -1
};

// Converts one framed input record into out (room for kMaxDiskRecord
// bytes). Disk output is the whole record in its blocks; tape output is
// the tape view without the length field.
Converted convert_record(const Conversion& conversion, const Framed& framed, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out, Totals& totals);

}  // namespace dtaus
