// Record and byte primitives of the control block, shared by the element
// reader and the block reader. Not part of the public interface.
#pragma once
#include "archive/read/archive_control.h"

namespace archive::detail {

// Reads the next physical record (binary or character form) and makes its
// content current: 0, 2 at the end of the file, or an error code.
int load_record(ArchiveControl& c);

// Binary form: the next byte of the element stream, loading records as
// needed; 2 at the end of the file.
int peek_byte(ArchiveControl& c, std::uint8_t& b);
int take_byte(ArchiveControl& c, std::uint8_t& b);
// Copies n bytes of the stream (passes over them when dst is null); 2 when
// the file ends before them.
int take_bytes(ArchiveControl& c, std::uint8_t* dst, std::size_t n);

// Character form: the next character with its record's character set.
int peek_char(ArchiveControl& c, CharCell& cell);
int take_char(ArchiveControl& c, CharCell& cell);
// Three letter digits: their value, and the value of the third (which the
// check character after the data repeats). 2 at the end of the file, 11 for
// a non-digit.
int take_char_length(ArchiveControl& c, std::size_t& value, int& third);

// Passes over the block of the current data segment without checking it.
int skip_block(ArchiveControl& c);

inline bool is_blank(const CharCell& cell) { return cell.raw == char_tables(cell.charset).blank; }

}  // namespace archive::detail
