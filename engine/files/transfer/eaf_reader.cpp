// EAF input (record format 18).
//
// No published layout of an exchange format called EAF is known, so the
// framing is this product's own reading of what the format word implies:
// every record begins with a four-digit decimal length field that counts
// the whole record (field included), followed by the record type letter
// A, C or E. Digits and letter are ASCII or EBCDIC; the first record
// decides which, and it must be an A. The records come in the order
// A, C*, E, and the file ends after the E record. Records are delivered
// as they are, length field included; the writer likewise writes EAF
// records unchanged.
#include <algorithm>

#include "files/transfer/dtaus_layout.h"
#include "files/transfer/dtaus_sequence.h"
#include "files/plain_internal.h"
#include "files/transfer/transfer_formats.h"

namespace plain {

namespace {

using namespace transfer_sequence;

constexpr const char* kWhat = "EAF input";
constexpr std::size_t kHead = 5;  // length field and type letter

std::int32_t fault(PlainFile& f, const char* text) { return transfer_fault(f, kWhat, text); }

// Four digits of the file's code; -1 when one is not a digit.
int length_field(const std::uint8_t* p, bool ebcdic)
{
    const int zero = ebcdic ? 0xF0 : 0x30;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = p[i] - zero;
        if (v < 0 || v > 9)
            return -1;
        value = value * 10 + v;
    }
    return value;
}

}  // namespace

std::int32_t eaf_read(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> buffer)
{
    DtausState& d = f.dtaus;
    length = 0;
    if (d.broken)
        return code(Msg::TransferLayout);
    std::uint8_t head[kHead];
    std::size_t got = 0;
    if (std::int32_t rc = read_bytes(f, head, kHead, got); rc != 0)
        return rc;
    if (got == 0)
        return d.sequence == kAfterE ? code(Flow::EndOfData) : fault(f, "the file ends before its E record");
    d.records += 1;
    if (d.sequence == kAfterE)
        return fault(f, "data after the E record");
    if (got < kHead)
        return fault(f, "the file ends inside a record head");
    if (!d.codeKnown) {
        if (head[4] != 0x41 && head[4] != 0xC1)
            return fault(f, "the first record is not an A record");
        d.inLetters[0] = head[4];
        d.codeKnown = 1;
    }
    const bool ebcdic = d.inLetters[0] == 0xC1;
    const int size = length_field(head, ebcdic);
    if (size < 0)
        return fault(f, "record length field is not four digits");
    if (size < static_cast<int>(kHead))
        return fault(f, "record length field shorter than the record head");
    const char type = dtaus::record_type(head[4], ebcdic);
    if (!type)
        return fault(f, "no record type letter A, C or E");
    if ((type == 'A') != (d.sequence == kStart))
        return fault(f, type == 'A' ? "A record after the file has begun" : "the file does not begin with an A record");

    std::int32_t result = deliver(std::span<const std::uint8_t>(head, kHead), buffer, length);
    const std::size_t rest = static_cast<std::size_t>(size) - kHead;
    const std::size_t room = buffer.size() - static_cast<std::size_t>(length);
    const std::size_t kept = result == 0 ? std::min(rest, room) : 0;
    if (std::int32_t rc = read_bytes(f, buffer.data() + length, kept, got); rc != 0)
        return rc;
    length += static_cast<std::int32_t>(got);
    if (got < kept)
        return fault(f, "the file ends inside a record");
    std::uint64_t dropped = 0;
    if (std::int32_t rc = skip_bytes(f, rest - kept, dropped); rc != 0)
        return rc;
    if (dropped < rest - kept)
        return fault(f, "the file ends inside a record");
    if (type == 'A')
        d.sequence = kAfterA;
    else if (type == 'E')
        d.sequence = kAfterE;
    return kept < rest ? code(Msg::RecordCutToSize) : 0;
}

}  // namespace plain
