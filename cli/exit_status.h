// Exit statuses of the zolt program, the same for every subcommand, and
// their derivation from the engine's return codes.
#pragma once
#include <cstdint>

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitEngineError = 1,     // any other engine error
    kExitUsage = 2,           // the command line is wrong
    kExitDamagedArchive = 3,  // damaged or unreadable archive
    kExitPassword = 4,        // wrong or missing password or key
    kExitOutput = 5,          // an output could not be written
};

// The exit status for an engine return code (0 gives success).
int exit_status_for(std::int32_t code);

// The text of the exit statuses for --help.
extern const char* const kExitStatusHelp;
