// Helpers shared by the plain-file open, writer and reader.
#pragma once
#include <cstdint>

#include "files/basic_io.h"
#include "files/plain_file.h"
#include "support/codes.h"

namespace plain {

inline bool valid_handle(const PlainFile* file) { return file && file->self == file; }

// Writes the system's text of a system-error result to the log.
void report_system_error(std::int32_t result);

// Prepares the transfer-format state for a format (80 to 207).
void prepare_dtaus(PlainFile& file);

// Read side of the open: detection of archive files and read buffer rules.
std::int32_t open_for_reading(PlainFile& file, PlainAttributes& attrs);

}  // namespace plain
