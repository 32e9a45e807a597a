// Status codes and markers shared by every engine subsystem.
// Small positive codes are message numbers of the catalogue.
#pragma once
#include <cstdint>

namespace zc {
constexpr int kOk = 0;
constexpr int kNoMemory = -1;       // also: bad handle, call out of order
constexpr int kEndOfData = 2;       // internal: end of data / nothing found
constexpr int kSkipRecord = 3;      // internal: skip this record
constexpr int kNextMember = 6;      // internal: next member / changed block attributes
constexpr int kPasswordQuestion = 7;  // internal: a password is needed
constexpr int kPassedOver = 9;      // internal: nothing (more) to show / member passed over
constexpr int kAllocDuringRun = 999;

constexpr std::uint32_t kFlagOutput = 0xA0000000u;   // error of the output file
constexpr std::uint32_t kFlagInput = 0xE0000000u;    // input file or input deletion
constexpr std::uint32_t kFlagArchive = 0xF0000000u;  // archive file layer
constexpr std::uint32_t kSystemError = 0x0F000000u;  // + errno: operating-system error

constexpr std::int32_t kUnset = static_cast<std::int32_t>(0x80000001u);
constexpr std::uint8_t kUnsetSwitch = 255;

// True when bits 24 to 27 are all set: the low 24 bits are an errno value.
constexpr bool is_system_error(std::uint32_t code) { return (code & 0x0F000000u) == 0x0F000000u; }
constexpr std::int32_t system_error(int err) { return static_cast<std::int32_t>(kSystemError + static_cast<std::uint32_t>(err)); }
}  // namespace zc
