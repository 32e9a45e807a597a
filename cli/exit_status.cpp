#include "exit_status.h"

#include "support/codes.h"

namespace {

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
    int status;
};

// Codes by kind of failure; the origin flags are taken off first.
constexpr CodeRange kCodeKinds[] = {
    {10, 19, kExitDamagedArchive},   {60, 80, kExitDamagedArchive}, {141, 145, kExitDamagedArchive},
    {351, 357, kExitDamagedArchive},
    {29, 29, kExitPassword},         {40, 43, kExitPassword},       {348, 348, kExitPassword},
};

constexpr std::uint32_t kOriginMask = 0xF0000000u;
constexpr std::uint32_t kLowBits = 0x00FFFFFFu;

}  // namespace

const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  other engine error\n"
    "  2  usage error\n"
    "  3  damaged or unreadable archive (codes 10-19, 60-80, 141-145, 351-357)\n"
    "  4  wrong or missing password or key (codes 29, 40-43, 348)\n"
    "  5  an output could not be written\n"
    "On failure the last line on standard error reads \"zolt: return code N\".\n";

int exit_status_for(std::int32_t code)
{
    if (code == 0)
        return kExitSuccess;
    const auto word = static_cast<std::uint32_t>(code);
    const std::uint32_t origin = word & kOriginMask;
    if (origin == zc::kFlagOutput)
        return kExitOutput;
    if (code == zc::kNoMemory)
        return kExitEngineError;
    if (zc::is_system_error(word))  // an operating-system error of reading the archive
        return origin == zc::kFlagArchive ? kExitDamagedArchive : kExitEngineError;
    const std::uint32_t low = word & kLowBits;
    for (const CodeRange& r : kCodeKinds)
        if (low >= r.first && low <= r.last)
            return r.status;
    return kExitEngineError;
}
