// DTAUS input: a disk file (128-byte blocks) or a tape file (records
// behind their 4-byte length field) is cut into records, checked and
// converted as the format says. Disk output is delivered one 128-byte
// block per call, tape output one record without its length field per
// call. Reader and writer share the conversion and its checks; the file
// must end right after E (one A ... E group per file).
#include <cstring>

#include "files/transfer/dtaus_layout.h"
#include "files/transfer/dtaus_sequence.h"
#include "files/plain_internal.h"
#include "files/transfer/transfer_formats.h"

namespace plain {

namespace {

using namespace transfer_sequence;

// One call of dtaus_read hands out one piece of output, and a new input record is read once the
// pieces of the last one are gone. take_disk or take_tape puts the raw record into d.group and
// frames it, convert_dtaus_record turns it into d.out and moves the sequence on, and deliver_next
// walks outPos up to outLen. This state lives in f.dtaus between calls. A layout fault sets
// d.broken there, after which further calls fail at once.
constexpr const char* kWhat = "DTAUS input";

std::int32_t fault(PlainFile& f, const char* text, const char* field = nullptr)
{
    return transfer_fault(f, kWhat, text, field);
}

// The start of the next record: nothing left is the end of the file
// before its E record.
std::int32_t read_record_start(PlainFile& f, std::uint8_t* dest, std::size_t n, std::size_t& got)
{
    if (std::int32_t rc = read_bytes(f, dest, n, got); rc != 0)
        return rc;
    if (got == 0)
        return fault(f, "the file ends before its E record");
    // Counted as soon as one byte has arrived, so a fault in this record is logged under its own
    // number, starting at 1.
    f.dtaus.records += 1;
    return 0;
}

bool settle_code(PlainFile& f, std::uint8_t letter)
{
    return f.dtaus.codeKnown || settle_dtaus_code(f, letter);
}

std::int32_t take_disk(PlainFile& f, dtaus::Framed& framed)
{
    DtausState& d = f.dtaus;
    std::size_t got = 0;
    if (std::int32_t rc = read_record_start(f, d.group, dtaus::kBlock, got); rc != 0)
        return rc;
    if (got < static_cast<std::size_t>(dtaus::kBlock))
        return fault(f, "the file ends inside a 128-byte block");
    // The letter stands behind the four length digits. The code must be settled before framing,
    // because input_ebcdic goes by the stored letters.
    if (!settle_code(f, d.group[4]))
        return fault(f, "the first record is not an A record in the format's input code");
    framed = dtaus::frame_disk_head(std::span<const std::uint8_t>(d.group, dtaus::kBlock), input_ebcdic(d));
    if (framed.fault)
        return fault(f, framed.fault);
    if (const char* out = sequence_fault(d, framed.type))
        return fault(f, out);
    // An A or E of 128 bytes leaves rest at 0, where read_bytes does nothing and the test below
    // passes; a C of 256 bytes leaves 128.
    const std::size_t rest = static_cast<std::size_t>(framed.size - dtaus::kBlock);
    if (std::int32_t rc = read_bytes(f, d.group + dtaus::kBlock, rest, got); rc != 0)
        return rc;
    if (got < rest)
        return fault(f, "the file ends inside a C record");
    // Left until here because the check takes the whole record, not just its first block.
    if (framed.type == 'C')
        if (const char* bad = dtaus::check_disk_count(std::span<const std::uint8_t>(d.group, static_cast<std::size_t>(framed.size)),
                                                      framed.extensions, input_ebcdic(d)))
            return fault(f, bad, "C18");
    return 0;
}

// The length field gives the size up front, so the body is read in one go. That field is kept out
// of d.group, which puts the type letter at offset 0 instead of 4.
std::int32_t take_tape(PlainFile& f, dtaus::Framed& framed)
{
    DtausState& d = f.dtaus;
    std::uint8_t field[dtaus::kTapeLengthField];
    std::size_t got = 0;
    if (std::int32_t rc = read_record_start(f, field, sizeof field, got); rc != 0)
        return rc;
    if (got < sizeof field)
        return fault(f, "the file ends inside a record length field");
    const bool padOk = (field[2] == 0x00 && field[3] == 0x00) || (field[2] == 0x40 && field[3] == 0x40);
    if (!padOk)
        return fault(f, "bytes 3 and 4 of the record length field are not 0000 or 4040");
    // The field counts itself: 00 96 gives 150 and a body of 146, 02 49 gives 585 and a body of
    // 581.
    const int length = field[0] << 8 | field[1];
    const int body = length - dtaus::kTapeLengthField;
    // Must precede the read: a length of 0 makes body -4, which would turn into a huge size_t, and
    // the upper bound limits what goes into d.group. Lengths in range that fit no extension count
    // are left to frame_tape.
    if (body < dtaus::kTapeBase || body > dtaus::kMaxTapeRecord)
        return fault(f, "record length field outside 150 to 585");
    if (std::int32_t rc = read_bytes(f, d.group, static_cast<std::size_t>(body), got); rc != 0)
        return rc;
    if (got < static_cast<std::size_t>(body))
        return fault(f, "the file ends inside a record");
    if (!settle_code(f, d.group[0]))
        return fault(f, "the first record is not an A record in the format's input code");
    framed = dtaus::frame_tape(std::span<const std::uint8_t>(d.group, static_cast<std::size_t>(body)), input_ebcdic(d));
    if (framed.fault)
        return fault(f, framed.fault);
    if (const char* out = sequence_fault(d, framed.type))
        return fault(f, out);
    return 0;
}

// Disk output moves on by 128 bytes a call, so a 256-byte C record takes two calls. outPos
// advances by the full piece even when the buffer is smaller, so bytes cut off are not offered
// again.
std::int32_t deliver_next(PlainFile& f, bool tapeOut, std::int32_t& length, std::span<std::uint8_t> buffer)
{
    DtausState& d = f.dtaus;
    const std::int32_t piece = tapeOut ? d.outLen - d.outPos : dtaus::kBlock;
    std::span<const std::uint8_t> record(d.out + d.outPos, static_cast<std::size_t>(piece));
    d.outPos += piece;
    return deliver(record, buffer, length);
}

}  // namespace

std::int32_t dtaus_read(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> buffer)
{
    DtausState& d = f.dtaus;
    length = 0;
    if (d.broken)
        return code(Msg::TransferLayout);
    const DtausDirection direction = dtaus_direction(f.format);
    // Comes before any reading, since the next conversion writes into d.out and would overwrite
    // blocks not yet delivered.
    if (d.outPos < d.outLen)
        return deliver_next(f, direction.tapeOut, length, buffer);
    if (d.sequence == kAfterE) {  // nothing may follow the E record
        // Reading one byte is enough to tell the end of the file from trailing data. The sequence
        // stays kAfterE, so a repeated call at the end takes this path again.
        std::uint8_t byte = 0;
        std::size_t got = 0;
        if (std::int32_t rc = read_bytes(f, &byte, 1, got); rc != 0)
            return rc;
        if (got == 0)
            return code(Flow::EndOfData);
        d.records += 1;
        return fault(f, "data after the E record");
    }
    dtaus::Framed framed{0, 0, 0, nullptr};
    if (std::int32_t rc = direction.tapeIn ? take_tape(f, framed) : take_disk(f, framed); rc != 0)
        return rc;
    std::size_t size = 0;
    if (std::int32_t rc = convert_dtaus_record(f, kWhat, framed, std::span<std::uint8_t>(d.out, sizeof d.out), size); rc != 0)
        return rc;
    // Set only after a successful conversion. On a fault the old positions stay, with outPos
    // already at outLen, so no half-converted record is handed out.
    d.outPos = 0;
    d.outLen = static_cast<std::int32_t>(size);
    return deliver_next(f, direction.tapeOut, length, buffer);
}

}  // namespace plain
