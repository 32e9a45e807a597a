// The order of the records of a banking transfer file (A, C*, E) and its
// character sets, shared by the DTAUS reader and writer and the EAF reader.
#pragma once
#include <cstdint>

#include "files/plain_file.h"

namespace plain::transfer_sequence {

constexpr std::int32_t kStart = 0, kAfterA = 1, kAfterE = 2;

inline bool input_ebcdic(const DtausState& d) { return d.inLetters[0] == 0xC1; }
inline bool output_ebcdic(const DtausState& d) { return d.outLetters[0] == 0xC1; }

// The record type may come now: A first, C only after A, E closes.
inline const char* sequence_fault(const DtausState& d, char type)
{
    if (type == 'A' && d.sequence != kStart)
        return "A record after the file has begun";
    if (type != 'A' && d.sequence == kStart)
        return "the file does not begin with an A record";
    return nullptr;
}

}  // namespace plain::transfer_sequence
