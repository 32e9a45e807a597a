// Key-management exit: a procedure in a separately supplied library that
// returns the key of an encrypted archive instead of a typed password.
#pragma once
#include <cstdint>

struct RunContext;

// Function codes of the exit call.
enum KmFunction : std::int32_t { kKmOpen = -1, kKmRead = 0, kKmWrite = 1 };

// 1 when an exit is wanted and ready to load, 0 otherwise; *rc gets 348 or
// -1 on failure, 0 otherwise.
int km_setup(RunContext* ctx, std::int32_t* rc);
// Loads the library (once) and finds the procedure; *rc 0, 40, 41 or -1.
void* km_load(std::int32_t* rc, void** module, const char* libraryName, const char* procName);
void km_unload(void** module);
// Set-up, loading and the opening call of the exit the context asks for:
// 0 (also when none is wanted) or the failing step's code (348, 40, 41, 43,
// -1), reported in the log.
std::int32_t km_prepare(RunContext* ctx);
// Calls the loaded exit; returns 0 or 43.
int km_call(RunContext* ctx, std::int32_t function, const unsigned char* data, std::int32_t dataLength);
// Releases the exit's buffers and the library.
void km_release(RunContext* ctx);
