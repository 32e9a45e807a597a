/*
 * Cuts an archive held in memory into physical records, taken from a ready list or from a raw file
 * image. For an image, the constructor picks the storage form once from the leading bytes, and
 * each next_record call then goes to the cutter for that form. The cutters share one read
 * position, and the spans they return point into the caller's bytes, which must outlive the
 * source.
 */
#include "archive/read/record_source.h"

#include "archive/format.h"
#include "support/codes.h"

#include <algorithm>

namespace archive {

int MemoryRecordSource::next_record(std::span<const std::uint8_t>& record)
{
    if (next_ >= records_.size())
        return code(Flow::EndOfData);
    record = records_[next_++];
    return 0;
}

namespace {
constexpr std::size_t kDetectBytes = 18;
constexpr std::size_t kDefaultFixedLength = 32760;

bool is_type_letter(std::uint8_t c, int charset)
{
    const CharTables& t = char_tables(charset);
    return c == t.typeHeader || c == t.typeSegment;
}

// Length of a character-form record from its three letter digits + 4, or 0.
std::size_t char_record_length(const std::uint8_t* p, int charset)
{
    // Digits 1, 0, 2 give 256 + 0 + 2, plus 4 = 262. A valid result is at least 4, which leaves 0
    // free to mean a bad digit.
    int d0 = letter_digit_value(p[0], charset), d1 = letter_digit_value(p[1], charset),
        d2 = letter_digit_value(p[2], charset);
    if (d0 < 0 || d1 < 0 || d2 < 0)
        return 0;
    return static_cast<std::size_t>(d0 * 256 + d1 * 16 + d2) + 4;
}
}  // namespace

StorageDetection detect_storage(std::span<const std::uint8_t> s)
{
    StorageDetection d;
    if (s.empty()) {
        d.rc = 30;
        return d;
    }
    if (s.size() < kDetectBytes) {
        d.rc = code(Msg::NotArchive);
        return d;
    }
    if (s[3] == 0x04) {
        d.form = StorageForm::FixedRecords;
        // The two length bytes stay in the record, so they are added: 0x7F 0xF6 gives 32758 + 2 =
        // 32760.
        d.recordLength = 256u * s[0] + s[1] + 2;
    } else if (s[5] == 0x04) {
        d.form = StorageForm::LengthPrefixed;
        d.recordLength = 256u * s[0] + s[1];
    } else if (is_type_letter(s[3], kCharsetAscii) || is_type_letter(s[3], kCharsetEbcdic)) {
        d.form = StorageForm::CharacterLines;
        d.charset = is_type_letter(s[3], kCharsetAscii) ? kCharsetAscii : kCharsetEbcdic;
        d.recordLength = char_record_length(s.data(), d.charset);
    } else {
        // An unrecognised start is not an error here; the image is cut at the default length.
        d.form = StorageForm::FixedRecords;
        d.recordLength = kDefaultFixedLength;
    }
    return d;
}

ArchiveImageSource::ArchiveImageSource(std::span<const std::uint8_t> image) : image_(image), detection_(detect_storage(image)) {}

int ArchiveImageSource::next_record(std::span<const std::uint8_t>& record)
{
    if (detection_.rc != 0)
        return detection_.rc;
    switch (detection_.form) {
    case StorageForm::FixedRecords: return next_fixed(record);
    case StorageForm::LengthPrefixed: return next_prefixed(record);
    case StorageForm::CharacterLines: return next_line(record);
    }
    return code(Flow::EndOfData);
}

int ArchiveImageSource::next_fixed(std::span<const std::uint8_t>& record)
{
    std::size_t length = detection_.recordLength;
    if (pos_ >= image_.size() || length == 0)
        return code(Flow::EndOfData);
    // The last record may be short: 70000 bytes at 32760 give 32760, 32760 and 4480.
    std::size_t n = std::min(length, image_.size() - pos_);
    record = image_.subspan(pos_, n);
    pos_ += n;
    return 0;
}

int ArchiveImageSource::next_prefixed(std::span<const std::uint8_t>& record)
{
    if (image_.size() - pos_ < 2)
        return code(Flow::EndOfData);
    std::size_t total = be16(image_.data() + pos_);
    // The prefix counts its own two bytes, so 80 means 78 bytes of data. A value below 2 would
    // make the subtraction wrap.
    if (total < 2)
        return code(Msg::FormatError);
    std::size_t n = std::min(total - 2, image_.size() - pos_ - 2);
    record = image_.subspan(pos_ + 2, n);
    pos_ += 2 + n;
    return 0;
}

int ArchiveImageSource::next_line(std::span<const std::uint8_t>& record)
{
    const std::uint8_t letterA = char_tables(detection_.charset).letterA;
    while (pos_ < image_.size() && image_[pos_] < letterA) {
        // The position stays on the 0x1A, so later calls report the end again.
        if (image_[pos_] == 0x1A)
            return code(Flow::EndOfData);
        ++pos_;
    }
    // The length needs three characters; fewer would be read past the image.
    if (image_.size() - pos_ < 3)
        return code(Flow::EndOfData);
    std::size_t length = char_record_length(image_.data() + pos_, detection_.charset);
    if (length == 0)
        return code(Msg::FormatError);
    std::size_t n = std::min(length, image_.size() - pos_);
    record = image_.subspan(pos_, n);
    pos_ += n;
    return 0;
}

}  // namespace archive
