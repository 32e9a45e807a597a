// Key-management exit: a procedure in a separately supplied library that
// returns the key of an encrypted archive instead of a typed password.
#pragma once
#include <cstdint>

#include "params/run_settings.h"

// The exit in use: its names (the request's, or the defaults), the loaded
// library and procedure, its buffers and the key it returned last.
struct KeyExitState {
    LName library;
    char procedure[34];
    char* kmParm;         // the request's exit parameter, or ownParm
    char* ownParm;        // an empty parameter when the request gave none
    std::int32_t kmParmLen;
    void* kmModule;
    void* kmProc;
    unsigned char* kmKeyBuf;
    std::int32_t kmKeyCap;
    std::int32_t kmKeyLen;
    char* kmMsgBuf;
    std::int32_t kmMsgCap;
    std::int32_t kmMsgLen;
    unsigned char key[65];  // the key of the last successful call (never logged)
    std::int32_t keyLen;
    bool secretHeld;  // a key was taken: the process is not dumpable
};

// Function codes of the exit call.
enum KmFunction : std::int32_t { kKmOpen = -1, kKmRead = 0, kKmWrite = 1 };

// Sets up, loads and opens the exit the settings ask for: 0 (also when no
// exit is wanted), 348 (both a password and an exit), 40, 41 (library or
// procedure not found), 43 (the opening call failed) or -1.
std::int32_t km_start(KeyExitState& exit, const RunSettings& settings);
// Calls the loaded exit; returns 0, 43 or -1.
std::int32_t km_call(KeyExitState& exit, std::int32_t function, const unsigned char* data,
                     std::int32_t dataLength);
// Releases the exit's buffers and the library and wipes the key.
void km_release(KeyExitState& exit);
