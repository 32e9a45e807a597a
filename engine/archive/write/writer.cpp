/*
 * Builds the physical records of an archive from member headers, blocks and trailers. Each add
 * call checks its input, encodes one or more elements and feeds them through put(), which fills
 * current_ and closes it through flush_record() when the next byte finds it full. Closed records
 * wait in held_ until no pending trailer reaches into them, then go to the sink or to records_.
 * The counts of a trailer depend on where its last byte lands, so they are patched into held
 * records later. The first sink failure stays in rc_, and finish() must come last, because it
 * closes the record still being filled.
 */
#include "archive/write/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "support/checksums.h"
#include "support/codes.h"

namespace archive {
namespace {

constexpr std::size_t kMinBinaryRecord = 64;
constexpr std::size_t kMaxBinaryRecord = 32760;
constexpr std::size_t kMinCharRecord = 16;
constexpr std::size_t kElementLengthLimit = kMaxElementLength;
constexpr std::uint8_t kExtensionLength = 13;
constexpr std::uint8_t kUnknownElementType = 0x01;
constexpr std::uint8_t kLineEnd[2] = {0x0D, 0x0A};

// Only the low 16 bits of x are kept, which append_be32 relies on for its second half: 0x12345678
// gives 12 34, then 56 78.
void append_be16(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}
void append_be32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    append_be16(v, x >> 16);
    append_be16(v, x);
}
void append(std::vector<std::uint8_t>& v, std::span<const std::uint8_t> s) { v.insert(v.end(), s.begin(), s.end()); }

// The fixed part of a member header (bytes 0..31) in the binary layout.
std::vector<std::uint8_t> header_fixed_part(const MemberFields& m, int charset)
{
    std::vector<std::uint8_t> h;
    h.push_back(kHeaderType);
    h.push_back(charset == kCharsetAscii ? kHeaderAscii : kHeaderEbcdic);
    h.push_back(kHeaderVersion);
    h.push_back(0x1D);
    h.push_back(m.originHardware);
    h.push_back(m.originSystem);
    h.push_back(organisation_letter(m.organisation, charset));
    h.push_back(m.recordFormatByte);
    append_be32(h, m.recordSize);
    append_be32(h, m.blockSize);
    h.insert(h.end(), 8, 0x00);
    h.push_back(0x80);
    h.insert(h.end(), 3, 0x00);
    h.push_back(4);  // the name starts 4 bytes after this byte
    // The name length has a single byte here, which is why header_fits refuses names over 255
    // bytes.
    h.push_back(static_cast<std::uint8_t>(m.name.size()));
    append_be16(h, static_cast<std::uint32_t>(m.name.size() + m.attributes.size()));
    return h;
}

bool header_fits(const MemberFields& m)
{
    // Counts the user-data length field and the security extension even for a member that has
    // neither, so one check covers all header shapes at the price of refusing a few that would
    // just fit.
    std::size_t size = kHeaderFixedSize + m.name.size() + m.attributes.size() + 2 + m.userData.size() +
                       kSecurityExtensionSize;
    return m.name.size() <= 255 && m.userData.size() <= 0xFFFF && size <= kElementLengthLimit;
}

}  // namespace

std::array<std::uint8_t, 7> pack_timestamp(int year, int dayOfYear, int hour, int minute, int second)
{
    // Thirteen digits plus the marker nibble fill seven bytes. Year 2026, day 1, 12:00:00 becomes
    // A2 02 60 01 12 00 00. The remainders keep each entry to one digit, so higher digits are
    // dropped silently.
    int digits[13] = {year / 1000 % 10, year / 100 % 10, year / 10 % 10, year % 10, dayOfYear / 100 % 10,
                      dayOfYear / 10 % 10, dayOfYear % 10, hour / 10 % 10, hour % 10, minute / 10 % 10,
                      minute % 10, second / 10 % 10, second % 10};
    std::array<std::uint8_t, 7> out{};
    out[0] = static_cast<std::uint8_t>(0xA0 | digits[0]);
    for (int i = 1; i < 13; i += 2)
        out[static_cast<std::size_t>((i + 1) / 2)] = static_cast<std::uint8_t>((digits[i] << 4) | digits[i + 1]);
    return out;
}

ArchiveWriter::ArchiveWriter(const WriterOptions& options) : options_(options)
{
    if (binary()) {
        // Clamped first, so the test below sees the length that full records will have. A length
        // of 262 would give a length field of 260 (0x0104) and is taken down to 261; the minimum
        // of 64 gives 62 and is not affected, so the result stays in range.
        options_.recordLength = std::clamp(options_.recordLength, kMinBinaryRecord, kMaxBinaryRecord);
        // A length-prefixed file is recognised by byte 5; byte 3 (the low byte
        // of the first record's length field) must then not look like flags.
        if (options_.storage == StorageForm::LengthPrefixed && ((options_.recordLength - 2) & 0xFF) == 4)
            options_.recordLength -= 1;
    } else {
        options_.recordLength = std::clamp(options_.recordLength, kMinCharRecord, kCharRecordMax);
    }
    // The marker is only parked here; put_element places it in the first element that begins right
    // after a record header.
    pendingMarker_ = options_.familyMarker;
}

// ---- Physical records -------------------------------------------------------

std::size_t ArchiveWriter::content_capacity() const
{
    // Keeps two bytes free for the check word that flush_record appends. In the character form the
    // length digits and check digit come on top of recordLength.
    return binary() ? options_.recordLength - (options_.checkWords ? 2 : 0) : options_.recordLength;
}

// A binary record that holds nothing but its header still counts as empty, so callers drop it
// instead of closing it.
bool ArchiveWriter::at_record_start() const { return binary() ? current_.size() <= kRecordHeaderSize : current_.empty(); }

// Appends one byte, closing a full record and opening a new one as needed, and returns where the
// byte went. A record is closed by the byte after its last one, so a record that is exactly full
// stays in current_ until more data or padding arrives.
ArchiveWriter::Location ArchiveWriter::put(std::uint8_t b, bool elementStart)
{
    if (binary()) {
        if (current_.size() >= content_capacity())
            flush_record();
        if (current_.empty()) {
            // Reserves the header; flush_record fills it in once the length and the first element
            // offset are known.
            current_.assign(kRecordHeaderSize, 0x00);
            firstElement_ = 0;
        }
        // Only the first element start in a record is noted. Zero can mean "none yet" because no
        // element can start inside the header.
        if (elementStart && firstElement_ == 0) {
            // Without check words a fixed-length record whose length field
            // equals its flags + 4 reads like a record with a descriptor:
            // such an element starts in the next record instead.
            if (options_.storage == StorageForm::FixedRecords && !options_.checkWords &&
                current_.size() + 6 == options_.recordLength) {
                // Example with records of 2048 bytes: the length field is 2046, and an element at
                // offset 2042 would give flags + 4 = 2046. Six bytes are free here, so pad_record
                // just fills them with zeros; it calls put() only when one byte is left, so the
                // two do not recurse.
                pad_record();
                current_.assign(kRecordHeaderSize, 0x00);
            }
            firstElement_ = current_.size();
        }
    } else if (current_.size() >= content_capacity()) {
        flush_record();
    }
    // The record number is absolute, so it stays valid while records ahead of it leave held_.
    Location at{records_closed(), current_.size()};
    current_.push_back(b);
    return at;
}

void ArchiveWriter::put_span(std::span<const std::uint8_t> bytes)
{
    // The first byte of each piece starts a record where one is full; the
    // rest of the piece fills the record's room in one copy.
    while (!bytes.empty()) {
        put(bytes.front());
        bytes = bytes.subspan(1);
        // After put() the record is open and holds at most its capacity, so the subtraction cannot
        // wrap and the copy below may bypass put().
        const std::size_t n = std::min(content_capacity() - current_.size(), bytes.size());
        current_.insert(current_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
    }
}

// Closes current_ with its framing and moves it to held_. A record without content is discarded,
// so closing twice in a row produces no empty record.
void ArchiveWriter::flush_record()
{
    if (at_record_start()) {
        current_.clear();
        return;
    }
    if (binary()) {
        if (options_.checkWords)
            current_.insert(current_.end(), 2, 0x00);  // the check word, filled in by finish()
        // The length field counts everything after itself, including the check word, which
        // therefore has to be appended first: a record of 2048 bytes gets 2046.
        put_be16(current_.data(), static_cast<std::uint32_t>(current_.size() - 2));
        // An offset of 0 remains when the record only continues data from an earlier one.
        put_be16(current_.data() + 2, static_cast<std::uint32_t>(firstElement_) | (options_.checkWords ? kRecordCheckBit : 0));
        firstElement_ = 0;
    } else {
        std::vector<std::uint8_t> rec;
        const CharTables& t = char_tables(options_.charset);
        // Framing of 75 characters (0x4B): digits 0, 4, B in front and B again behind. The leading
        // digits shift the offsets that put() returned, which does no harm because only trailers
        // keep offsets and add_trailer refuses the character form.
        std::size_t n = current_.size();
        rec.push_back(t.digit[(n >> 8) & 0xF]);
        rec.push_back(t.digit[(n >> 4) & 0xF]);
        rec.push_back(t.digit[n & 0xF]);
        append(rec, current_);
        rec.push_back(t.digit[n & 0xF]);
        current_ = std::move(rec);
    }
    // Must precede complete_trailers(), which takes this sum as the archive size up to and
    // including the record just closed. Length prefixes and line ends are not part of it.
    closedBytes_ += current_.size();
    held_.push_back(std::move(current_));
    current_.clear();
    // Counts have to be in place before a record is released, since release() computes the check
    // word and gives the bytes away.
    complete_trailers();
    release_records();
}

std::uint8_t& ArchiveWriter::byte_at(const Location& at)
{
    // Precondition: the record has not been released yet. For trailers this holds because
    // release_records() stops at the record with the first byte of the front trailer.
    return at.record == records_closed() ? current_[at.offset] : held_[at.record - heldFirst_][at.offset];
}

// Trailers whose last byte lies in a closed record get their counts: that
// record has just been closed, so the bytes of every closed record are the
// archive bytes up to and including it.
void ArchiveWriter::complete_trailers()
{
    // Trailers are placed one after another, so if the front one is not ready, none behind it is.
    // The placed flag is tested first because until then bytes may be empty and its last entry is
    // not the trailer's end.
    while (!trailers_.empty() && trailers_.front().placed && trailers_.front().bytes.back().record < records_closed()) {
        complete_trailer(trailers_.front());
        trailers_.pop_front();
    }
}

// Hands on the closed records that no pending trailer reaches into (a
// trailer being placed has its first byte in the current record or later).
void ArchiveWriter::release_records()
{
    const auto free_of_trailers = [this](std::size_t record) {
        return trailers_.empty() || trailers_.front().bytes.empty() || trailers_.front().bytes.front().record > record;
    };
    // A trailer that starts in record 5 and ends in record 6 keeps 5 held when it closes; closing
    // 6 completes the trailer and frees both, unless another trailer needs them.
    while (!held_.empty() && free_of_trailers(heldFirst_)) {
        int rc = release(held_.front());
        // Keeps the first failure but goes on draining, so held_ does not grow after the sink has
        // failed.
        if (rc_ == 0)
            rc_ = rc;
        // Removing the record and advancing heldFirst_ belong together: their sum is
        // records_closed(), the numbering that every Location relies on.
        held_.pop_front();
        ++heldFirst_;
    }
}

// A completed record: its check word, then to the sink (or kept).
int ArchiveWriter::release(std::vector<std::uint8_t>& rec)
{
    // Done this late because the trailer counts may have changed the record since it was closed.
    // The two check bytes are still zero when record_check() runs.
    if (binary() && options_.checkWords)
        put_be16(rec.data() + rec.size() - 2, record_check(rec.data(), rec.size()));
    // Both totals advance even after a sink failure, so they tell what was completed, not what the
    // sink accepted.
    released_ += 1;
    releasedBytes_ += rec.size();
    if (options_.sink == nullptr) {
        records_.push_back(std::move(rec));
        return 0;
    }
    // After a failed write the sink gets no further records, so none can follow a gap.
    if (rc_ != 0)
        return rc_;
    std::uint8_t prefix[2];
    if (options_.storage == StorageForm::LengthPrefixed) {
        // The prefix counts its own two bytes as well: a record of 2048 bytes is preceded by 2050.
        put_be16(prefix, static_cast<std::uint32_t>(rec.size() + 2));
        if (int rc = options_.sink->write(prefix); rc != 0)
            return rc;
    }
    if (int rc = options_.sink->write(rec); rc != 0)
        return rc;
    if (options_.storage == StorageForm::CharacterLines)
        return options_.sink->write(kLineEnd);
    return 0;
}

// Ends the current record at an element boundary.
void ArchiveWriter::pad_record()
{
    if (at_record_start()) {
        current_.clear();
        return;
    }
    // Character records may be short, so they are closed without padding.
    if (!binary()) {
        flush_record();
        return;
    }
    if (options_.storage == StorageForm::FixedRecords) {
        // Happens for example at 79 bytes in a record of 80 without check words. The first put()
        // fills the record, the second closes it and opens the next, so this path ends up closing
        // two records.
        if (content_capacity() - current_.size() == 1) {
            // One byte left: a lead byte here, and the next record carries a
            // one-byte unknown element before its own padding.
            put(0x00, true);
            put(0x01);
            put(kUnknownElementType);
        }
        // A lead byte followed by 0x00 ends the record's useful content.
        current_.resize(content_capacity(), 0x00);
    } else if (records_closed() == 0 && ((current_.size() + (options_.checkWords ? 2 : 0) - 2) & 0xFF) == 4) {
        // The constructor's adjustment covers full records only; this covers a first record that
        // ends early. With 262 bytes the length field would be 0x0104; the two zeros, a lead byte
        // and a 0x00, make it 0x0106.
        current_.insert(current_.end(), 2, 0x00);
    }
    flush_record();
}

int ArchiveWriter::start_new_record()
{
    if (finished_)
        return zc::kOutOfOrder;
    pad_record();
    return rc_;
}

// A binary element: lead byte (or the pending method-family marker when it
// falls on byte 4 of a record), one- or two-byte length, data.
void ArchiveWriter::put_element(std::span<const std::uint8_t> data, std::uint8_t lead, std::vector<Location>* where)
{
    Location at = put(lead, true);
    // An element that starts in mid-record leaves the marker pending for a later one.
    if (pendingMarker_ != kMarkerNone && at.offset == kRecordHeaderSize && at.record == records_closed()) {
        current_[at.offset] = pendingMarker_;
        pendingMarker_ = kMarkerNone;
    }
    std::size_t n = data.size();
    // Sizes from 128 up take two bytes with the top bit set: 300 (0x012C) is written as 81 2C.
    // Only 15 bits are available, so a size above 0x7FFF would lose its top bits.
    if (n < 0x80) {
        put(static_cast<std::uint8_t>(n));
    } else {
        put(static_cast<std::uint8_t>(0x80 | (n >> 8)));
        put(static_cast<std::uint8_t>(n));
    }
    // Goes byte by byte instead of through put_span() because a trailer needs the place of each
    // byte. The lead and length bytes are left out, so an index into where equals the index into
    // data.
    for (std::uint8_t b : data) {
        Location loc = put(b);
        if (where != nullptr)
            where->push_back(loc);
    }
}

// ---- Character form helpers -------------------------------------------------

void ArchiveWriter::put_letter_byte(std::uint8_t b)
{
    const CharTables& t = char_tables(options_.charset);
    put(t.digit[b >> 4]);
    put(t.digit[b & 0xF]);
}

// Three hexadecimal digits carry 12 bits, so lengths above 4095 would be cut off; callers bound
// their elements beforehand.
void ArchiveWriter::put_letter_length(std::size_t value)
{
    const CharTables& t = char_tables(options_.charset);
    put(t.digit[(value >> 8) & 0xF]);
    put(t.digit[(value >> 4) & 0xF]);
    put(t.digit[value & 0xF]);
}

// Type character (none when 0), three length digits, characters, check character.
void ArchiveWriter::put_char_element(std::uint8_t type, std::span<const std::uint8_t> chars)
{
    // A type of 0 marks a continuation: the further parts of a long header and the encoded pieces
    // after a segment element.
    if (type != 0)
        put(type);
    put_letter_length(chars.size());
    put_span(chars);
    put(char_tables(options_.charset).digit[chars.size() & 0xF]);
}

// ---- Member headers ---------------------------------------------------------

int ArchiveWriter::add_member_header(const MemberFields& member)
{
    if (finished_ || !header_fits(member))
        return zc::kOutOfOrder;
    // Counted before the header is built, since add_binary_header uses the new count as the
    // default member number and passes it to the sealer.
    memberCount_ += 1;
    // A member trailer reports only the blocks added since this reset; the file totals carry on.
    memberBytes_ = memberRecords_ = 0;
    return outcome(binary() ? add_binary_header(member) : add_char_header(member));
}

int ArchiveWriter::add_binary_header(const MemberFields& member)
{
    std::vector<std::uint8_t> h = header_fixed_part(member, member.headerCharset);
    append(h, member.name);
    append(h, member.attributes);
    // The user-data length stands before a security extension even when
    // there is no user data: readers take the bytes after the variable part
    // as user data first.
    if (member.hasUserData || member.security) {
        append_be16(h, static_cast<std::uint32_t>(member.userData.size()));
        append(h, member.userData);
    }
    if (member.security) {
        // Thirteen bytes follow: one for kind and version nibbles, four for the number, a zero and
        // seven for the time stamp. With this length field the extension takes 15 bytes.
        append_be16(h, kExtensionLength);
        // The kind goes into the high nibble: 0x11 for kEncryptOwn, 0x21 for kEncryptAes, 0x01
        // otherwise.
        int kind = member.encryption == kEncryptOwn ? 1 : member.encryption == kEncryptAes ? 2 : 0;
        h.push_back(static_cast<std::uint8_t>((kind << 4) | 1));
        append_be32(h, member.memberNumber != 0 ? member.memberNumber : memberCount_);
        h.push_back(0x00);
        append(h, member.timestamp);
    }
    if (member.security && options_.sealer != nullptr) {
        // The sealer is given the running count, not member.memberNumber, matching the number in
        // later ADC frame requests. It runs before any header byte is placed, so its failure
        // leaves the stream unchanged.
        int rc = options_.sealer->member_started(memberCount_, member.encryption);
        if (rc != 0)
            return rc;
    }
    if (member.marker != kMarkerNone) {
        // Makes the header the first element of a record, the only position where put_element can
        // use the marker.
        pad_record();
        pendingMarker_ = member.marker;
    }
    put_element(h);
    return 0;
}

int ArchiveWriter::add_char_header(const MemberFields& member)
{
    if (member.security)
        return zc::kOutOfOrder;  // the character form has no security extension
    const CharTables& t = char_tables(options_.charset);
    std::vector<std::uint8_t> fixed = header_fixed_part(member, options_.charset);
    // These three characters replace bytes 0 to 2 of the fixed part, which is why the digit pairs
    // below begin at byte 3. The type byte is expressed by the element's type character.
    std::vector<std::uint8_t> chars = {t.zero, member.headerCharset == kCharsetAscii ? t.letterA : t.letterE, t.two};
    auto pairs = [&](std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) {
            chars.push_back(t.digit[b >> 4]);
            chars.push_back(t.digit[b & 0xF]);
        }
    };
    pairs(std::span(fixed).subspan(3));
    // The name is copied as characters, not as digit pairs, so it must already be in the archive's
    // character set.
    append(chars, member.name);
    pairs(member.attributes);
    if (member.hasUserData) {
        std::uint8_t u[2];
        put_be16(u, static_cast<std::uint32_t>(member.userData.size()));
        pairs(u);
        pairs(member.userData);
    }
    // Elements of the maximal length ending in a blank continue the header.
    std::span<const std::uint8_t> rest = chars;
    std::uint8_t type = t.typeHeader;
    // A remainder of exactly the maximal length is split too. The last element is thus always
    // shorter than the maximum, cannot be taken for a continued one, and holds at least one
    // character.
    while (rest.size() >= kCharHeaderElementMax) {
        std::vector<std::uint8_t> part(rest.begin(), rest.begin() + (kCharHeaderElementMax - 1));
        part.push_back(t.blank);
        put_char_element(type, part);
        rest = rest.subspan(kCharHeaderElementMax - 1);
        type = 0;
    }
    put_char_element(type, rest);
    return 0;
}

// ---- Blocks -----------------------------------------------------------------

int ArchiveWriter::add_block(const BlockFields& block, std::span<const std::uint8_t> content)
{
    if (finished_ || block.bitmap.size() > kBitmapRoom)
        return zc::kOutOfOrder;
    int rc = binary() ? add_binary_block(block, content) : add_char_block(block, content);
    if (rc != 0)
        return rc;
    // Reached only for an accepted block, so a rejected one does not distort the trailer counts.
    memberBytes_ += block.originalBytes;
    memberRecords_ += block.originalRecords;
    totalBytes_ += block.originalBytes;
    totalRecords_ += block.originalRecords;
    return rc_;
}

namespace {

// Splits decoder-form content (2-byte length and bytes per piece) into pieces.
bool split_pieces(std::span<const std::uint8_t> content, std::vector<std::span<const std::uint8_t>>& pieces)
{
    // The pieces are views into content, which has to outlive them. A piece of length 0 is valid;
    // a cut-off length or piece gives false, with the earlier pieces already in the list.
    while (!content.empty()) {
        if (content.size() < 2)
            return false;
        std::size_t n = be16(content.data());
        if (n > content.size() - 2)
            return false;
        pieces.push_back(content.subspan(2, n));
        content = content.subspan(2 + n);
    }
    return true;
}

// Segment element of the binary form.
int binary_segment(const BlockFields& b, std::vector<std::uint8_t>& seg)
{
    std::uint8_t f = kSegFlagMark | kSegFlagWriter | (b.charset == kCharsetAscii ? kSegFlagAscii : 0);
    std::uint8_t sizeBits = static_cast<std::uint8_t>(b.blockSizeIndex & 0x1F);
    std::uint8_t restore = b.restoreOrder ? kMethodRestoreOrder : 0;
    bool single = b.recordCount == 1;
    switch (b.method) {
    case kMethodCX8:
    case kMethodVR8:
        // The count has one byte in the segment. A count of 1 is expressed by the flag alone and
        // the byte is left out, while 0 is written as a byte.
        if (b.recordCount > 0xFF)
            return zc::kOutOfOrder;
        f |= (b.method == kMethodVR8 ? kSegFlagVR8 : 0) | (single ? kSegFlagSingle : 0);
        seg = {f, static_cast<std::uint8_t>(restore | sizeBits)};
        if (!single)
            seg.push_back(static_cast<std::uint8_t>(b.recordCount));
        return 0;
    case kMethodADC: {
        // The count has 12 bits: the upper four share the method byte and the rest follow, so 300
        // (0x12C) puts 1 into the method byte and 2C after it.
        if (b.recordCount > 0xFFF)
            return zc::kOutOfOrder;
        bool aes = b.encryption == kEncryptAes;
        bool encrypted = b.encryption != kEncryptNone;
        std::uint8_t m = static_cast<std::uint8_t>((aes ? kGroupAES : kGroupADC) | (encrypted ? kMethodEncrypted : 0));
        if (single) {
            f |= kSegFlagSingle;
            seg = {f, m};
        } else {
            seg = {f, static_cast<std::uint8_t>(m | ((b.recordCount >> 8) & 0x0F)), static_cast<std::uint8_t>(b.recordCount)};
        }
        if (aes)
            seg.push_back(0x00);
        return 0;
    }
    case kMethodDC8:
        // Always flagged as a single record; recordCount is neither checked nor written for this
        // method.
        seg = {static_cast<std::uint8_t>(f | kSegFlagSingle), static_cast<std::uint8_t>(kGroupDC8 | restore | sizeBits)};
        return 0;
    case kMethodDC8Variant:
        // Here the count always takes two bytes, even when it is 1, and the single flag stays off.
        if (b.recordCount > 0xFFFF)
            return zc::kOutOfOrder;
        seg = {f, static_cast<std::uint8_t>(kGroupDC8 | restore | sizeBits)};
        append_be16(seg, b.recordCount);
        return 0;
    default:
        return zc::kOutOfOrder;
    }
}

}  // namespace

int ArchiveWriter::add_binary_block(const BlockFields& block, std::span<const std::uint8_t> content)
{
    // Segment and data are built completely before anything is placed, so a refused block leaves
    // no partial output in the records.
    std::vector<std::uint8_t> seg;
    int rc = binary_segment(block, seg);
    if (rc != 0)
        return rc;
    append(seg, block.bitmap);
    std::vector<std::uint8_t> wire;
    switch (block.method) {
    case kMethodCX8:
    case kMethodVR8: {
        std::vector<std::span<const std::uint8_t>> pieces;
        if (!split_pieces(content, pieces))
            return zc::kOutOfOrder;
        for (auto piece : pieces) {
            std::size_t n = piece.size();
            if (n > kMaxElementLength)
                return zc::kOutOfOrder;
            // Same length scheme as in put_element, except that an empty piece takes the two-byte
            // form 80 00.
            if (n > 0 && n < 0x80) {
                wire.push_back(static_cast<std::uint8_t>(n));
            } else {  // a length of 0 would read as the next lead byte
                wire.push_back(static_cast<std::uint8_t>(0x80 | (n >> 8)));
                wire.push_back(static_cast<std::uint8_t>(n));
            }
            append(wire, piece);
        }
        break;
    }
    case kMethodDC8:
    case kMethodDC8Variant: {
        // An empty block puts nothing after its segment element. The variant counts as empty only
        // without records; with records and no content it still writes a length of 0.
        bool empty = content.empty() && (block.method == kMethodDC8 || block.recordCount == 0);
        if (content.size() > 0xFFFF)
            return zc::kOutOfOrder;
        // With a count of 0 a length whose high byte is 0 reads as "no block".
        if (!empty && block.method == kMethodDC8Variant && block.recordCount == 0 && content.size() < 0x100)
            return zc::kOutOfOrder;
        if (!empty) {
            if (block.method == kMethodDC8)
                wire.push_back(kDC8Marker);
            append_be16(wire, static_cast<std::uint32_t>(content.size()));
            append(wire, content);
        }
        break;
    }
    case kMethodADC: {
        // ADC frames come from the sealer even when the block is not encrypted.
        if (options_.sealer == nullptr)
            return zc::kOutOfOrder;
        AdcFrameRequest request{content, block.origLength, block.lengthSectionSize, block.encryption, memberCount_};
        std::vector<std::uint8_t> frame;
        rc = options_.sealer->seal_adc_frame(request, frame);
        if (rc != 0)
            return rc;
        append_be32(wire, static_cast<std::uint32_t>(frame.size()));
        append(wire, frame);
        break;
    }
    default:
        return zc::kOutOfOrder;
    }
    if (seg.size() > kElementLengthLimit)
        return zc::kOutOfOrder;
    // Only the segment is an element. The data follows without a lead byte, and put_span() does
    // not report element starts, so records holding only block data keep an offset of 0.
    put_element(seg);
    put_span(wire);
    return 0;
}

int ArchiveWriter::add_char_block(const BlockFields& block, std::span<const std::uint8_t> content)
{
    if (block.method != kMethodCX7 || block.recordCount > 0xFF)
        return zc::kOutOfOrder;
    std::vector<std::span<const std::uint8_t>> pieces;
    if (!split_pieces(content, pieces))
        return zc::kOutOfOrder;
    // Checked for all pieces before the segment element goes out, so nothing has to be taken back.
    // Only the first piece may not be empty.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].size() > kMaxCx7Piece || (i == 0 && pieces[i].empty()))
            return zc::kOutOfOrder;
    const CharTables& t = char_tables(options_.charset);
    bool single = block.recordCount == 1;
    std::uint8_t f = kSegFlagMark | kSegFlagWriter | (options_.charset == kCharsetAscii ? kSegFlagAscii : 0) |
                     (single ? kSegFlagSingle : 0);
    std::uint8_t m = static_cast<std::uint8_t>((block.restoreOrder ? kMethodRestoreOrder : 0) | (block.blockSizeIndex & 0x7F));
    std::vector<std::uint8_t> chars;
    // Three bytes make six digits, hence the 6 subtracted from the blank fill below. For a single
    // record the count is written as 0 and the flag tells the rest.
    for (std::uint8_t b : {f, m, static_cast<std::uint8_t>(single ? 0 : block.recordCount)}) {
        chars.push_back(t.digit[b >> 4]);
        chars.push_back(t.digit[b & 0xF]);
    }
    chars.insert(chars.end(), kCharSegmentFixed - 6, t.blank);
    for (std::uint8_t b : block.bitmap) {
        chars.push_back(t.digit[b >> 4]);
        chars.push_back(t.digit[b & 0xF]);
    }
    if (chars.size() > kCharRecordMax)
        return zc::kOutOfOrder;
    put_char_element(t.typeSegment, chars);
    for (auto piece : pieces)
        put_char_element(0, piece);
    return 0;
}

// ---- Trailers ---------------------------------------------------------------

int ArchiveWriter::add_member_trailer(const TrailerFields& trailer) { return add_trailer(false, trailer); }
int ArchiveWriter::add_file_trailer(const TrailerFields& trailer) { return add_trailer(true, trailer); }

int ArchiveWriter::add_trailer(bool fileTrailer, const TrailerFields& layout)
{
    if (finished_ || !binary())
        return zc::kOutOfOrder;
    PendingTrailer t;
    t.fileTrailer = fileTrailer;
    // Totals are taken now; blocks added after this call do not change the trailer.
    t.originalBytes = fileTrailer ? totalBytes_ : memberBytes_;
    t.originalRecords = fileTrailer ? totalRecords_ : memberRecords_;
    t.layout = layout;
    std::size_t authLength = layout.encryption == kEncryptOwn ? kTrailerAuthOwn : layout.encryption == kEncryptAes ? kTrailerAuthAes : 0;
    std::vector<std::uint8_t> data(kTrailerSize + authLength, 0x00);
    // The low nibble is 7 for a member trailer and F for a file trailer. The number is at bytes 1
    // to 4, the time stamp at 6 to 12, and bytes 13 to 44 stay zero until complete_trailer() fills
    // in the counts.
    data[0] = static_cast<std::uint8_t>(0x07 | (fileTrailer ? 0x08 : 0x00) | (layout.encryption & 0xF0));
    put_be32(data.data() + 1, layout.memberNumber != 0 ? layout.memberNumber : memberCount_);
    std::copy(layout.timestamp.begin(), layout.timestamp.end(), data.begin() + 6);
    // Without a sealer the authentication bytes stay zero. A sealer failure returns before the
    // trailer is queued.
    if (authLength != 0 && options_.sealer != nullptr) {
        int rc = options_.sealer->trailer_value(fileTrailer, layout.encryption, data.data(),
                                                std::span(data).subspan(kTrailerSize));
        if (rc != 0)
            return rc;
    }
    // Queued before its bytes are placed: a record its first bytes fill is
    // closed while the rest is still to come, and must wait for the counts.
    trailers_.push_back(std::move(t));
    // The reference survives the calls below: closing a record may pop earlier trailers, but
    // removing the front of a deque leaves the other elements in place, and this one cannot be
    // popped while placed is false.
    PendingTrailer& placed = trailers_.back();
    put_element(data, 0x00, &placed.bytes);
    placed.placed = true;
    return rc_;
}

// Fills in the counts of a trailer once the record holding its last byte
// is closed. Member trailer: the archive records and bytes since the record
// of the previous member trailer; file trailer: since the start.
void ArchiveWriter::complete_trailer(PendingTrailer& t)
{
    // Record numbers start at 0, so a last byte in record 4 means 5 records. closedBytes_ fits
    // that same record because trailers are completed right after each close.
    std::uint64_t zks = t.bytes.back().record + 1, zkb = closedBytes_;
    if (!t.fileTrailer) {
        std::uint64_t records = zks, bytes = zkb;
        // If the previous member trailer ended in record 4 and this one in record 9, the count is
        // 10 - 5 = 5. A second member trailer ending in the same record gets 0 records and 0
        // bytes.
        zks -= markRecords_;
        zkb -= markBytes_;
        markRecords_ = records;
        markBytes_ = bytes;
    }
    std::uint8_t counts[32];
    // The casts let a negative bias work by wrap-around: adding -1 as an unsigned 64-bit value
    // subtracts 1.
    put_be64(counts, t.originalBytes + static_cast<std::uint64_t>(t.layout.originalBytesBias));
    put_be64(counts + 8, t.originalRecords + static_cast<std::uint64_t>(t.layout.originalRecordsBias));
    put_be64(counts + 16, zkb + static_cast<std::uint64_t>(t.layout.archiveBytesBias));
    put_be64(counts + 24, zks + static_cast<std::uint64_t>(t.layout.archiveRecordsBias));
    // Set one by one because the trailer may be spread over several records.
    for (std::size_t i = 0; i < sizeof counts; ++i)
        byte_at(t.bytes[13 + i]) = counts[i];
}

// ---- Raw content for fixtures -----------------------------------------------

int ArchiveWriter::add_raw_element(std::span<const std::uint8_t> data)
{
    if (finished_ || !binary() || data.size() > kElementLengthLimit)
        return zc::kOutOfOrder;
    put_element(data);
    return rc_;
}

int ArchiveWriter::add_raw_bytes(std::span<const std::uint8_t> bytes)
{
    if (finished_)
        return zc::kOutOfOrder;
    // These bytes neither count as an element start nor take a pending marker, even where they
    // contain complete elements.
    put_span(bytes);
    return rc_;
}

int ArchiveWriter::add_skip_element(std::span<const std::uint8_t> characters)
{
    // The whole text goes into one element, so it is bounded by what the three length digits can
    // express.
    if (finished_ || binary() || characters.size() > kCharRecordMax)
        return zc::kOutOfOrder;
    put_char_element(char_tables(options_.charset).typeSkip, characters);
    return rc_;
}

// ---- Completion and output --------------------------------------------------

int ArchiveWriter::finish()
{
    // A second call changes nothing and repeats the first result.
    if (finished_)
        return rc_;
    finished_ = true;
    pad_record();  // closes the last record: every trailer is complete
    return rc_;
}

std::vector<std::uint8_t> ArchiveWriter::image() const
{
    // Applies the same framing as release(). With a sink the result is empty, since records_ is
    // not filled then; before finish() the record in progress and the held ones are absent.
    std::vector<std::uint8_t> out;
    for (const auto& rec : records_) {
        if (options_.storage == StorageForm::LengthPrefixed)
            append_be16(out, static_cast<std::uint32_t>(rec.size() + 2));
        append(out, rec);
        if (options_.storage == StorageForm::CharacterLines)
            append(out, kLineEnd);
    }
    return out;
}

int ArchiveWriter::write_file(const std::string& path) const
{
    std::vector<std::uint8_t> bytes = image();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f)
        return zc::system_error(errno);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return zc::system_error(errno);
    // Buffered data may fail only when it is flushed, and the deleter discards the result of
    // fclose, so the flush is checked here.
    if (std::fflush(f.get()) != 0)
        return zc::system_error(errno);
    return 0;
}

}  // namespace archive
