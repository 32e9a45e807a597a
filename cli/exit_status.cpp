#include "exit_status.h"

#include "support/codes.h"

namespace {

struct CodeRange {
    Msg first;
    Msg last;
    int status;
};

// Messages by kind of failure, as ranges of their numbers; the origin flags
// are taken off first.
constexpr CodeRange kCodeKinds[] = {
    {Msg::NotArchive, Msg::SplitArchivePart1, kExitDamagedArchive},  // the archive file's layout
    {Msg::NegativeLength, Msg::NegativeLength, kExitDamagedArchive}, // a decoded block
    {Msg::BadData, Msg::CharCheck, kExitDamagedArchive},             // the compressed data
    {Msg::ColumnFault, Msg::Vr8CheckByte, kExitDamagedArchive},      // the decoders' own faults
    {Msg::MemberNumber, Msg::AesBlockAuth, kExitDamagedArchive},     // counts, trailers, AES checks
    {Msg::WrongPassword, Msg::WrongPassword, kExitPassword},
    {Msg::KeyExitNotLoaded, Msg::KeyExitFailed, kExitPassword},
    {Msg::PasswordAndExit, Msg::PasswordAndExit, kExitPassword},
};

}  // namespace

const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  other engine error\n"
    "  2  usage error\n"
    "  3  damaged or unreadable archive (codes 10-19, 25, 60-80, 141-145, 351-357)\n"
    "  4  wrong or missing password or key (codes 29, 40-43, 348)\n"
    "  5  an output could not be written\n"
    "On failure the last line on standard error reads \"zolt: return code N\".\n";

int exit_status_for(std::int32_t code)
{
    if (code == 0)
        return kExitSuccess;
    const auto word = static_cast<std::uint32_t>(code);
    const std::uint32_t origin = word & zc::kOriginBits;
    if (origin == zc::kFlagOutput)
        return kExitOutput;
    if (code == zc::kNoMemory)
        return kExitEngineError;
    if (zc::is_system_error(word))  // an operating-system error of reading the archive
        return origin == zc::kFlagArchive ? kExitDamagedArchive : kExitEngineError;
    const auto number = static_cast<std::int32_t>(word & zc::kMessageBits);
    for (const CodeRange& r : kCodeKinds)
        if (number >= ::code(r.first) && number <= ::code(r.last))
            return r.status;
    return kExitEngineError;
}
