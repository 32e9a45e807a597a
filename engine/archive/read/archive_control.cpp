/*
 * Opens an archive over a source of physical records and presents the record contents as one
 * continuous stream of bytes or characters. The first record decides between binary and character
 * form, and each later record is checked and accepted by the same form. Accepting a record copies
 * it into the control's buffer and sets pos and end around its content. The peek and take
 * functions consume that window and load the next record when it is empty, so callers do not see
 * record boundaries. A result other than 0 is passed up unchanged.
 */
#include "archive/read/archive_control.h"

#include <algorithm>
#include <cstring>

#include "archive/read/archive_keys.h"
#include "archive/read/archive_stream.h"
#include "support/checksums.h"

namespace archive {
namespace {

constexpr std::size_t kRecordRoomMin = 32770;
constexpr std::size_t kElementRoom = kMaxElementLength + 1;
// The word SPLIT occupies bytes 13 to 17, so 18 bytes are the least that the comparison can read.
constexpr std::size_t kSplitMinLength = 18;
constexpr std::size_t kShortFileMaxLength = 1200;

template <class T>
bool allocate(HeapPtr<T>& p, std::size_t count)
{
    p.reset(heap_alloc_array<T>(count));
    return p != nullptr;
}

// Copies a delivered record into the record buffer, growing it when needed.
bool keep_record(ArchiveControl& c, std::span<const std::uint8_t> r)
{
    if (r.size() > c.recordRoom) {
        // The old buffer is replaced only once the new one exists, so after a failed allocation
        // record and recordRoom still match. Old content is not carried over, since the new record
        // overwrites it.
        HeapPtr<std::uint8_t> bigger;
        if (!allocate(bigger, r.size()))
            return false;
        c.record = std::move(bigger);
        c.recordRoom = r.size();
    }
    if (!r.empty())
        std::memcpy(c.record.get(), r.data(), r.size());
    return true;
}

int accept_binary_record(ArchiveControl& c, std::span<const std::uint8_t> r)
{
    if (r.size() < kRecordHeaderSize)
        return code(Msg::FormatError);
    if (!keep_record(c, r))
        return zc::kNoMemory;
    std::uint8_t* rec = c.record.get();
    // The length field does not count its own two bytes. A field of 10 gives used = 12, and
    // delivered bytes beyond that are ignored.
    std::size_t used = std::min<std::size_t>(r.size(), std::size_t{be16(rec)} + 2);
    if (used < kRecordHeaderSize)
        return code(Msg::FormatError);
    std::uint16_t flags = be16(rec + 2);
    std::size_t contentEnd = used;
    if (flags & kRecordCheckBit) {
        if (used < kRecordHeaderSize + 2)
            return code(Msg::FormatError);
        if (record_check(rec, used) != be16(rec + used - 2))
            return code(Msg::RecordCheck);
        // The check value fills the last two bytes and must not reach the stream: with used = 12
        // the content is bytes 4 to 9.
        contentEnd = used - 2;
        c.checkedRecords += 1;
    }
    c.zks += 1;
    c.zkb += used;
    c.pos = kRecordHeaderSize;
    c.end = contentEnd;
    if ((flags & 0x7FFF) == kRecordHeaderSize && contentEnd > kRecordHeaderSize &&
        (rec[4] == kMarkerDC8Variant || rec[4] == kMarkerADC)) {
        c.familyMarker = rec[4];
        c.markerSeen = true;
        // The marker is noted and then zeroed in the copy, so the stream delivers 0 in its place.
        // This has to follow the record check, which is computed over the record as delivered.
        rec[4] = 0x00;
    }
    return 0;
}

int accept_char_record(ArchiveControl& c, std::span<const std::uint8_t> r)
{
    if (r.size() < 3)
        return code(Msg::FormatError);
    int charset = record_charset(r[0]);
    int d0 = letter_digit_value(r[0], charset), d1 = letter_digit_value(r[1], charset),
        d2 = letter_digit_value(r[2], charset);
    if (d0 < 0 || d1 < 0 || d2 < 0)
        return code(Msg::FormatError);
    // Three letter digits give the content length, and the third is repeated after the content as
    // a check character. ABC means 0 * 256 + 1 * 16 + 2 = 18 content bytes, with the second C at
    // offset 21.
    std::size_t n = static_cast<std::size_t>(d0 * 256 + d1 * 16 + d2);
    // In a record shorter than n + 4 the last byte is compared as the check character.
    std::size_t used = r.size() >= 4 ? std::min(n, r.size() - 4) : 0;
    if (3 + used >= r.size() || r[3 + used] != r[2])
        return code(Msg::CharCheck);
    if (!keep_record(c, r))
        return zc::kNoMemory;
    c.zks += 1;
    c.zkb += n + 4;
    c.recordCharset = charset;
    c.pos = 3;
    c.end = 3 + used;
    return 0;
}

bool is_split_descriptor(std::span<const std::uint8_t> r)
{
    return r.size() >= kSplitMinLength && r[7] == 0x71 && std::memcmp(r.data() + 13, "SPLIT", 5) == 0;
}

// Character set of a first record in the character form, or -1.
int first_record_char_form(std::span<const std::uint8_t> r)
{
    if (r.size() < 4)
        return -1;
    // The type characters of the two sets have no value in common, so the order of the attempts
    // does not affect the result.
    for (int charset : {kCharsetAscii, kCharsetEbcdic}) {
        const CharTables& t = char_tables(charset);
        if (r[3] == t.typeHeader || r[3] == t.typeSegment)
            return charset;
    }
    return -1;
}

// Settles form, method and block size from the first record, and on success leaves that record
// loaded so that reading starts with its content. The tests run from split descriptor to binary to
// character form, and the first match decides.
int classify_first_record(ArchiveControl& c, std::span<const std::uint8_t> r)
{
    if (is_split_descriptor(r)) {
        if (r[8] == 2) return code(Msg::SplitArchivePart2);
        if (r[8] == 1) return code(Msg::SplitArchivePart1);
        return code(Msg::NotArchive);
    }
    if (r.size() > 4 && (be16(r.data() + 2) & 0x7FFF) == kRecordHeaderSize && r[4] <= kMarkerADC) {
        c.characterForm = false;
        std::uint8_t marker = r[4];
        int rc = accept_binary_record(c, r);
        if (rc != 0)
            return rc;
        c.method = marker == kMarkerADC ? kMethodADC : marker == kMarkerDC8Variant ? kMethodDC8Variant : kMethodCX8;
        c.memberFamily = c.method;
        c.blockSize = marker == kMarkerADC ? kAdcBlockSize : block_size_of_index(-1);
        return 0;
    }
    int charset = first_record_char_form(r);
    if (charset >= 0) {
        int d0 = letter_digit_value(r[0], charset), d1 = letter_digit_value(r[1], charset),
            d2 = letter_digit_value(r[2], charset);
        if (d0 < 0 || d1 < 0 || d2 < 0)
            return code(Msg::NotArchive);
        std::size_t n = static_cast<std::size_t>(d0 * 256 + d1 * 16 + d2);
        // The full declared length must be present here, and a mismatch means that the data is not
        // an archive rather than that a record is damaged.
        if (3 + n >= r.size() || r[3 + n] != r[2])
            return code(Msg::NotArchive);
        c.characterForm = true;
        c.charset = charset;
        c.method = kMethodCX7;
        c.blockSize = block_size_of_index(-1);
        return accept_char_record(c, r);
    }
    // Both remaining outcomes are refusals; this test only selects the more specific message.
    if (!r.empty() && r[0] == kHeaderType && r.size() > 3 && r[3] <= 1 && r.size() <= kShortFileMaxLength)
        return code(Msg::ShortRecordFile);
    return code(Msg::NotArchive);
}

}  // namespace

// A control points to itself from opening until closing, so a copy of the structure at another
// address does not pass.
bool archive_control_valid(const ArchiveControl* control) { return control != nullptr && control->self == control; }

int archive_control_open(ArchiveControl*& control, PhysicalRecordSource& source, const ControlOptions& options)
{
    // The caller's pointer stays null until everything has succeeded; on an early return the local
    // owner releases what was built so far.
    control = nullptr;
    HeapObject<ArchiveControl> c = heap_new<ArchiveControl>();
    if (!c)
        return zc::kNoMemory;
    c->self = c.get();
    c->source = &source;
    c->show = options.show;
    c->keys = heap_new<ArchiveKeys>();
    // Protection supplied by the caller takes precedence over the control's own keys. A failed
    // allocation of the keys is caught by the next test, before protection is used.
    c->protection = options.protection != nullptr ? options.protection : c->keys.get();
    if (!c->keys || !allocate(c->record, kRecordRoomMin) || !allocate(c->element, kElementRoom) ||
        !allocate(c->segment, kElementRoom) || !allocate(c->header, kCharHeaderRoom))
        return zc::kNoMemory;
    c->recordRoom = kRecordRoomMin;
    std::span<const std::uint8_t> first;
    int rc = source.next_record(first);
    if (rc == Flow::EndOfData)
        rc = code(Msg::NotArchive);
    if (rc == 0)
        rc = classify_first_record(*c, first);
    if (rc != 0)
        return rc;
    control = c.release();
    return 0;
}

void archive_control_close(ArchiveControl*& control)
{
    if (!archive_control_valid(control))
        return;
    HeapObject<ArchiveControl> owned(control);  // releases the keys (wiped) and the buffers
    // The self pointer is cleared while the object still exists; owned releases it at the end of
    // the function.
    owned->self = nullptr;
    control = nullptr;
}

namespace detail {

int load_record(ArchiveControl& c)
{
    if (c.endOfFile)
        return code(Flow::EndOfData);
    std::span<const std::uint8_t> r;
    int rc = c.source->next_record(r);
    if (rc == Flow::EndOfData) {
        // The end is remembered, so later calls report it without asking the source again. Other
        // errors are not remembered, and the next call requests another record.
        c.endOfFile = true;
        c.pos = c.end = 0;
        return rc;
    }
    if (rc != 0)
        return rc;
    return c.characterForm ? accept_char_record(c, r) : accept_binary_record(c, r);
}

int peek_byte(ArchiveControl& c, std::uint8_t& b)
{
    // A loop is needed because an accepted record can have no content, such as a binary record of
    // only its 4 header bytes.
    while (c.pos >= c.end) {
        int rc = load_record(c);
        if (rc != 0)
            return rc;
    }
    b = c.record.get()[c.pos];
    return 0;
}

int take_byte(ArchiveControl& c, std::uint8_t& b)
{
    int rc = peek_byte(c, b);
    if (rc == 0)
        ++c.pos;
    return rc;
}

// Takes n bytes across as many records as needed, or skips them when dst is null. With 4 bytes
// left and n = 10 it copies 4, loads a record and copies 6. On an error the bytes taken so far
// stay consumed.
int take_bytes(ArchiveControl& c, std::uint8_t* dst, std::size_t n)
{
    while (n > 0) {
        if (c.pos >= c.end) {
            int rc = load_record(c);
            if (rc != 0)
                return rc;
            continue;
        }
        std::size_t k = std::min(n, c.end - c.pos);
        if (dst != nullptr) {
            std::memcpy(dst, c.record.get() + c.pos, k);
            dst += k;
        }
        c.pos += k;
        n -= k;
    }
    return 0;
}

int peek_char(ArchiveControl& c, CharCell& cell)
{
    std::uint8_t raw = 0;
    int rc = peek_byte(c, raw);
    if (rc != 0)
        return rc;
    cell.raw = raw;
    // The character set is read after peek_byte, which may have loaded a record in the other set.
    cell.charset = static_cast<std::uint8_t>(c.recordCharset);
    cell.digit = static_cast<std::int8_t>(letter_digit_value(raw, c.recordCharset));
    return 0;
}

int take_char(ArchiveControl& c, CharCell& cell)
{
    int rc = peek_char(c, cell);
    if (rc == 0)
        ++c.pos;
    return rc;
}

int take_char_length(ArchiveControl& c, std::size_t& value, int& third)
{
    value = 0;
    for (int i = 0; i < 3; ++i) {
        CharCell cell{};
        int rc = take_char(c, cell);
        if (rc != 0)
            return rc;
        // The offending character has already been consumed when this error is returned.
        if (cell.digit < 0)
            return code(Msg::FormatError);
        value = value * 16 + static_cast<std::size_t>(cell.digit);
        third = cell.digit;
    }
    return 0;
}

}  // namespace detail
}  // namespace archive
