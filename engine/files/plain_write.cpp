// The record writer: one record in, the bytes of its record format out.
#include <algorithm>
#include <cstring>

#include "files/plain_internal.h"
#include "files/record_formats.h"
#include "files/transfer/transfer_formats.h"
#include "messages/log.h"
#include "support/heap.h"

using namespace plain;

namespace {

using Bytes = std::span<const std::uint8_t>;

std::int32_t put(PlainFile& file, const void* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::int32_t rc = basic_io_write(file.file, data, static_cast<std::uint32_t>(size), nullptr);
    report_system_error(rc);
    return rc;
}

// The second part is not tried after the first fails. A failure in the second leaves the first
// already written, such as a prefix without its data.
std::int32_t put_then(PlainFile& file, Bytes first, Bytes second)
{
    std::int32_t rc = put(file, first.data(), first.size());
    return rc != 0 ? rc : put(file, second.data(), second.size());
}

std::int32_t put_delimiter(PlainFile& file)
{
    // delimClass is also the number of delimiter bytes, 1 or 2; a class of 0 writes nothing.
    return put(file, file.delimiter, static_cast<std::size_t>(file.delimClass));
}

// Length prefixes count at most what their field can hold; a longer record
// is cut to fit (Msg::RecordCutToSize) rather than written with a wrong length.
struct Fitted {
    Bytes record;
    std::int32_t result;
};
Fitted fit(Bytes record, std::size_t maxLength)
{
    if (record.size() <= maxLength)
        return {record, 0};
    return {record.first(maxLength), code(Msg::RecordCutToSize)};
}

std::int32_t with_cut(std::int32_t writeResult, std::int32_t fitResult)
{
    // A write error hides the cut or padding result. Without one, kCut or kPadded tells the caller
    // that the record was written, but changed.
    return writeResult != 0 ? writeResult : fitResult;
}

// extra is 2 when the stored length counts the prefix and 0 when it does not. An 80-byte record
// gets 00 52 with extra 2, 52 00 in the low-byte-first form, and 00 50 with extra 0. With extra 2
// at most 65533 data bytes fit, since the sum must stay within 0xFFFF.
std::int32_t write_prefixed2(PlainFile& file, Bytes record, std::size_t extra, bool bigEndian)
{
    Fitted f = fit(record, 0xFFFF - extra);
    std::size_t value = f.record.size() + extra;
    std::uint8_t prefix[2];
    prefix[bigEndian ? 0 : 1] = static_cast<std::uint8_t>(value >> 8);
    prefix[bigEndian ? 1 : 0] = static_cast<std::uint8_t>(value);
    return with_cut(put_then(file, prefix, f.record), f.result);
}

std::int32_t write_var4b(PlainFile& file, Bytes record)
{
    // The length counts all four prefix bytes, which leaves room for 65531 data bytes.
    Fitted f = fit(record, 0xFFFF - 4);
    std::size_t value = f.record.size() + 4;
    std::uint8_t prefix[4] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value),
                              file.pad, file.pad};
    return with_cut(put_then(file, prefix, f.record), f.result);
}

std::int32_t write_var_digits(PlainFile& file, Bytes record)
{
    // Four decimal digits hold at most 9999, prefix included.
    Fitted f = fit(record, 9999 - 4);
    std::size_t value = f.record.size() + 4;
    std::uint8_t prefix[4];
    // Digits are filled from the last to the first. An 80-byte record gives 84 and so the digits
    // 0, 0, 8, 4, each added to digitbase to get its character code.
    for (int i = 3; i >= 0; --i, value /= 10)
        prefix[i] = static_cast<std::uint8_t>(file.digitbase + value % 10);
    return with_cut(put_then(file, prefix, f.record), f.result);
}

std::int32_t write_fix(PlainFile& file, Bytes record)
{
    const std::size_t size = static_cast<std::size_t>(file.recsize);
    if (record.size() >= size)
        return with_cut(put(file, record.data(), size), record.size() > size ? code(Msg::RecordCutToSize) : 0);
    if (!file.padrec) {
        file.padrec = static_cast<std::uint8_t*>(heap_alloc(size));
        if (!file.padrec)
            return zc::kNoMemory;
        std::memset(file.padrec, file.pad, size);
    }
    return with_cut(put_then(file, record, Bytes(file.padrec, size - record.size())), code(Msg::RecordPadded));
}

// A line and its delimiter go out as one piece where the line is short:
// one pass through the output layer instead of two, which for short lines
// costs more than the copy.
constexpr std::size_t kJoinedLineLimit = 512;

std::int32_t write_text(PlainFile& file, Bytes record)
{
    const auto delimiter = static_cast<std::size_t>(file.delimClass);
    if (record.size() + delimiter <= kJoinedLineLimit) {
        std::uint8_t line[kJoinedLineLimit];
        if (!record.empty())
            std::memcpy(line, record.data(), record.size());
        std::memcpy(line + record.size(), file.delimiter, delimiter);
        return put(file, line, record.size() + delimiter);
    }
    std::int32_t rc = put(file, record.data(), record.size());
    return rc != 0 ? rc : put_delimiter(file);
}

std::int32_t write_dtext(PlainFile& file, Bytes record)
{
    // The delimiter goes in front of each record but the first, so none follows the last one. The
    // flag is set only after the delimiter is out.
    if (file.first) {
        if (std::int32_t rc = put_delimiter(file); rc != 0)
            return rc;
    }
    file.first = 1;
    return put(file, record.data(), record.size());
}

// Writes a full block whatever its fill. blockpos and blockfree always add up to blocksize and
// must be changed together; both are reset even when the write fails.
std::int32_t flush_block(PlainFile& file)
{
    std::memset(file.recbuf + file.blockpos, file.pad, static_cast<std::size_t>(file.blockfree));
    std::int32_t rc = put(file, file.recbuf, static_cast<std::size_t>(file.blocksize));
    file.blockpos = 0;
    file.blockfree = file.blocksize;
    return rc;
}

// Records packed into blocks of the block size, each block's rest padded;
// a record longer than a block is cut to the block size.
std::int32_t write_asn1_blk(PlainFile& file, Bytes record)
{
    Fitted f = fit(record, static_cast<std::size_t>(file.blocksize));
    // Records are not split between blocks. With blocks of 100, records of 60 and 30 leave 10
    // free; a 20-byte record then sends the block out with 10 pad bytes and starts the next. A
    // record only copied into recbuf is not yet in the file.
    if (f.record.size() > static_cast<std::size_t>(file.blockfree)) {
        if (std::int32_t rc = flush_block(file); rc != 0)
            return rc;
    }
    // An empty record may have no address, which memcpy does not allow even for zero bytes.
    if (!f.record.empty())
        std::memcpy(file.recbuf + file.blockpos, f.record.data(), f.record.size());
    file.blockpos += static_cast<std::int32_t>(f.record.size());
    file.blockfree -= static_cast<std::int32_t>(f.record.size());
    return f.result;
}

// Transfer formats: the record converted to the output layout and code.
std::int32_t write_dtaus(PlainFile& file, Bytes record)
{
    Bytes out;
    // A failed conversion returns before any byte of the record is written.
    if (std::int32_t rc = dtaus_convert_for_write(file, record, out); rc != 0)
        return rc;
    return put(file, out.data(), out.size());
}

}  // namespace

std::int32_t write_record(PlainFile* file, std::span<const std::uint8_t> record)
{
    if (!valid_handle(file) || file->direction != 1)
        return zc::kBadHandle;
    PlainFile& f = *file;
    switch (f.format) {
    case recfmt::kVariable:
        return write_prefixed2(f, record, 2, true);
    case recfmt::kVar2bData:
        return write_prefixed2(f, record, 0, true);
    case recfmt::kVarIntel:
        return write_prefixed2(f, record, 2, false);
    case recfmt::kVar4b:
        return write_var4b(f, record);
    case recfmt::kVarAscii:
    case recfmt::kVarEbcdic:
        return write_var_digits(f, record);
    case recfmt::kFix:
        return write_fix(f, record);
    case recfmt::kUndefined:
    case recfmt::kEaf:
    case recfmt::kVar2bIn:
    case recfmt::kVar4bIn:
        return put(f, record.data(), record.size());
    case recfmt::kTextHeld:
    case recfmt::kAsn1Stream:
        return write_text(f, record);
    case recfmt::kDtext:
        return write_dtext(f, record);
    case recfmt::kAsn1Blk:
        return write_asn1_blk(f, record);
    default:
        if (recfmt::is_dtaus(f.format))
            return write_dtaus(f, record);
        return code(Msg::BadRecordFormat);
    }
}
