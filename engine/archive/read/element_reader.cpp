// The element stream of both forms: member headers, data segments, trailers.
#include <algorithm>
#include <cstring>

#include "archive/crypto/aes_trailer.h"
#include "archive/read/archive_control.h"
#include "archive/read/archive_stream.h"

namespace archive {
namespace {

using detail::is_blank;
using detail::take_byte;
using detail::take_bytes;
using detail::take_char;
using detail::take_char_length;

// Most cells stored from one character-form body. read_char_header also demands this much free
// room before each further body, so an appended body cannot run past the cell buffer.
constexpr std::size_t kCharElementMax = 0xFFF;

// ---- Member header ----------------------------------------------------------

int encryption_of_extension(std::uint8_t b)
{
    // Only the high four bits choose the encryption: 0x20 and 0x2F both give kEncryptAes, and a
    // high half other than 1 or 2 counts as unencrypted.
    switch (b >> 4) {
    case 1: return kEncryptOwn;
    case 2: return kEncryptAes;
    default: return kEncryptNone;
    }
}

// Splits a header in the binary layout into its fields.
int parse_header_layout(const std::uint8_t* b, std::size_t n, bool characterForm, MemberHeaderView& v)
{
    // The view is reset first so that nothing of the previous member survives. The charset is set
    // before the length test: a header too short for the fixed part is no error, but yields little
    // more than a charset, and usable is not set.
    v = MemberHeaderView{};
    v.charset = (n > 1 && b[1] == kHeaderAscii) ? kCharsetAscii : kCharsetEbcdic;
    if (n < kHeaderFixedSize)
        return 0;
    v.usable = true;
    v.originHardware = b[4];
    v.originSystem = b[5];
    v.organisationLetter = b[6];
    v.organisation = organisation_code(b[6]);
    v.recordFormatByte = b[7];
    v.recordSize = be32(b + 8);
    v.blockSize = be32(b + 12);
    std::size_t nameOffset = b[28];
    std::size_t nameLength = b[29];
    std::size_t variableEnd = kHeaderFixedSize + be16(b + 30);
    // The name offset counts from byte 28, where it is stored itself. The least value, 4, puts the
    // name at byte 32, just behind the two-byte length at 30; a smaller one would overlap these
    // fields.
    std::size_t nameStart = 28 + nameOffset;
    if (variableEnd > n || nameOffset < 4 || nameStart + nameLength > variableEnd)
        return code(Msg::FormatError);
    v.name = {b + nameStart, nameLength};
    // Whatever the variable part holds behind the name is attributes. The check above guarantees
    // that this subtraction cannot wrap.
    v.attributes = {b + nameStart + nameLength, variableEnd - nameStart - nameLength};
    std::size_t p = variableEnd;
    // The user data has its own two-byte length. A security extension without user data still
    // needs that length as two zero bytes, or its first bytes would be taken for the length.
    if (p < n) {
        if (n - p < 2)
            return code(Msg::FormatError);
        std::size_t userLength = be16(b + p);
        if (userLength > n - p - 2)
            return code(Msg::FormatError);
        v.hasUserData = userLength > 0;
        v.userData = {b + p + 2, userLength};
        p += 2 + userLength;
    }
    std::size_t rest = n - p;
    if (rest == 0)
        return 0;
    // What is left must be exactly one security extension. The character form admits none, so its
    // members are never secure.
    if (rest != kSecurityExtensionSize || characterForm)
        return code(Msg::FormatError);
    const std::uint8_t* ext = b + p;
    v.secure = true;
    v.encryption = encryption_of_extension(ext[2]);
    v.memberNumber = be32(ext + 3);
    v.timestamp = ext + 8;
    return 0;
}

// Stores the header (already in c.header, binary layout) and updates the
// member state.
int take_member_header(ArchiveControl& c, std::size_t length)
{
    if (c.secinf == STAT_MEM_HDR)
        return code(Msg::FormatError);  // the previous secure member has no member trailer
    c.headerLength = length;
    // Counted before parsing, so the member number in a secure header is compared with a count
    // that includes this member. Trailers are compared with the same count.
    c.mem_cnt += 1;
    int rc = parse_header_layout(c.header.get(), length, c.characterForm, c.hdr);
    if (rc != 0)
        return rc;
    if (c.hdr.secure && c.hdr.memberNumber != c.mem_cnt)
        return code(Msg::MemberNumber);
    c.charset = c.hdr.charset;
    // Without a segment key the first data segment of a member is never reported as a change,
    // whatever the previous member used.
    c.haveSegmentKey = false;
    c.segmentChanged = false;
    c.encrypted = false;
    c.encryption = c.hdr.secure ? c.hdr.encryption : kEncryptNone;
    if (c.characterForm) {
        c.method = kMethodCX7;
    } else if (c.familyMarker == kMarkerADC) {
        c.method = kMethodADC;
        c.blockSize = kAdcBlockSize;
    } else if (c.familyMarker == kMarkerDC8Variant) {
        c.method = kMethodDC8Variant;
        // This marker serves one header only: the next member starts as kMethodCX8 unless the
        // marker is set again. The ADC marker is left standing and applies to later members too.
        c.familyMarker = kMarkerNone;
    } else {
        c.method = kMethodCX8;
    }
    // c.method is replaced by each data segment, so the method the member started with is kept
    // apart; take_binary_segment tests encrypted segments against it.
    c.memberFamily = c.method;
    if (c.hdr.secure) {
        // secinf still holds the state before this header. Setting it first would make the
        // STAT_NONE test useless, and keys would be requested even for a secure header that no
        // secure state precedes.
        if (c.hdr.encryption == kEncryptAes && c.secinf != STAT_NONE && c.protection != nullptr) {
            rc = c.protection->member_keys(c, c.hdr.memberNumber);
            if (rc != 0)
                return rc;
        }
        // From here a member trailer is due: another header, or the end of the archive, is a
        // format error until take_trailer moves the state on.
        c.secinf = STAT_MEM_HDR;
    }
    c.elementType = kElementHeader;
    c.elementRead = true;
    return 0;
}

int take_binary_header(ArchiveControl& c, std::size_t length)
{
    const std::uint8_t* e = c.element.get();
    // A header of one or two bytes has no version byte to test; it passes here and ends up as an
    // unusable header view.
    if (length > 2 && e[2] != kHeaderVersion)
        return code(Msg::BadSegmentFlags);
    // c.element is overwritten by the next element read, while the header must last for the
    // member.
    std::memcpy(c.header.get(), e, length);
    return take_member_header(c, length);
}

// ---- Data segment -----------------------------------------------------------

void note_segment_attributes(ArchiveControl& c, const SegmentView& s, std::uint32_t key)
{
    // The comparison has to come before the assignments below, which replace the values it is made
    // with.
    bool differs = s.charset != c.charset || s.method != c.method || s.encryption != c.encryption ||
                   s.encrypted != c.encrypted || s.blockSize != c.blockSize;
    // A change needs three things: an earlier segment in this member, a different key and a
    // different attribute. A new key alone, say from another flag that alters no attribute, is not
    // reported.
    c.segmentChanged = c.haveSegmentKey && key != c.segmentKey && differs;
    c.segmentKey = key;
    c.haveSegmentKey = true;
    c.charset = s.charset;
    c.method = s.method;
    c.encryption = s.encryption;
    c.encrypted = s.encrypted;
    c.blockSize = s.blockSize;
    c.seg = s;
    // The block's data follows the segment in the stream. If the flag is still set at the next
    // read, read_next skips the block first, so that the search for an element does not start
    // inside the data.
    c.blockPending = true;
    c.elementType = kElementSegment;
    c.elementRead = true;
}

int take_binary_segment(ArchiveControl& c, std::size_t length)
{
    const std::uint8_t* e = c.element.get();
    if (length < 2)
        return code(Msg::FormatError);
    std::uint8_t f = e[0], m = e[1];
    if (f & kSegFlagsForbidden)
        return code(Msg::BadSegmentFlags);
    std::uint8_t group = m & kGroupMask;
    // An AES segment without its encryption bit is damage inside an archive
    // already recognised: a format error, not "not an archive".
    if (group == kGroupAES && !(m & kMethodEncrypted))
        return code(Msg::FormatError);
    SegmentView s;
    s.flags = f;
    s.methodByte = m;
    s.charset = (f & kSegFlagAscii) ? kCharsetAscii : kCharsetEbcdic;
    // A single-record segment stores no record count, which is why the bitmap moves forward in the
    // groups below.
    bool single = (f & kSegFlagSingle) != 0;
    std::size_t off = 0;
    switch (group) {
    case kGroupRecord:
        s.method = (f & kSegFlagVR8) ? kMethodVR8 : kMethodCX8;
        s.blockSize = block_size_of_index(m & 0x1F);
        s.restoreOrder = (m & kMethodRestoreOrder) != 0;
        if (!single && length < 3)
            return code(Msg::FormatError);
        s.recordCount = single ? 1 : e[2];
        off = single ? 2 : 3;
        break;
    case kGroupADC:
    case kGroupAES:
        s.method = kMethodADC;
        s.encrypted = (m & kMethodEncrypted) != 0;
        s.encryption = group == kGroupAES ? kEncryptAes : (s.encrypted ? kEncryptOwn : kEncryptNone);
        s.blockSize = kAdcBlockSize;
        if (!single && length < 3)
            return code(Msg::FormatError);
        // The count has 12 bits: the low half of the method byte is the upper part. With 1 there
        // and 0x2C in the next byte, it is 0x12C, or 300 records.
        s.recordCount = single ? 1 : ((std::uint32_t{m} & 0x0F) << 8) | e[2];
        // An AES segment has one more byte before the bitmap, so the bitmap starts at 3 with the
        // single flag and at 4 without it.
        off = (single ? 2 : 3) + (group == kGroupAES ? 1 : 0);
        break;
    default:  // kGroupDC8
        s.blockSize = block_size_of_index(m & 0x1F);
        s.restoreOrder = (m & kMethodRestoreOrder) != 0;
        // In this group the flag selects the method as well, and the record count is left at 0
        // rather than 1. Without the flag a two-byte count follows.
        if (single) {
            s.method = kMethodDC8;
            s.recordCount = 0;
            off = 2;
        } else {
            if (length < 4)
                return code(Msg::FormatError);
            s.method = kMethodDC8Variant;
            s.recordCount = be16(e + 2);
            off = 4;
        }
        break;
    }
    s.bitmapOffset = off;
    // The offset may lie behind the end: an AES segment of two bytes with the single flag has
    // offset 3. Its bitmap length is then 0 instead of a wrapped difference.
    s.bitmapLength = length > off ? length - off : 0;
    std::memcpy(c.segment.get(), e, length);
    c.segmentLength = length;
    // Encrypted archives mark the ADC family in their first record, so their
    // members start as ADC. An encrypted ADC segment in a member that started
    // as another method is damage, not a question for a password.
    if (s.encrypted && c.memberFamily != kMethodADC)
        return code(Msg::FormatError);
    // The key joins method byte and flags without the top bit of the method byte: 0x92 and 0x81
    // give 0x1281. Segments that differ in that bit alone share a key and are not reported as a
    // change.
    note_segment_attributes(c, s, ((std::uint32_t{m} << 8) | f) & 0x7FFF);
    // The question arises both ways, for an encrypted segment without a password and for a plain
    // ADC segment with one. The segment is already noted by then, so the control describes it when
    // the caller gets this result.
    if (s.method == kMethodADC && s.encrypted != (c.passwordLength > 0))
        return code(Flow::PasswordQuestion);
    return 0;
}

// ---- Trailers ---------------------------------------------------------------

// Compares a trailer count (plus the value stored at the last member
// trailer, for a member trailer) with the running count and stores it.
bool trailer_count_matches(std::uint64_t value, bool fileTrailer, std::uint64_t& stored, std::uint64_t running)
{
    // A member trailer counts only what came since the previous one. With 1000 stored and 250 in
    // the trailer, the running count must be 1250; a file trailer carries 1250 itself. The stored
    // value moves only on a match.
    if (!fileTrailer)
        value += stored;
    if (value != running)
        return false;
    stored = running;
    return true;
}

int take_trailer(ArchiveControl& c, std::size_t length)
{
    const std::uint8_t* e = c.element.get();
    std::uint8_t type = e[0];
    bool fileTrailer = (type & 0x08) != 0;
    int kind = type & 0xF0;
    // The high half of the type names the encryption and thereby the length of the authentication
    // value, which must be present in full before anything is read from the trailer.
    std::size_t authLength = kind == kEncryptOwn ? kTrailerAuthOwn : kind == kEncryptAes ? kTrailerAuthAes : 0;
    if (length < kTrailerSize + authLength)
        return code(Msg::FormatError);
    // A member trailer closes an open secure member, and a file trailer may follow only a member
    // trailer. A second member trailer in a row fails here.
    if (fileTrailer ? c.secinf != STAT_MEM_TRL : c.secinf != STAT_MEM_HDR)
        return code(Msg::FormatError);
    c.secinf = fileTrailer ? STAT_FIL_TRL : STAT_MEM_TRL;
    c.trailerLength = std::min(length, sizeof c.trailer);
    std::memcpy(c.trailer, e, c.trailerLength);
    // A file trailer overwrites c.trailer, so the last member trailer is kept in a copy of its
    // own.
    if (!fileTrailer)
        std::memcpy(c.memberTrailer, c.trailer, c.trailerLength);
    if (be32(e + kTrailerMemberNumber) != c.mem_cnt)
        return code(Msg::MemberNumber);
    // Leaves out the counts and the authentication, but only after the order, the length and the
    // member number were checked and the state was moved on.
    if (c.show == 2)
        return 0;
    // With relaxed at 1 the original counts are left out for both kinds of trailer, with 2 only
    // for the file trailer. The archive counts below are compared in either case.
    bool checkOriginal = c.relaxed != 1 && !(fileTrailer && c.relaxed == 2);
    if (checkOriginal) {
        if (!trailer_count_matches(be64(e + kTrailerOrigBytes), fileTrailer, c.lastOrigByt, c.tr_origbyt) ||
            !trailer_count_matches(be64(e + kTrailerOrigRecords), fileTrailer, c.lastOrigRec, c.tr_origrec))
            return code(Msg::TrailerCounts);
    }
    if (!trailer_count_matches(be64(e + kTrailerArchiveBytes), fileTrailer, c.lastZkb, c.zkb) ||
        !trailer_count_matches(be64(e + kTrailerArchiveRecords), fileTrailer, c.lastZks, c.zks))
        return code(Msg::TrailerCounts);
    if (kind != kEncryptAes)
        return 0;
    // A file trailer is authenticated only with relaxed at 0, a member trailer with anything but
    // 1.
    bool verify = fileTrailer ? c.relaxed == 0 : c.relaxed != 1;
    if (!verify)
        return 0;
    // The words of the value that differ (0: authentic). Once a member was
    // passed over, a member trailer's chain word cannot match and only it
    // may differ.
    constexpr int kEveryWord = static_cast<int>(kTrailerWord0 | kTrailerWord1 | kTrailerWord2);
    // Without a protection object every word counts as different, so an AES trailer that was to be
    // verified fails instead of passing unchecked.
    const int differs = c.protection != nullptr
                            ? c.protection->verify_trailer(c, fileTrailer, e, {e + kTrailerSize, kTrailerAuthAes})
                            : kEveryWord;
    if (differs == 0 || (!fileTrailer && c.relaxed == 2 && differs == static_cast<int>(kTrailerWord1)))
        return 0;
    return fileTrailer ? code(Msg::FileTrailerAuth) : code(Msg::MemberTrailerAuth);
}

// ---- Binary element stream --------------------------------------------------

// Where an element's lead byte stands: physical record (from 1) and offset.
struct ElementStart {
    std::uint64_t record = 0;
    std::size_t offset = 0;
};

// Reads one element's data into c.element: 0, 2 at the end of the archive.
int read_binary_element(ArchiveControl& c, std::size_t& length, ElementStart& start)
{
    for (;;) {
        if (c.pos >= c.end) {
            int rc = detail::load_record(c);
            if (rc != 0)
                return rc;
            // Back to the top rather than on, so the position is tested again against the end of
            // the new record before a byte is read.
            continue;
        }
        const std::uint8_t* rec = c.record.get();
        if (rec[c.pos] != 0x00)
            return code(Msg::FormatError);
        // Taken before the position moves: the element may run on into later records, and c.zks
        // would then no longer name the one it began in.
        start = {c.zks, c.pos};
        ++c.pos;
        if (c.pos < c.end && rec[c.pos] == 0x00) {
            c.pos = c.end;  // padding: the rest of the record is unused
            continue;
        }
        std::uint8_t b0 = 0, b1 = 0;
        int rc = take_byte(c, b0);
        if (rc == 0 && (b0 & 0x80))
            rc = take_byte(c, b1);
        // Lengths up to 127 take one byte. With the top bit set a second byte follows: 0x81 0x2C
        // is 300, and the largest length is 32767.
        length = (b0 & 0x80) ? ((std::size_t{b0} & 0x7F) << 8) | b1 : b0;
        if (rc == 0)
            rc = take_bytes(c, c.element.get(), length);
        // Running out of data inside an element is an error. Only the load at an element boundary
        // passes the plain end of data on to the caller.
        return rc == Flow::EndOfData ? code(Msg::EndInElement) : rc;
    }
}

int end_of_archive(const ArchiveControl& c)
{
    // A secure archive must close its last member and the file with trailers.
    if (c.secinf == STAT_MEM_HDR || c.secinf == STAT_MEM_TRL)
        return code(Msg::FormatError);
    return code(Flow::EndOfData);
}

void note_skipped(ArchiveControl& c, std::uint8_t type, const ElementStart& start)
{
    // Type and position are those of the first skipped element; later ones only raise the count,
    // which stops at its maximum instead of wrapping to 0 and recording a new first one.
    if (c.skipped.count == 0)
        c.skipped = {0, type, start.record, start.offset};
    if (c.skipped.count < UINT32_MAX)
        c.skipped.count += 1;
}

// The next element, or the one held by the read-ahead: 0, 2 at the end of
// the archive.
int next_binary_element(ArchiveControl& c, std::size_t& length, ElementStart& start)
{
    if (!c.elementHeld)
        return read_binary_element(c, length, start);
    // The bytes of a held element are still in c.element, so only its length and position need
    // restoring. Clearing the flag makes sure it is delivered once.
    c.elementHeld = false;
    length = c.heldLength;
    start = {c.heldRecord, c.heldOffset};
    return 0;
}

// segmentsOnly: an element other than a data segment is held, not taken.
int read_binary(ArchiveControl& c, bool segmentsOnly, bool& held)
{
    for (;;) {
        std::size_t length = 0;
        ElementStart start;
        int rc = next_binary_element(c, length, start);
        if (rc == Flow::EndOfData)
            return end_of_archive(c);
        if (rc != 0)
            return rc;
        // An empty element has no type byte; going on would read one left over from an earlier
        // element. A length of 0x80 0x00 leads here.
        if (length == 0)
            continue;
        std::uint8_t type = c.element.get()[0];
        if (segmentsOnly && !(type & 0x80)) {  // a header (0x30), a trailer or an unknown element
            c.elementHeld = true;
            c.heldLength = length;
            c.heldRecord = start.record;
            c.heldOffset = start.offset;
            held = true;
            return 0;
        }
        if (type == kHeaderType)
            return take_binary_header(c, length);
        if (type & 0x80)
            return take_binary_segment(c, length);
        // Low bits of 7 fit both trailers, ending in 7 for a member and in F for the file. Outside
        // a secure archive such an element is merely skipped. After a good trailer the loop goes
        // on, so callers never receive one as an element.
        if ((type & 7) == 7 && c.secinf > STAT_NONE) {
            rc = take_trailer(c, length);
            if (rc != 0)
                return rc;
        } else {
            note_skipped(c, type, start);
        }
    }
}

// ---- Character form ---------------------------------------------------------

// Reads the length, the data characters (into dst when given) and the check
// character of one character-form element body.
int read_char_body(ArchiveControl& c, CharCell* dst, std::size_t room, std::size_t& m)
{
    int third = 0;
    int rc = take_char_length(c, m, third);
    // The room matters only when the characters are stored. A skipped body is read to its end
    // whatever its length, so that its check character is still tested.
    if (rc == 0 && dst != nullptr && m > room)
        rc = code(Msg::FormatError);
    for (std::size_t i = 0; rc == 0 && i < m; ++i) {
        CharCell cell{};
        rc = take_char(c, cell);
        if (rc == 0 && dst != nullptr)
            dst[i] = cell;
    }
    CharCell check{};
    if (rc == 0)
        rc = take_char(c, check);
    if (rc == Flow::EndOfData)
        return code(Msg::EndInElement);
    // The length field supplies the digit that the closing character must repeat.
    if (rc == 0 && check.digit != third)
        return code(Msg::CharCheck);
    return rc;
}

bool allocate_cells(ArchiveControl& c)
{
    // Allocated at first use and kept in the control. Headers and segments share this buffer, so
    // each is decoded into c.header or c.segment before the next body is read.
    if (!c.charHeader)
        c.charHeader.reset(heap_alloc_array<CharCell>(kCharHeaderRoom));
    return c.charHeader != nullptr;
}

int pair_value(const CharCell* cells, std::size_t at, std::uint8_t& out)
{
    // A negative digit marks a character without a digit value and must be refused before the
    // shift. Digits 12 and 1 give 0xC1.
    if (cells[at].digit < 0 || cells[at + 1].digit < 0)
        return code(Msg::FormatError);
    out = static_cast<std::uint8_t>((cells[at].digit << 4) | cells[at + 1].digit);
    return 0;
}

// Decodes a character-form header (letter-digit pairs, plain name) into the
// binary layout in c.header.
int decode_char_header(ArchiveControl& c, std::size_t count, std::size_t& length)
{
    const CharCell* cells = c.charHeader.get();
    if (count < 3)
        return code(Msg::FormatError);
    // The first three characters stand for themselves, not for pairs: zero, A or E, and two, all
    // in one charset. They become bytes 0 to 2, and pairs start at the fourth cell.
    const CharTables& t = char_tables(cells[0].charset);
    if (cells[0].raw != t.zero || (cells[1].raw != t.letterA && cells[1].raw != t.letterE) || cells[2].raw != t.two ||
        cells[1].charset != cells[0].charset || cells[2].charset != cells[0].charset)
        return code(Msg::FormatError);
    std::uint8_t* b = c.header.get();
    b[0] = kHeaderType;
    b[1] = cells[0].charset == kCharsetAscii ? kHeaderAscii : kHeaderEbcdic;
    b[2] = kHeaderVersion;
    length = 3;
    std::size_t fixedEnd = std::min(count, kCharHeaderNameStart);
    for (std::size_t at = 3; at + 1 < fixedEnd; at += 2)
        if (int rc = pair_value(cells, at, b[length++]); rc != 0)
            return rc;
    // A header that ends before the name is accepted as far as it goes; parse_header_layout
    // decides whether it is long enough to be usable.
    if (count < kCharHeaderNameStart)
        return 0;
    // In the character form the name stands at a fixed cell, so only the offset that places it
    // directly behind the fixed fields can be right.
    if (b[28] != 4)
        return code(Msg::FormatError);
    // Limited to the cells received, so a name length larger than the header does not lead to
    // reading old cells.
    std::size_t nameLength = std::min<std::size_t>(b[29], count - kCharHeaderNameStart);
    for (std::size_t i = 0; i < nameLength; ++i)
        b[length++] = cells[kCharHeaderNameStart + i].raw;
    std::size_t at = kCharHeaderNameStart + nameLength;
    if ((count - at) % 2 != 0)
        return code(Msg::FormatError);
    for (; at < count; at += 2)
        if (int rc = pair_value(cells, at, b[length++]); rc != 0)
            return rc;
    return 0;
}

int read_char_header(ArchiveControl& c)
{
    if (!allocate_cells(c))
        return zc::kNoMemory;
    CharCell* cells = c.charHeader.get();
    std::size_t count = 0, m = 0;
    int rc = read_char_body(c, cells, kCharElementMax, m);
    count = m;
    // A full element ending in a blank continues in a further element
    // without a type character; the blank is not part of the header.
    while (rc == 0 && m == kCharHeaderElementMax && is_blank(cells[count - 1])) {
        // Dropping the blank lets the next body overwrite it, which joins the two parts without a
        // gap. The loop tests the latest body, so a chain of several full ones works too.
        --count;
        if (kCharHeaderRoom - count < kCharElementMax)
            return code(Msg::FormatError);
        rc = read_char_body(c, cells + count, kCharElementMax, m);
        count += m;
    }
    if (rc != 0)
        return rc;
    std::size_t length = 0;
    rc = decode_char_header(c, count, length);
    if (rc != 0)
        return rc;
    return take_member_header(c, length);
}

int read_char_segment(ArchiveControl& c, int charset)
{
    if (!allocate_cells(c))
        return zc::kNoMemory;
    CharCell* cells = c.charHeader.get();
    std::size_t m = 0;
    int rc = read_char_body(c, cells, kCharElementMax, m);
    if (rc != 0)
        return rc;
    if (m < kCharSegmentFixed)
        return code(Msg::FormatError);
    std::uint8_t* seg = c.segment.get();
    for (std::size_t i = 0; i < 3; ++i)
        if ((rc = pair_value(cells, 2 * i, seg[i])) != 0)
            return rc;
    // The cells between the three pairs and the bitmap must be blank. They are not stored, so in
    // c.segment the bitmap starts at byte 3.
    for (std::size_t i = 6; i < kCharSegmentFixed; ++i)
        if (!is_blank(cells[i]))
            return code(Msg::FormatError);
    // An odd last cell is ignored: 7 cells after the fixed part give 3 bitmap bytes.
    std::size_t bitmapLength = (m - kCharSegmentFixed) / 2;
    for (std::size_t i = 0; i < bitmapLength; ++i)
        if ((rc = pair_value(cells, kCharSegmentFixed + 2 * i, seg[3 + i])) != 0)
            return rc;
    std::uint8_t f = seg[0], mb = seg[1];
    if (!(f & kSegFlagMark))
        return code(Msg::FormatError);
    if (f & kSegFlagsForbidden)
        return code(Msg::BadSegmentFlags);
    SegmentView s;
    s.flags = f;
    s.methodByte = mb;
    s.method = kMethodCX7;
    s.charset = charset;
    s.blockSize = block_size_of_index(mb & 0x7F);
    s.restoreOrder = (mb & kMethodRestoreOrder) != 0;
    s.recordCount = (f & kSegFlagSingle) ? 1 : seg[2];
    s.bitmapOffset = 3;
    s.bitmapLength = bitmapLength;
    c.segmentLength = 3 + bitmapLength;
    // The key is made of the four characters that spell the flags and the method byte. The record
    // count is left out, since it may vary from segment to segment without any change of method.
    std::uint32_t key = (std::uint32_t{cells[0].raw} << 24) | (std::uint32_t{cells[1].raw} << 16) |
                        (std::uint32_t{cells[2].raw} << 8) | cells[3].raw;
    note_segment_attributes(c, s, key);
    return 0;
}

// segmentsOnly: an element other than a data segment is left unread (its
// type character is only looked at).
int read_character(ArchiveControl& c, bool segmentsOnly, bool& held)
{
    for (;;) {
        CharCell type{};
        int rc = detail::peek_char(c, type);
        if (rc == Flow::EndOfData)
            return end_of_archive(c);
        if (rc != 0)
            return rc;
        if (is_blank(type)) {
            c.pos = c.end;  // the rest of the record is padding
            continue;
        }
        const CharTables& t = char_tables(type.charset);
        // The position has not moved, so the next read meets the same element again. Unlike the
        // binary form, nothing needs to be held in the control.
        if (segmentsOnly && type.raw != t.typeSegment) {
            held = true;
            return 0;
        }
        ++c.pos;
        if (type.raw == t.typeHeader)
            return read_char_header(c);
        if (type.raw == t.typeSegment)
            return read_char_segment(c, type.charset);
        if (type.raw != t.typeSkip)
            return code(Msg::FormatError);
        std::size_t m = 0;
        rc = read_char_body(c, nullptr, 0, m);
        if (rc != 0)
            return rc;
    }
}

int read_next(ArchiveControl* control, bool segmentsOnly, bool& held)
{
    // Set before the control is checked, so the caller has a defined value even when the handle is
    // refused.
    held = false;
    if (!archive_control_valid(control))
        return zc::kBadHandle;
    if (control->blockPending) {
        int rc = detail::skip_block(*control);
        if (rc != 0)
            return rc;
    }
    return control->characterForm ? read_character(*control, segmentsOnly, held)
                                   : read_binary(*control, segmentsOnly, held);
}

}  // namespace

int archive_read_element(ArchiveControl* control)
{
    // Without segmentsOnly no element is ever held back, so the flag is only there to satisfy
    // read_next.
    bool held = false;
    return read_next(control, false, held);
}

// When held comes back true, no segment was taken and the result is 0; the next read starts with
// that same element.
int archive_read_ahead(ArchiveControl* control, bool& held) { return read_next(control, true, held); }

}  // namespace archive
