// Parts shared by the transfer-format writer and readers: the DTAUS
// format table, the settling of the input code, direct reads, fault lines
// and the delivery of a record.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/transfer/dtaus_sequence.h"
#include "files/plain_internal.h"
#include "files/record_formats.h"
#include "files/transfer/transfer_formats.h"
#include "messages/log.h"

namespace plain {

namespace {

// A caller gathers a raw record in file.dtaus.group and calls convert_dtaus_record, which converts
// it by the direction of the file's format and books the result in the same state. Booking moves
// the record sequence on and adds up the C records until the E record is compared with the sums.
// Before that, settle_dtaus_code must have accepted the first letter, since the code of both sides
// is read from the stored letters. Conversion and total faults end in transfer_fault, which marks
// the file broken. The remaining functions set up reading, fetch or skip bytes and hand records
// over.
constexpr std::uint8_t kAsciiLetters[3] = {0x41, 0x43, 0x45};
constexpr std::uint8_t kEbcdicLetters[3] = {0xC1, 0xC3, 0xC5};
constexpr std::size_t kSkipPiece = 512;
constexpr std::uint64_t kTotalLimit = 100000000000000000ull;  // 10^17: beyond every E field

struct DirectionRow {
    std::int32_t format;
    DtausDirection direction;
};

// Looked up by equality, so the order of the rows does not matter. The ea0 and ea1 rows of a pair
// hold equal values; whatever tells them apart has to go by the format number.
constexpr DirectionRow kDirections[] = {
    {96, {false, false, CodeChange::None}},            // dtaus_d
    {104, {false, false, CodeChange::AsciiToEbcdic}},  // dtaus_d_ae
    {112, {false, false, CodeChange::EbcdicToAscii}},  // dtaus_d_ea0
    {120, {false, false, CodeChange::EbcdicToAscii}},  // dtaus_d_ea1
    {128, {false, true, CodeChange::None}},            // dtaus_dt
    {88, {false, true, CodeChange::AsciiToEbcdic}},    // dtaus_dt_ae
    {136, {false, true, CodeChange::EbcdicToAscii}},   // dtaus_dt_ea0
    {144, {false, true, CodeChange::EbcdicToAscii}},   // dtaus_dt_ea1
    {152, {true, true, CodeChange::None}},             // dtaus_t
    {160, {true, true, CodeChange::AsciiToEbcdic}},    // dtaus_t_ae
    {168, {true, true, CodeChange::EbcdicToAscii}},    // dtaus_t_ea0
    {184, {true, true, CodeChange::EbcdicToAscii}},    // dtaus_t_ea1
    {192, {true, false, CodeChange::None}},            // dtaus_td
    {200, {true, false, CodeChange::AsciiToEbcdic}},   // dtaus_td_ae
    {80, {true, false, CodeChange::EbcdicToAscii}},    // dtaus_td_ea0
    {176, {true, false, CodeChange::EbcdicToAscii}},   // dtaus_td_ea1
};

// Saturates instead of growing on: 99999999999999999 + 5 becomes 10^17 and stays there. As no E
// field can state that much, a capped sum fails the comparison and cannot wrap round to a matching
// value.
void add_capped(std::uint64_t& sum, std::uint64_t value)
{
    sum = sum + value >= kTotalLimit ? kTotalLimit : sum + value;
}

std::int32_t check_total(PlainFile& file, const char* what, const char* field, std::uint64_t stated,
                         std::uint64_t computed)
{
    if (stated == computed)
        return 0;
    // Two 20-digit numbers and the fixed words come to less than 90 characters, so the text is not
    // cut.
    char text[120];
    std::snprintf(text, sizeof text, "control total %" PRIu64 " does not match the C records (%" PRIu64 ")", stated,
                  computed);
    return transfer_fault(file, what, text, field);
}

}  // namespace

DtausDirection dtaus_direction(std::int32_t format)
{
    for (const DirectionRow& row : kDirections)
        if (row.format == format)
            return row.direction;
    // A format without a row counts as disk to disk with no code change, so callers get no sign
    // that the number was unknown.
    return {false, false, CodeChange::None};
}

// Meant for the first record only; callers test codeKnown before coming here. A false return
// leaves codeKnown unset, and the caller reports the fault.
bool settle_dtaus_code(PlainFile& file, std::uint8_t firstLetter)
{
    DtausState& d = file.dtaus;
    const bool ebcdic = firstLetter == kEbcdicLetters[0];
    if (!ebcdic && firstLetter != kAsciiLetters[0])
        return false;
    switch (dtaus_direction(file.format).change) {
    // Without a code change the first letter decides: 0xC1 makes input and output EBCDIC, 0x41
    // makes both ASCII.
    case CodeChange::None:  // the record's own code on both sides
        std::memcpy(d.inLetters, ebcdic ? kEbcdicLetters : kAsciiLetters, 3);
        std::memcpy(d.outLetters, d.inLetters, 3);
        break;
    // With a code change the format fixes the input code, so the letter is only compared with it.
    // The stored letters are not touched here and must already be right.
    case CodeChange::AsciiToEbcdic:
        if (ebcdic)
            return false;
        break;
    case CodeChange::EbcdicToAscii:
        if (!ebcdic)
            return false;
        break;
    }
    d.codeKnown = 1;
    return true;
}

bool is_transfer_read_format(std::int32_t format)
{
    return format == recfmt::kEaf || recfmt::is_dtaus(format) || format == recfmt::kAsn1 ||
           format == recfmt::kAsn1Blk || format == recfmt::kAsn1Stream;
}

std::int32_t prepare_transfer_read(PlainFile& file, PlainAttributes& attrs)
{
    if (recfmt::is_dtaus(file.format))
        prepare_dtaus(file);
    if (file.format == recfmt::kAsn1Blk && file.blocksize == 0)
        return code(Msg::NoRecordSize);
    // The top byte is the class, 1 for a one-byte and 2 for a two-byte delimiter, and other
    // classes fall back to kDelimCrLf. Masking drops stray bits: 0x0112340A becomes 0x0100000A.
    if (file.format == recfmt::kAsn1Stream) {
        std::uint32_t delimiter = static_cast<std::uint32_t>(attrs.delimiter);
        const std::uint32_t delimClass = delimiter >> 24;
        if (delimClass == 1)
            delimiter = 0x01000000u | (delimiter & 0xFFu);
        else if (delimClass == 2)
            delimiter = 0x02000000u | (delimiter & 0xFFFFu);
        else
            delimiter = kDelimCrLf;
        file.delimClass = static_cast<std::int32_t>(delimiter >> 24);
        // The low byte comes first: 0x02000A0D is stored as 0D, 0A. The cleaned value also goes
        // back to the caller through attrs.
        file.delimiter[0] = static_cast<std::uint8_t>(delimiter);
        file.delimiter[1] = static_cast<std::uint8_t>(delimiter >> 8);
        attrs.delimiter = static_cast<std::int32_t>(delimiter);
    }
    attrs.blockSize = file.format == recfmt::kAsn1Blk ? file.blocksize : 0;
    return 0;
}

// A short read is not an error here: the return is 0 and got is less than n, so callers must
// compare the two. n has to fit 32 bits because of the cast, and got is 0 when the read fails.
std::int32_t read_bytes(PlainFile& file, std::uint8_t* dest, std::size_t n, std::size_t& got)
{
    got = 0;
    if (n == 0)
        return 0;
    std::uint32_t count = 0;
    if (std::int32_t rc = basic_io_read(file.file, dest, static_cast<std::uint32_t>(n), &count); rc != 0)
        return rc;
    got = count;
    return 0;
}

// Skips by reading into a scratch buffer, 1000 bytes as 512 and then 488. A short piece ends the
// loop with return 0, so the caller finds a premature end by comparing got with n.
std::int32_t skip_bytes(PlainFile& file, std::uint64_t n, std::uint64_t& got)
{
    std::uint8_t scratch[kSkipPiece];
    got = 0;
    while (got < n) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, kSkipPiece));
        std::size_t piece = 0;
        if (std::int32_t rc = read_bytes(file, scratch, want, piece); rc != 0)
            return rc;
        got += piece;
        if (piece < want)
            break;
    }
    return 0;
}

std::int32_t transfer_fault(PlainFile& file, const char* what, const char* fault, const char* field)
{
    // Makes the fault final: the read, write and close paths test this flag and then return
    // TransferLayout without logging again.
    file.dtaus.broken = 1;
    if (field)
        log_text("%s %s, record %d, field %s: %s\n", what, file.name, file.dtaus.records, field, fault);
    else
        log_text("%s %s, record %d: %s\n", what, file.name, file.dtaus.records, fault);
    return code(Msg::TransferLayout);
}

namespace {

std::int32_t conversion_fault(PlainFile& file, const char* what, const dtaus::Converted& converted)
{
    // A negative byte means that no single character is to blame; otherwise its value as it stood
    // in the input is added to the text.
    if (converted.byte < 0)
        return transfer_fault(file, what, converted.fault, converted.field);
    char text[120];
    std::snprintf(text, sizeof text, "%s: byte 0x%02X", converted.fault, static_cast<unsigned>(converted.byte));
    return transfer_fault(file, what, text, converted.field);
}

// Runs after a successful conversion, so a record that failed is not counted in the sums.
std::int32_t book_record(PlainFile& file, const char* what, char type, const dtaus::Totals& t)
{
    DtausState& d = file.dtaus;
    if (type == 'A') {
        d.sequence = transfer_sequence::kAfterA;
        // Kept for the C records that follow, whose conversion is given this kind to check
        // against.
        std::memcpy(d.fileKind, t.kind, sizeof d.fileKind);
        return 0;
    }
    // The sequence stays at kAfterA, so more C records or the E may follow. An E straight after
    // the A is also accepted if its totals are all zero.
    if (type == 'C') {
        d.count += 1;
        add_capped(d.sumAccounts, t.account);
        add_capped(d.sumBankCodes, t.bankCode);
        add_capped(d.sumAmounts, t.amount);
        return 0;
    }
    struct Check {
        const char* field;
        std::uint64_t stated, computed;
    };
    const Check checks[] = {{"E4", t.count, d.count},
                            {"E6", t.sumAccounts, d.sumAccounts},
                            {"E7", t.sumBankCodes, d.sumBankCodes},
                            {"E8", t.sumAmounts, d.sumAmounts}};
    // The first mismatch ends the check, so one field is reported. The sequence reaches kAfterE
    // only when all four totals agree; otherwise dtaus_close_check does not see a finished file.
    for (const Check& c : checks)
        if (std::int32_t rc = check_total(file, what, c.field, c.stated, c.computed); rc != 0)
            return rc;
    d.sequence = transfer_sequence::kAfterE;
    return 0;
}

}  // namespace

// Expects the raw record at the start of d.group and its framing in framed. The span covers the
// whole buffer, which may hold older bytes behind the record, so the record's extent comes from
// framed.
std::int32_t convert_dtaus_record(PlainFile& file, const char* what, const dtaus::Framed& framed,
                                  std::span<std::uint8_t> out, std::size_t& size)
{
    DtausState& d = file.dtaus;
    const DtausDirection direction = dtaus_direction(file.format);
    const dtaus::Conversion conversion{{direction.tapeIn, transfer_sequence::input_ebcdic(d)},
                                       {direction.tapeOut, transfer_sequence::output_ebcdic(d)},
                                       d.table,
                                       {d.fileKind[0], d.fileKind[1]}};
    dtaus::Totals totals{};
    const dtaus::Converted c =
        dtaus::convert_record(conversion, framed, std::span<const std::uint8_t>(d.group, sizeof d.group), out, totals);
    if (c.fault)
        return conversion_fault(file, what, c);
    // Set before the booking, so size can be filled in although the E totals then fail; callers
    // must go by the return code.
    size = c.size;
    return book_record(file, what, framed.type, totals);
}

std::int32_t deliver(std::span<const std::uint8_t> record, std::span<std::uint8_t> buffer, std::int32_t& length)
{
    const std::size_t n = std::min(record.size(), buffer.size());
    // The guard keeps memcpy away from the null pointer an empty span may hold, which is undefined
    // even for zero bytes.
    if (n > 0)
        std::memcpy(buffer.data(), record.data(), n);
    length = static_cast<std::int32_t>(n);
    // A cut record still counts as delivered: a 128-byte block in an 80-byte buffer gives length
    // 80 together with RecordCutToSize.
    return n < record.size() ? code(Msg::RecordCutToSize) : 0;
}

}  // namespace plain
