// Status codes and markers shared by every engine subsystem.
//
// A status is one 32-bit code: 0 success, -1 no memory (or a bad handle, a
// call out of order), a message number of the catalogue (enum class Msg,
// generated from data/zoltmsg.txt), or an internal flow state (enum class
// Flow) that never leaves the engine. The top four bits may carry an origin
// flag, and 0x0F000000 + errno marks an operating-system error.
#pragma once
#include <cstdint>

#include "messages/message_ids.h"

// Internal flow states. Their numbers are fixed by the read interface's
// callers; they are never reported as messages.
enum class Flow : std::int32_t {
    EndOfData = 2,         // end of data, nothing (more) found
    SkipRecord = 3,        // skip this record
    NextMember = 6,        // next member, or the block attributes changed
    PasswordQuestion = 7,  // a password is needed
    PassedOver = 9,        // nothing (more) to show, a member passed over
};

// The code of a message or flow state, and comparisons of a code with them.
constexpr std::int32_t code(Msg m) { return static_cast<std::int32_t>(m); }
constexpr std::int32_t code(Flow f) { return static_cast<std::int32_t>(f); }
constexpr bool operator==(std::int32_t c, Msg m) { return c == code(m); }
constexpr bool operator==(std::int32_t c, Flow f) { return c == code(f); }

namespace zc {
constexpr int kOk = 0;
// -1 is the interface's one code for three faults; each site names its own.
constexpr int kNoMemory = -1;
constexpr int kBadHandle = -1;    // a handle whose self pointer does not match
constexpr int kOutOfOrder = -1;   // a call the handle's state does not allow

constexpr std::uint32_t kFlagOutput = 0xA0000000u;   // error of the output file
constexpr std::uint32_t kFlagInput = 0xE0000000u;    // input file or input deletion
constexpr std::uint32_t kFlagArchive = 0xF0000000u;  // archive file layer
constexpr std::uint32_t kSystemError = 0x0F000000u;  // + errno: operating-system error

constexpr std::int32_t kUnset = static_cast<std::int32_t>(0x80000001u);
constexpr std::uint8_t kUnsetSwitch = 255;

constexpr std::uint32_t kOriginBits = 0xF0000000u;   // where the origin flags sit
constexpr std::uint32_t kMessageBits = 0x00FFFFFFu;  // the message number or errno under them

// True when bits 24 to 27 are all set: the low 24 bits are an errno value.
constexpr bool is_system_error(std::uint32_t code) { return (code & 0x0F000000u) == 0x0F000000u; }
constexpr std::int32_t system_error(int err) { return static_cast<std::int32_t>(kSystemError + static_cast<std::uint32_t>(err)); }
// The errno value of a system-error code.
constexpr int system_error_number(std::uint32_t code) { return static_cast<int>(code & kMessageBits); }
}  // namespace zc
