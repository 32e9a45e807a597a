// The transfer formats behind the plain-file layer: DTAUS conversion on
// writing and reading (formats 80 to 200), EAF input (18) and ASN.1
// input (208, 216, 224). Internal to engine/files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/transfer/dtaus_layout.h"
#include "files/plain_file.h"

namespace plain {

// ------------------------------------------------------------------ DTAUS

// What a DTAUS format code converts: input and output layout, and the
// character code change.
enum class CodeChange : std::uint8_t { None, AsciiToEbcdic, EbcdicToAscii };
struct DtausDirection {
    bool tapeIn;
    bool tapeOut;
    CodeChange change;
};
DtausDirection dtaus_direction(std::int32_t format);

// Settles the input code by the type letter of the first record: for the
// formats without code change the record's own code (ASCII or EBCDIC)
// holds on both sides; _ae wants ASCII input, _ea0/_ea1 EBCDIC input.
// False when the letter is not an A of an acceptable code.
bool settle_dtaus_code(PlainFile& file, std::uint8_t firstLetter);

// Writer: takes one record of the input side (disk: a 128-byte block;
// tape: a record without its length field) and gives in `out` the bytes
// to write, empty while a disk C record is still being gathered.
// Result 0 or Msg::TransferLayout.
std::int32_t dtaus_convert_for_write(PlainFile& file, std::span<const std::uint8_t> record,
                                     std::span<const std::uint8_t>& out);

// Writer at close: 0 after the E record, else 50; a file that ends
// before its E record without an earlier fault gets its fault line.
std::int32_t dtaus_close_check(PlainFile& file);

std::int32_t dtaus_read(PlainFile& file, std::int32_t& length, std::span<std::uint8_t> buffer);

// -------------------------------------------------------------- EAF, ASN.1

std::int32_t eaf_read(PlainFile& file, std::int32_t& length, std::span<std::uint8_t> buffer);
std::int32_t asn1_read(PlainFile& file, std::int32_t& length, std::span<std::uint8_t> buffer);

// Read side of the open for formats 18, 80 to 200 and 208 to 224: the
// conversion state, the asn1_stream delimiter (written back) and the
// asn1_blk block size. Result 0, or Msg::NoRecordSize for asn1_blk without
// block size.
std::int32_t prepare_transfer_read(PlainFile& file, PlainAttributes& attrs);

bool is_transfer_read_format(std::int32_t format);

// ----------------------------------------------------------- shared parts

// Reads n bytes straight from the file object; got < n only at the end
// of the file. Result 0 or a system error.
std::int32_t read_bytes(PlainFile& file, std::uint8_t* dest, std::size_t n, std::size_t& got);
// Reads and drops n bytes; got as for read_bytes.
std::int32_t skip_bytes(PlainFile& file, std::uint64_t n, std::uint64_t& got);

// Logs what broke the layout (the file name, the input record number, the
// field when one is named) and marks the file broken. Returns
// Msg::TransferLayout.
std::int32_t transfer_fault(PlainFile& file, const char* what, const char* fault, const char* field = nullptr);

// Converts a framed DTAUS record of d.group into out as the file's format
// says, with the checks that reader and writer share, and books it into
// the file's running checks: an A record gives the file kind, a C record
// adds to the control totals, an E record's totals E4, E6, E7 and E8 must
// match them. size: bytes of the output record (tape: without length
// field). Result 0, or Msg::TransferLayout after a fault line that names the record, the
// field and, for a character outside the DTAUS set, the byte.
std::int32_t convert_dtaus_record(PlainFile& file, const char* what, const dtaus::Framed& framed,
                                  std::span<std::uint8_t> out, std::size_t& size);

// Copies a record to the caller's buffer: result 0, or Msg::RecordCutToSize
// when it had to be cut to the room.
std::int32_t deliver(std::span<const std::uint8_t> record, std::span<std::uint8_t> buffer, std::int32_t& length);

}  // namespace plain
