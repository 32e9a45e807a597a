// The record reader: the read side of the open (with the archive
// detection) and the cutting of a plain file into records.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/plain_internal.h"
#include "files/record_formats.h"
#include "files/transfer/transfer_formats.h"
#include "messages/log.h"
#include "support/heap.h"

using namespace plain;

namespace {

constexpr std::int32_t kMinBuffer = 4096;
constexpr std::int32_t kUndefinedPiece = 512;
constexpr std::uint32_t kDetectBytes = 18;
constexpr std::size_t kDropPiece = 512;
constexpr std::int32_t kMinArchiveRecord = 7;
constexpr std::uint8_t kCheckWordFlag = 0x80;
constexpr std::uint8_t kEndOfFileByte = 0x1A;
// Bytes looked at while searching for the next record (lost binary record
// structure, or line ends and blanks between character-form records). The
// longest binary record is 65537 bytes, so a search that finds nothing in
// twice that is not in an archive any more: this keeps a file of endless
// bytes (a device, a pipe) from being read without end.
constexpr std::int64_t kSearchLimit = 2 * 65540;

// ------------------------------------------------------------ byte source
// The read buffer holds recbuf[readPos, readEnd); ensure() moves the rest
// to the front and refills behind it, so up to bufsize bytes can be looked
// at without consuming them.

std::int32_t ensure(PlainFile& f, std::int32_t want)
{
    std::int32_t have = f.readEnd - f.readPos;
    if (have >= want)
        return 0;
    if (f.readPos > 0) {
        std::memmove(f.recbuf, f.recbuf + f.readPos, static_cast<std::size_t>(have));
        f.readPos = 0;
        f.readEnd = have;
    }
    std::uint32_t got = 0;
    if (std::int32_t rc = basic_io_read(f.file, f.recbuf + f.readEnd, static_cast<std::uint32_t>(f.bufsize - f.readEnd), &got);
        rc != 0)
        return rc;
    f.readEnd += static_cast<std::int32_t>(got);
    return 0;
}

std::int32_t available(const PlainFile& f) { return f.readEnd - f.readPos; }

// Reads size bytes of a record: as many as fit go to out (from offset
// `at`), the rest is read and dropped. delivered counts the bytes stored,
// read all bytes taken from the file.
struct Taken {
    std::int32_t rc;
    std::size_t delivered;
    std::size_t read;
};
// Passes a record through the buffer piece by piece, so a record may be longer than bufsize. Once
// out is full the rest is still consumed, which leaves the next read at the start of the next
// record. With a 100-byte record and a 60-byte buffer, delivered ends at 60 and read at 100.
Taken take(PlainFile& f, std::size_t size, std::span<std::uint8_t> out, std::size_t at)
{
    Taken t{0, 0, 0};
    std::size_t room = at < out.size() ? out.size() - at : 0;
    while (t.read < size) {
        t.rc = ensure(f, 1);
        // The end of the file shows as rc 0 with nothing available. The caller recognises it by
        // read being smaller than size.
        if (t.rc != 0 || available(f) == 0)
            return t;
        std::size_t piece = std::min(size - t.read, static_cast<std::size_t>(available(f)));
        if (t.delivered < room) {
            piece = std::min(piece, room - t.delivered);
            std::memcpy(out.data() + at + t.delivered, f.recbuf + f.readPos, piece);
            t.delivered += piece;
        } else {
            piece = std::min(piece, kDropPiece);
        }
        f.readPos += static_cast<std::int32_t>(piece);
        t.read += piece;
    }
    return t;
}

// Result of a record whose body was wanted with `size` bytes.
std::int32_t body_result(const Taken& t, std::size_t size)
{
    if (t.rc != 0)
        return t.rc;
    return (t.read < size || t.delivered < size) ? code(Msg::RecordCutToSize) : 0;
}

std::uint32_t be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }

// --------------------------------------------------- length-prefixed forms

struct Prefix {
    std::int32_t size;  // bytes of the prefix
    bool delivered;     // the prefix is part of the record
};

// Data bytes behind a prefix, or -1 when the prefix cannot be a length.
std::int64_t data_length(std::int32_t format, const std::uint8_t* p)
{
    // The formats differ in whether the stored number counts the prefix itself. The bytes 00 52
    // hold 82, which means 80 data bytes for kVariable but 82 for kVar2bData; kVarIntel stores the
    // low byte first. A stored 0 gives -2 or -4 in the forms that count the prefix, so the caller
    // tests for any negative value.
    switch (format) {
    case recfmt::kVariable:
    case recfmt::kVar2bIn:
        return static_cast<std::int64_t>(be16(p)) - 2;
    case recfmt::kVar2bData:
        return be16(p);
    case recfmt::kVarIntel:
        return static_cast<std::int64_t>(p[1] << 8 | p[0]) - 2;
    case recfmt::kVar4b:
    case recfmt::kVar4bIn:
        return static_cast<std::int64_t>(be16(p)) - 4;
    default: {  // var_ascii, var_ebcdic: the low four bits of four digits
        std::int64_t value = 0;
        // Masking with 0x0F gives the same digit for ASCII 0x30 to 0x39 and EBCDIC 0xF0 to 0xF9.
        // The digits 0084 give 84, less 4 for the prefix, so 80 data bytes.
        for (int i = 0; i < 4; ++i)
            value = value * 10 + (p[i] & 0x0F);
        return value - 4;
    }
    }
}

Prefix prefix_of(std::int32_t format)
{
    switch (format) {
    case recfmt::kVariable: case recfmt::kVar2bData: case recfmt::kVarIntel:
        return {2, false};
    case recfmt::kVar2bIn:
        return {2, true};
    case recfmt::kVar4bIn:
        return {4, true};
    default:
        return {4, false};
    }
}

std::int32_t read_prefixed(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> out)
{
    const Prefix prefix = prefix_of(f.format);
    if (std::int32_t rc = ensure(f, prefix.size); rc != 0)
        return rc;
    if (available(f) == 0)
        return code(Flow::EndOfData);
    if (available(f) < prefix.size) {  // the file ends inside the prefix
        f.readPos = f.readEnd;
        return code(Msg::RecordCutToSize);
    }
    const std::uint8_t* p = f.recbuf + f.readPos;
    std::int64_t size = data_length(f.format, p);
    if (size < 0) {  // a length shorter than its own prefix: no record can follow
        f.readPos += prefix.size;
        return code(Msg::TransferLayout);
    }
    std::size_t at = 0;
    if (prefix.delivered) {
        at = std::min(static_cast<std::size_t>(prefix.size), out.size());
        if (at > 0)  // an empty buffer may have no address
            std::memcpy(out.data(), p, at);
    }
    f.readPos += prefix.size;
    Taken t = take(f, static_cast<std::size_t>(size), out, at);
    length = static_cast<std::int32_t>(at + t.delivered);
    if (t.rc != 0)
        return t.rc;
    if (prefix.delivered && at < static_cast<std::size_t>(prefix.size))
        return code(Msg::RecordCutToSize);
    return body_result(t, static_cast<std::size_t>(size));
}

// ------------------------------------------------------------ fixed pieces

std::int32_t read_fixed(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> out, bool shortIsFine)
{
    const std::size_t size = static_cast<std::size_t>(f.recsize);
    Taken t = take(f, size, out, 0);
    length = static_cast<std::int32_t>(t.delivered);
    if (t.rc != 0)
        return t.rc;
    if (t.read == 0)
        return code(Flow::EndOfData);
    if (shortIsFine && t.read < size)
        return t.delivered < t.read ? code(Msg::RecordCutToSize) : 0;
    return body_result(t, size);
}

// -------------------------------------------------------------- text lines

std::int32_t read_line(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> out)
{
    const std::uint8_t d0 = f.delimiter[0];
    const std::uint8_t d1 = f.delimiter[1];
    const bool twoBytes = f.delimClass == 2;
    std::size_t n = 0;
    std::int32_t result = 0;
    for (;;) {
        if (std::int32_t rc = ensure(f, twoBytes ? 2 : 1); rc != 0) {
            length = static_cast<std::int32_t>(n);
            return rc;
        }
        if (available(f) == 0) {
            if (n == 0) {
                length = 0;
                return code(Flow::EndOfData);
            }
            msg_report(kMsgWarn, Msg::LastLineWithoutEnd);
            break;
        }
        const std::uint8_t b = f.recbuf[f.readPos];
        if (b == d0 && !twoBytes) {
            f.readPos += 1;
            break;
        }
        if (b == d0 && available(f) >= 2 && f.recbuf[f.readPos + 1] == d1) {
            f.readPos += 2;
            break;
        }
        if (n == out.size()) {  // the rest of the line comes with the next read
            result = code(Msg::LineTooLong);
            break;
        }
        out[n++] = b;
        f.readPos += 1;
    }
    if (n < out.size())
        out[n] = 0;
    length = static_cast<std::int32_t>(n);
    return result;
}

// -------------------------------------------------- binary archive records

bool is_padding_tail(const std::uint8_t* p, std::int32_t n)
{
    if (n == 1)
        return p[0] == 0x00 || p[0] == 0x1A || p[0] == 0x20 || p[0] == 0x40 || p[0] == 0xFF;
    return std::all_of(p, p + n, [p](std::uint8_t b) { return b == p[0]; });
}

bool all_equal(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; });
}

// Lost record structure: looks byte by byte for a record check flag 0x80
// whose two preceding bytes give a usable record length; the record starts
// at those two bytes. Returns the record length, or 0 at the end of data
// and when nothing is found within kSearchLimit bytes (rc Msg::TransferLayout).
std::int32_t resynchronise(PlainFile& f, std::int32_t& rc)
{
    for (std::int64_t looked = 0;; ++looked) {
        if (looked == kSearchLimit) {
            rc = code(Msg::TransferLayout);
            return 0;
        }
        f.readPos += 1;
        rc = ensure(f, 3);
        if (rc != 0 || available(f) < 3)
            return 0;
        const std::uint8_t* p = f.recbuf + f.readPos;
        if (p[2] == kCheckWordFlag) {
            std::int32_t size = static_cast<std::int32_t>(be16(p)) + 2;
            if (size >= kMinArchiveRecord)
                return size;
        }
    }
}

std::int32_t read_archive_binary(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> out)
{
    length = 0;
    if (std::int32_t rc = ensure(f, 4); rc != 0)
        return rc;
    const std::int32_t have = std::min(available(f), 4);
    if (have == 0)
        return code(Flow::EndOfData);
    const std::uint8_t* p = f.recbuf + f.readPos;
    if (have < 4) {
        if (is_padding_tail(p, have)) {
            f.readPos = f.readEnd;
            return code(Flow::EndOfData);
        }
        Taken t = take(f, static_cast<std::size_t>(have), out, 0);
        length = static_cast<std::int32_t>(t.delivered);
        return t.rc != 0 ? t.rc : code(Msg::RecordCutToSize);
    }
    std::uint32_t first = be16(p);
    std::int32_t size;
    if (first == be16(p + 2) + 4) {  // a 4-byte record descriptor in front
        f.readPos += 2;
        size = static_cast<std::int32_t>(first) - 2;
    } else {
        size = static_cast<std::int32_t>(first) + 2;
    }
    if (size < kMinArchiveRecord) {
        std::int32_t rc = 0;
        size = resynchronise(f, rc);
        if (rc != 0)
            return rc;
        if (size == 0) {
            f.readPos = f.readEnd;
            return code(Flow::EndOfData);
        }
    }
    Taken t = take(f, static_cast<std::size_t>(size), out, 0);
    length = static_cast<std::int32_t>(t.delivered);
    if (t.rc != 0)
        return t.rc;
    if (t.read < static_cast<std::size_t>(size) && t.delivered == t.read &&
        all_equal(out.first(t.delivered))) {
        length = 0;  // a cut-off tail of equal bytes is padding
        return code(Flow::EndOfData);
    }
    return body_result(t, static_cast<std::size_t>(size));
}

// ------------------------------------------- character-form archive records

std::int32_t read_archive_chars(PlainFile& f, std::int32_t& length, std::span<std::uint8_t> out)
{
    length = 0;
    for (std::int64_t skipped = 0;; ++skipped) {  // line ends and blanks before the record
        if (skipped == kSearchLimit)
            return code(Msg::TransferLayout);
        if (std::int32_t rc = ensure(f, 1); rc != 0)
            return rc;
        if (available(f) == 0)
            return code(Flow::EndOfData);
        const std::uint8_t b = f.recbuf[f.readPos];
        if (b == kEndOfFileByte)
            return code(Flow::EndOfData);
        if (b >= f.letterA)
            break;
        f.readPos += 1;
    }
    if (std::int32_t rc = ensure(f, 3); rc != 0)
        return rc;
    if (available(f) < 3) {
        Taken t = take(f, static_cast<std::size_t>(available(f)), out, 0);
        length = static_cast<std::int32_t>(t.delivered);
        return code(Msg::RecordCutToSize);
    }
    const std::uint8_t* p = f.recbuf + f.readPos;
    const int d0 = f.letterDigit[p[0]], d1 = f.letterDigit[p[1]], d2 = f.letterDigit[p[2]];
    if (d0 < 0 || d1 < 0 || d2 < 0) {  // not a record length: the layout is broken
        f.readPos += 3;
        return code(Msg::TransferLayout);
    }
    const std::size_t size = 3 + static_cast<std::size_t>(d0 * 256 + d1 * 16 + d2 + 1);
    Taken t = take(f, size, out, 0);
    length = static_cast<std::int32_t>(t.delivered);
    return body_result(t, size);
}

// ---------------------------------------------------------------- the open

// Letters A to P of the archive's code stand for 0 to 15.
void set_letter_digits(PlainFile& f, bool ebcdic)
{
    // Setting each byte to 0xFF makes each entry -1, the mark for a code that is not one of the
    // letters.
    std::memset(f.letterDigit, -1, sizeof f.letterDigit);
    f.letterA = ebcdic ? 0xC1 : 0x41;
    for (int v = 0; v < 16; ++v) {
        int code = ebcdic ? (v < 9 ? 0xC1 + v : 0xD1 + v - 9) : 0x41 + v;
        f.letterDigit[code] = static_cast<std::int8_t>(v);
    }
}

// Chooses the storage form of an archive file from its first 18 bytes,
// which stay unread. Writes back the reported format and record size.
std::int32_t detect_archive(PlainFile& f, PlainAttributes& attrs, std::int32_t& recsize)
{
    const char* piece = nullptr;
    std::uint32_t got = 0;
    if (std::int32_t rc = basic_io_get(f.file, &piece, kDetectBytes, &got); rc != 0)
        return rc;
    std::uint8_t s[kDetectBytes];
    if (got > 0)
        std::memcpy(s, piece, got);
    basic_io_unget(f.file);
    if (got == 0)
        return code(Msg::NotArchive);
    if (got < kDetectBytes)
        return code(Msg::NotArchive);
    std::int32_t reported;
    if (s[3] == 0x04) {
        f.format = recfmt::kArchiveFixed;
        reported = recfmt::kFix;
        recsize = static_cast<std::int32_t>(be16(s)) + 2;
    } else if (s[5] == 0x04) {
        f.format = recfmt::kArchiveLength;
        reported = recfmt::kVariable;
        recsize = static_cast<std::int32_t>(be16(s));
    } else if (s[3] == 0x66 || s[3] == 0x62 || s[3] == 0x86 || s[3] == 0x82) {
        f.format = recfmt::kArchiveChar;
        reported = recfmt::kText;
        set_letter_digits(f, s[3] == 0x86 || s[3] == 0x82);
        int value = 0;
        for (int i = 0; i < 3; ++i)
            value = value * 16 + std::max<int>(f.letterDigit[s[i]], 0);
        recsize = value + 4;
    } else {
        f.format = recfmt::kArchiveFixed;
        reported = recfmt::kFix;
        recsize = 32760;
    }
    attrs.recFormat = reported;
    attrs.recSize = recsize;
    return 0;
}

// The top byte is the number of delimiter bytes and the low bytes are the delimiter, first byte
// lowest. 0x02000A0D stands for 0x0D followed by 0x0A. Any other count selects kDelimCrLf.
std::uint32_t read_delimiter(std::uint32_t argument)
{
    std::uint32_t delimClass = argument >> 24;
    if (delimClass == 1)
        return 0x01000000u | (argument & 0xFFu);
    if (delimClass == 2)
        return 0x02000000u | (argument & 0xFFFFu);
    return kDelimCrLf;
}

}  // namespace

namespace plain {

std::int32_t open_for_reading(PlainFile& f, PlainAttributes& attrs)
{
    if (attrs.organization > 0)
        return code(Msg::BadOrganization);
    if (f.std) {
        std::int32_t rc = 0;
        f.file = basic_io_create_std(basic_io::kKindRead, rc);
        if (!f.file)
            return rc;
        if (!f.file->IsOpen())
            return zc::system_error(EBADF);
    } else {
        std::int32_t rc = 0;
        f.file = basic_io_create(basic_io::kKindRead, rc);
        if (!f.file)
            return rc;
        if (rc = basic_io_open(f.file, f.name); rc != 0)
            return rc;
    }
    f.format = recfmt::normalise_read_format(attrs.recFormat);
    std::int32_t recsize = recfmt::normalise_size(attrs.recSize);
    std::int32_t blocksize = recfmt::normalise_size(attrs.blockSize);
    if (f.format == recfmt::kArchiveDetect) {
        if (std::int32_t rc = detect_archive(f, attrs, recsize); rc != 0)
            return rc;
    } else {
        if (f.format == recfmt::kUndefined && recsize == 0)
            recsize = kUndefinedPiece;
        if (f.format == recfmt::kFix && recsize == 0)
            return code(Msg::NoRecordSize);
        if (f.format == recfmt::kText) {
            f.format = recfmt::kTextHeld;
            std::uint32_t delimiter = read_delimiter(static_cast<std::uint32_t>(attrs.delimiter));
            f.delimClass = static_cast<std::int32_t>(delimiter >> 24);
            f.delimiter[0] = static_cast<std::uint8_t>(delimiter);
            f.delimiter[1] = static_cast<std::uint8_t>(delimiter >> 8);
            attrs.delimiter = static_cast<std::int32_t>(delimiter);
        }
        attrs.recFormat = f.format == recfmt::kTextHeld ? recfmt::kText : f.format;
        attrs.recSize = recsize;
    }
    attrs.organization = 0;
    f.recsize = recsize;
    f.blocksize = blocksize;
    if (is_transfer_read_format(f.format))
        if (std::int32_t rc = prepare_transfer_read(f, attrs); rc != 0)
            return rc;
    f.bufsize = std::max({recsize, blocksize, kMinBuffer});
    f.recbuf = static_cast<std::uint8_t*>(heap_alloc(static_cast<std::size_t>(f.bufsize)));
    if (!f.recbuf)
        return zc::kNoMemory;
    return 0;
}

}  // namespace plain

std::int32_t read_record(PlainFile* file, std::int32_t& length, std::span<std::uint8_t> buffer)
{
    length = 0;
    if (!valid_handle(file) || file->direction != 0)
        return zc::kBadHandle;
    PlainFile& f = *file;
    switch (f.format) {
    case recfmt::kVariable: case recfmt::kVar2bData: case recfmt::kVarIntel: case recfmt::kVar4b:
    case recfmt::kVarAscii: case recfmt::kVarEbcdic: case recfmt::kVar2bIn: case recfmt::kVar4bIn:
        return read_prefixed(f, length, buffer);
    case recfmt::kFix:
        return read_fixed(f, length, buffer, false);
    case recfmt::kUndefined:
        return read_fixed(f, length, buffer, true);
    case recfmt::kTextHeld:
        return read_line(f, length, buffer);
    case recfmt::kArchiveFixed:
    case recfmt::kArchiveLength:
        return read_archive_binary(f, length, buffer);
    case recfmt::kArchiveChar:
        return read_archive_chars(f, length, buffer);
    case recfmt::kEaf:
        return eaf_read(f, length, buffer);
    case recfmt::kAsn1:
    case recfmt::kAsn1Blk:
    case recfmt::kAsn1Stream:
        return asn1_read(f, length, buffer);
    default:
        if (recfmt::is_dtaus(f.format))
            return dtaus_read(f, length, buffer);
        return code(Msg::BadRecordFormat);
    }
}

std::int32_t plain_record_form(const PlainFile* file)
{
    if (!valid_handle(file) || file->direction != 0)
        return zc::kBadHandle;
    if (recfmt::is_dtaus(file->format))
        return plain::dtaus_direction(file->format).tapeOut ? recfmt::kDtausTape : recfmt::kDtausDisk;
    return file->format == recfmt::kTextHeld ? recfmt::kText : file->format;
}
