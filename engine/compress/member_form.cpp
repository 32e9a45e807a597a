#include "compress/member_form.h"

#include "files/record_formats.h"

namespace {

// The information's two bytes after the format: the delimiter of a format
// that has one (first byte, then the second or 0), or the pad character of
// asn1_blk followed by 0.
void add_delimiter(std::vector<std::uint8_t>& attributes, std::int32_t delimiter)
{
    const auto d = static_cast<std::uint32_t>(delimiter);
    attributes.push_back(static_cast<std::uint8_t>(d));
    attributes.push_back((d >> 24) == 2 ? static_cast<std::uint8_t>(d >> 8) : 0x00);
}

}  // namespace

MemberForm member_form(std::int32_t deliveredFormat, const PlainAttributes& opened, std::uint8_t pad)
{
    MemberForm form{deliveredFormat, 0, 0, {}};
    form.recordSize = opened.recSize > 0 ? static_cast<std::uint32_t>(opened.recSize) : 0;
    form.blockSize = opened.blockSize > 0 ? static_cast<std::uint32_t>(opened.blockSize) : 0;
    // Every code fits the byte: the formats run up to 224.
    form.attributes.push_back(static_cast<std::uint8_t>(deliveredFormat));
    if (deliveredFormat == recfmt::kText || deliveredFormat == recfmt::kAsn1Stream)
        add_delimiter(form.attributes, opened.delimiter);
    else if (deliveredFormat == recfmt::kAsn1Blk)
        add_delimiter(form.attributes, static_cast<std::int32_t>(0x01000000u | pad));
    return form;
}
