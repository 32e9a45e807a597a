// What a member header says about the records of an input: its record
// format and size, and the file information the member carries so that
// unpacking writes the records back in their own form.
#pragma once
#include <cstdint>
#include <vector>

#include "files/plain_file.h"

struct MemberForm {
    std::int32_t recordFormat;  // the format of the records as read
    std::uint32_t recordSize;
    std::uint32_t blockSize;
    std::vector<std::uint8_t> attributes;  // file information: format, then delimiter or pad character
};

// deliveredFormat: plain_record_form of the open input; opened: the
// attributes its open wrote back; pad: the pad character the reader uses
// (asn1_blk).
MemberForm member_form(std::int32_t deliveredFormat, const PlainAttributes& opened, std::uint8_t pad);
