// Opening and closing plain files; the write side of the open.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "files/code_tables.h"
#include "files/plain_internal.h"
#include "files/record_formats.h"
#include "files/transfer/transfer_formats.h"
#include "messages/log.h"
#include "support/heap.h"

using namespace plain;

namespace {

// Opens plain files for reading or writing and closes or abandons them. open_plain_file fills a
// zero-filled handle and passes it to open_for_writing or open_for_reading; a PlainFilePtr owns it
// until the open succeeds, so an early return frees it. The write side settles format, sizes,
// delimiter and padding before it creates the output, then allocates the record buffer.
// close_plain_file and discard_plain_file put a valid handle back into a PlainFilePtr, so the
// pointer is dead after either call, even when the close reports an error.
constexpr std::int32_t kMinBuffer = 4096;
constexpr std::uint8_t kAsciiLetters[3] = {0x41, 0x43, 0x45};
constexpr std::uint8_t kEbcdicLetters[3] = {0xC1, 0xC3, 0xC5};

// Releases everything a handle owns; the file object is deleted without
// closing it first when the open failed half-way.
void free_plain_file(PlainFile* file)
{
    if (!file)
        return;
    if (file->file)
        basic_io_delete(file->file);
    heap_free(file->recbuf);
    heap_free(file->padrec);
    heap_free(file->name);
    file->self = nullptr;
    heap_free(file);
}

// Frees the handle on each return path of open, close and discard; only the release() of a
// successful open lets it live on.
struct PlainFileDeleter {
    void operator()(PlainFile* file) const { free_plain_file(file); }
};
using PlainFilePtr = std::unique_ptr<PlainFile, PlainFileDeleter>;

// With is_read_mode this covers modes 0 to 3 and 9; a mode neither accepts, such as 4, is refused
// by open_plain_file.
bool is_write_mode(int mode)
{
    return mode == kModeWrite || mode == kModeWriteUpdate || mode == kModeAppend;
}

bool is_read_mode(int mode) { return mode == kModeRead || mode == kModeReadUpdate; }

// For these formats the write open stores a delimiter and reports it in attrs; for the others
// attrs.delimiter stays as the caller passed it.
bool uses_delimiter(std::int32_t format)
{
    return format == recfmt::kText || format == recfmt::kDtext || format == recfmt::kAsn1Stream;
}

int hex_value(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds A to F onto a to f. The digit test must come first: folded earlier,
    // 0x10 would become 0x30 and pass as the digit 0.
    c = static_cast<std::uint8_t>(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Hexadecimal digits from attribute byte 1 on: four give two delimiter
// bytes, two give one; anything else no delimiter (0).
std::uint32_t delimiter_from_hex(std::span<const std::uint8_t> record)
{
    int digits[4];
    std::size_t count = 0;
    // Byte 0 is skipped. The scan ends at the first byte that is not a hex digit or after four
    // digits.
    for (std::size_t i = 1; i < record.size() && count < 4; ++i) {
        int v = hex_value(record[i]);
        if (v < 0)
            break;
        digits[count++] = v;
    }
    // The first pair goes to the low byte: the digits 0D0A give 0x02000A0D, the same value as
    // kDelimCrLf.
    if (count == 4)
        return 0x02000000u | static_cast<std::uint32_t>((digits[2] * 16 + digits[3]) << 8) |
               static_cast<std::uint32_t>(digits[0] * 16 + digits[1]);
    // The digits 0A give 0x0100000A. One or three digits fall through to 0, which
    // effective_delimiter turns into the default.
    if (count == 2)
        return 0x01000000u | static_cast<std::uint32_t>(digits[0] * 16 + digits[1]);
    return 0;
}

// The delimiter in class form: from the member's attributes when it has
// them, else the argument; carriage return and line feed when none results.
std::uint32_t effective_delimiter(std::uint32_t argument, std::int32_t attrKind,
                                  std::span<const std::uint8_t> record)
{
    std::uint32_t delimiter = 0;
    // Once the member has attributes the argument is not consulted, even if they yield no
    // delimiter; the default applies then.
    if (attrKind > 0) {
        // A zero in byte 2 means a one-byte delimiter: bytes 1 and 2 of 0x0A, 0x00 give
        // 0x0100000A, while 0x0D, 0x0A give 0x02000A0D.
        if ((attrKind == 3 || attrKind == 4) && record.size() >= 3)
            delimiter = record[2] == 0 ? 0x01000000u | record[1]
                                       : 0x02000000u | static_cast<std::uint32_t>(record[2] << 8) | record[1];
        else if (attrKind == 5)
            delimiter = delimiter_from_hex(record);
    } else {
        // The top byte is the class; a class other than 1 or 2 counts as no delimiter, and bits
        // beyond the class's bytes are masked off.
        std::uint32_t delimClass = argument >> 24;
        if (delimClass == 1)
            delimiter = 0x01000000u | (argument & 0xFFu);
        else if (delimClass == 2)
            delimiter = 0x02000000u | (argument & 0xFFFFu);
    }
    // Zero can stand for "none" because a real delimiter has its class in the top byte: even the
    // single byte 0x00 is 0x01000000.
    return delimiter ? delimiter : kDelimCrLf;
}

void set_delimiter(PlainFile& file, std::uint32_t delimiter)
{
    file.delimClass = static_cast<std::int32_t>(delimiter >> 24);
    file.delimiter[0] = static_cast<std::uint8_t>(delimiter);
    file.delimiter[1] = static_cast<std::uint8_t>(delimiter >> 8);
}

// Failures of the placement that the caller reports in its own words.
bool is_refusal(std::int32_t rc, const output_target::Placement& placement)
{
    // ELOOP and EXDEV are refusals only for a path with a base directory; for the user's own path
    // create_output logs them like other errors.
    return (placement.baseLength > 0 && (rc == zc::system_error(ELOOP) || rc == zc::system_error(EXDEV))) ||
           (placement.noReplace && rc == zc::system_error(EEXIST));
}

// Names of the standard output that are written through its handle, so that
// its position and append mode are kept.
bool names_standard_output(const char* name)
{
    for (const char* std : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        if (std::strcmp(name, std) == 0)
            return true;
    return false;
}

std::int32_t create_output(PlainFile& file, int mode, const output_target::Placement& placement)
{
    std::int32_t rc = 0;
    // The placement and the mode play no part for the standard output.
    if (file.std) {
        file.file = basic_io_create_std(basic_io::kKindWrite, rc);
        if (!file.file)
            return rc;
        if (!file.file->IsOpen())
            return zc::system_error(EBADF);
        return 0;
    }
    file.file = basic_io_create(basic_io::kKindWrite, rc);
    if (!file.file)
        return rc;
    struct stat st {};
    // stat follows links, so a dangling link counts as not existing and selects kCreateNew.
    bool exists = ::stat(file.name, &st) == 0;
    std::uint32_t flags = exists ? (mode == kModeAppend ? basic_io::kCreateAppend : basic_io::kCreateExists)
                                 : basic_io::kCreateNew;
    // The mode alone decides about appending; the append flag in the caller's placement is
    // overwritten.
    output_target::Placement p = placement;
    p.append = mode == kModeAppend;
    if (rc = basic_io_create_output(file.file, file.name, flags, p); rc != 0) {
        if (!is_refusal(rc, p)) {
            report_system_error(rc);
            log_text("*ERROR* %s\n", file.name);
        }
        return rc;
    }
    return 0;
}

std::int32_t open_for_writing(PlainFile& file, int mode, std::uint8_t padChar, std::uint8_t padCharGiven,
                              PlainAttributes& attrs, std::int32_t attrKind,
                              std::span<const std::uint8_t> attrRecord, const output_target::Placement& placement)
{
    std::int32_t format = recfmt::normalise_write_format(attrs.recFormat);
    std::int32_t recsize = recfmt::normalise_size(attrs.recSize);
    std::int32_t blocksize = format == recfmt::kAsn1Blk ? recfmt::normalise_size(attrs.blockSize) : 0;
    // Missing sizes are refused before create_output, so a bad attribute cannot touch an existing
    // file.
    if (format == recfmt::kFix && recsize == 0)
        return code(Msg::NoRecordSize);
    if (format == recfmt::kAsn1Blk && blocksize == 0)
        return code(Msg::NoRecordSize);

    file.pad = padCharGiven ? padChar : 0x00;
    if (uses_delimiter(format)) {
        std::uint32_t delimiter =
            effective_delimiter(static_cast<std::uint32_t>(attrs.delimiter), attrKind, attrRecord);
        set_delimiter(file, delimiter);
        // Written back before the output is created, so it has changed even when the creation
        // fails; the other attributes are set only after success.
        attrs.delimiter = static_cast<std::int32_t>(delimiter);
    }
    // Byte 1 of the attributes supplies the padding for asn1_blk, but a pad character the caller
    // gave wins.
    if (format == recfmt::kAsn1Blk && (attrKind == 3 || attrKind == 4) && !padCharGiven &&
        attrRecord.size() >= 2)
        file.pad = attrRecord[1];

    if (std::int32_t rc = create_output(file, mode, placement); rc != 0)
        return rc;

    attrs.organization = 0;
    attrs.recFormat = format;
    attrs.recSize = recsize;
    attrs.blockSize = blocksize;

    // The handle holds text under its own format number, while attrs reports kText to the caller.
    file.format = format == recfmt::kText ? recfmt::kTextHeld : format;
    file.recsize = recsize;
    file.blocksize = blocksize;
    // The block starts empty: blockpos is 0 from the zero-filled handle, and blockfree must shrink
    // as blockpos grows, since close pads exactly blockfree bytes.
    file.blockfree = blocksize;
    if (format == recfmt::kVarAscii)
        file.digitbase = 0x30;
    else if (format == recfmt::kVarEbcdic)
        file.digitbase = 0xF0;
    // The buffer holds a whole record or block and is never below 4096 bytes: recsize 80 gives
    // 4096, recsize 10000 gives 10000.
    file.bufsize = std::max({recsize, blocksize, kMinBuffer});
    file.recbuf = static_cast<std::uint8_t*>(heap_alloc(static_cast<std::size_t>(file.bufsize)));
    if (!file.recbuf)
        return zc::kNoMemory;
    // Must follow the assignment of file.format, from which prepare_dtaus picks its table and
    // letters.
    if (format >= recfmt::kDtausFirst && format < recfmt::kAsn1)
        prepare_dtaus(file);
    return 0;
}

}  // namespace

namespace plain {

void report_system_error(std::int32_t result)
{
    // Other results log nothing; for a system error the low 24 bits are the number passed on.
    if (zc::is_system_error(static_cast<std::uint32_t>(result)))
        msg_system(result & 0x00FFFFFF);
}

void prepare_dtaus(PlainFile& file)
{
    DtausState& d = file.dtaus;
    const std::int32_t f = file.format;
    d.sequence = 0;
    std::memcpy(d.inLetters, kAsciiLetters, 3);
    std::memcpy(d.outLetters, kAsciiLetters, 3);
    d.digitZero = 0x30;
    d.blank = (f == 128 || f == 192) ? 0x00 : 0x20;  // dtaus_dt, dtaus_td
    // Identity is the starting point, so formats outside both case groups leave bytes unchanged
    // when translated through the table.
    for (int i = 0; i < 256; ++i)
        d.table[i] = static_cast<std::uint8_t>(i);
    switch (f) {
    case 88: case 104: case 160: case 200:  // _ae
        std::copy(codetab::kDtausAsciiToEbcdic.begin(), codetab::kDtausAsciiToEbcdic.end(), d.table);
        d.blank = 0x40;
        d.digitZero = 0xF0;
        std::memcpy(d.outLetters, kEbcdicLetters, 3);
        break;
    // Only the input side changes here; output letters, zero digit and blank keep the ASCII values
    // set above.
    case 80: case 112: case 120: case 136: case 144: case 168: case 176: case 184:  // _ea0, _ea1
        std::copy(codetab::kDtausEbcdicToAscii.begin(), codetab::kDtausEbcdicToAscii.end(), d.table);
        std::memcpy(d.inLetters, kEbcdicLetters, 3);
        // Must come after the copy, which would overwrite these four entries: format 80 maps 0x4A
        // to 0x5B, while format 120 keeps the built-in entry.
        if (f == 80 || f == 112 || f == 136 || f == 168) {  // _ea0: German letters to 7 bits
            d.table[0x4A] = 0x5B;
            d.table[0xE0] = 0x5C;
            d.table[0x5A] = 0x5D;
            d.table[0xA1] = 0x7E;
        }
        break;
    default:
        break;
    }
}

}  // namespace plain

PlainFile* open_plain_file(RunContext*, std::int32_t& result, int mode, std::uint8_t padChar,
                           std::uint8_t padCharGiven, const char*, const char* fileName,
                           PlainAttributes& attrs, std::int32_t device, std::int32_t attrKind,
                           std::span<const std::uint8_t> attrRecord, const output_target::Placement* placement)
{
    result = 0;
    bool writing = is_write_mode(mode);
    if (!writing && !is_read_mode(mode)) {
        result = code(Msg::BadOpenMode);
        return nullptr;
    }
    if (device == kDeviceUserIo) {  // user I/O is not provided by this engine
        result = zc::kOutOfOrder;
        return nullptr;
    }
    PlainFilePtr file(static_cast<PlainFile*>(heap_alloc(sizeof(PlainFile))));
    if (!file) {
        result = zc::kNoMemory;
        return nullptr;
    }
    file->self = file.get();
    file->direction = writing ? 1 : 0;
    file->std = !fileName || fileName[0] == '\0' || fileName[0] == ' ';
    file->name = heap_strdup(file->std ? (writing ? "STDOUT$" : "STDIN$") : fileName);
    // Runs after the name is copied, so messages show the name as given and not STDOUT$. Testing
    // std first also keeps a null fileName away from strcmp.
    if (writing && !file->std && names_standard_output(fileName))
        file->std = 1;
    if (!file->name) {
        result = zc::kNoMemory;
        return nullptr;
    }
    if (!writing)  // the asn1_blk reader knows the padding by it
        file->pad = padCharGiven ? padChar : 0x00;
    result = writing ? open_for_writing(*file, mode, padChar, padCharGiven, attrs, attrKind, attrRecord,
                                        placement ? *placement : output_target::Placement{})
                     : open_for_reading(*file, attrs);
    if (result != 0)
        return nullptr;
    // From here the caller owns the handle and must end it with close_plain_file or
    // discard_plain_file.
    return file.release();
}

std::int32_t close_plain_file(PlainFile* handle)
{
    if (!valid_handle(handle))
        return zc::kBadHandle;
    PlainFilePtr file(handle);
    std::int32_t result = 0;
    if (file->direction == 1 && recfmt::is_dtaus(file->format))
        result = plain::dtaus_close_check(*file);
    // Only a partly filled block is flushed. With blocksize 1024 and blockpos 1000, blockfree is
    // 24: the last 24 bytes are padded and all 1024 written.
    if (file->direction == 1 && file->format == recfmt::kAsn1Blk && file->blockpos > 0) {
        std::memset(file->recbuf + file->blockpos, file->pad, static_cast<std::size_t>(file->blockfree));
        std::int32_t rc = basic_io_write(file->file, file->recbuf, static_cast<std::uint32_t>(file->blocksize), nullptr);
        // An earlier fault keeps precedence over the write error.
        if (rc != 0 && result == 0) {
            result = rc;
            report_system_error(result);
        }
        file->blockpos = 0;
    }
    if (result != 0 && file->direction == 1) {
        basic_io_discard(file->file);  // an incomplete output is not put in place
        return result;
    }
    // The close runs before the PlainFilePtr frees the handle, and its error becomes the caller's
    // result.
    return basic_io_close(file->file);
}

std::int32_t discard_plain_file(PlainFile* handle)
{
    if (!valid_handle(handle))
        return zc::kBadHandle;
    PlainFilePtr file(handle);
    if (file->direction == 1)
        basic_io_discard(file->file);
    else
        basic_io_close(file->file);
    return 0;
}

bool plain_file_is_direct(const PlainFile* file)
{
    if (!valid_handle(file) || file->direction != 1)
        return false;
    // The cast relies on the direction test above: create_output makes the file object of an
    // output with kKindWrite.
    return file->std || static_cast<const TBasicIoWrite*>(file->file)->WritesDirectly();
}
