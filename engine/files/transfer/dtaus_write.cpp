// DTAUS conversion on writing: records of the input layout in, records of
// the output layout out, with the A C* E sequence, the record lengths, the
// fields and the control totals checked as the reader checks them. Disk
// input comes as 128-byte blocks, a C record in 2 to 6 of them; tape
// input as records without their length field. Tape output
// gets the published 4-byte length field (length + 4 big-endian, 00 00).
#include <cstring>

#include "files/transfer/dtaus_layout.h"
#include "files/transfer/dtaus_sequence.h"
#include "files/plain_internal.h"
#include "files/transfer/transfer_formats.h"

namespace plain {

namespace {

using namespace transfer_sequence;

constexpr const char* kWhat = "DTAUS output";

std::int32_t fault(PlainFile& f, const char* text, const char* field = nullptr)
{
    return transfer_fault(f, kWhat, text, field);
}

// A record of the input side without its first letter seen yet settles
// the input code; the letter must then be an A.
bool settle_code(PlainFile& f, std::uint8_t letter)
{
    return f.dtaus.codeKnown || settle_dtaus_code(f, letter);
}

// Disk input: gathers a record's blocks. framed.type stays 0 while the
// record is incomplete.
std::int32_t gather_disk(PlainFile& f, std::span<const std::uint8_t> block, dtaus::Framed& framed)
{
    DtausState& d = f.dtaus;
    framed = {0, 0, 0, nullptr};
    if (block.size() != static_cast<std::size_t>(dtaus::kBlock))
        return fault(f, "disk record is not 128 bytes long");
    if (d.groupHave == 0) {
        if (!settle_code(f, block[4]))
            return fault(f, "the first record is not an A record in the format's input code");
        dtaus::Framed head = dtaus::frame_disk_head(block, input_ebcdic(d));
        if (head.fault)
            return fault(f, head.fault);
        if (const char* out = sequence_fault(d, head.type))
            return fault(f, out);
        d.groupWant = head.size;
    }
    std::memcpy(d.group + d.groupHave, block.data(), block.size());
    d.groupHave += static_cast<std::int32_t>(block.size());
    if (d.groupHave < d.groupWant)
        return 0;
    d.groupHave = 0;
    std::span<const std::uint8_t> record(d.group, static_cast<std::size_t>(d.groupWant));
    framed = dtaus::frame_disk_head(record, input_ebcdic(d));
    if (framed.type == 'C')
        if (const char* bad = dtaus::check_disk_count(record, framed.extensions, input_ebcdic(d)))
            return fault(f, bad, "C18");
    return 0;
}

std::int32_t frame_tape_input(PlainFile& f, std::span<const std::uint8_t> record, dtaus::Framed& framed)
{
    DtausState& d = f.dtaus;
    if (record.empty() || !settle_code(f, record[0]))
        return fault(f, "the first record is not an A record in the format's input code");
    if (record.size() > static_cast<std::size_t>(dtaus::kMaxTapeRecord))
        return fault(f, "tape record longer than 581 bytes");
    framed = dtaus::frame_tape(record, input_ebcdic(d));
    if (framed.fault)
        return fault(f, framed.fault);
    if (const char* out = sequence_fault(d, framed.type))
        return fault(f, out);
    std::memcpy(d.group, record.data(), record.size());
    return 0;
}

}  // namespace

std::int32_t dtaus_close_check(PlainFile& f)
{
    if (f.dtaus.sequence == kAfterE)
        return 0;
    if (f.dtaus.broken)  // its fault is reported already
        return code(Msg::TransferLayout);
    return fault(f, "the file ends before its E record");
}

std::int32_t dtaus_convert_for_write(PlainFile& f, std::span<const std::uint8_t> record,
                                     std::span<const std::uint8_t>& out)
{
    DtausState& d = f.dtaus;
    out = {};
    if (d.broken)
        return code(Msg::TransferLayout);
    d.records += 1;
    if (d.sequence == kAfterE)
        return fault(f, "record after the E record");
    const DtausDirection direction = dtaus_direction(f.format);
    dtaus::Framed framed{0, 0, 0, nullptr};
    std::int32_t rc = direction.tapeIn ? frame_tape_input(f, record, framed) : gather_disk(f, record, framed);
    if (rc != 0 || framed.type == 0)
        return rc;

    const std::size_t at = direction.tapeOut ? dtaus::kTapeLengthField : 0;
    std::size_t size = 0;
    if (std::int32_t converted = convert_dtaus_record(f, kWhat, framed, std::span<std::uint8_t>(d.out + at, sizeof d.out - at), size);
        converted != 0)
        return converted;
    if (direction.tapeOut) {
        const std::size_t length = size + dtaus::kTapeLengthField;
        d.out[0] = static_cast<std::uint8_t>(length >> 8);
        d.out[1] = static_cast<std::uint8_t>(length);
        d.out[2] = 0x00;
        d.out[3] = 0x00;
    }
    out = std::span<const std::uint8_t>(d.out, at + size);
    return 0;
}

}  // namespace plain
