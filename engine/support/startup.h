// Start-up files and program paths: the program file, the message catalogue
// and the definitions record, loaded once per process.
#pragma once
#include <cstdint>
#include <string>

struct StartupError {
    int code;             // last result code of a failing step
    const char* name;     // file concerned (never null; may be empty)
    int osError;          // last operating-system error (errno)
    const char* osName;   // file concerned by that error
};

int engine_set_program_file(const char* name);
int engine_startup(const char* name);
int definitions_load(const char* path);
StartupError startup_error();

// Recording by the loaders.
void startup_record_error(int code, const char* name);
void startup_record_os_error(int err, const char* name);

// Paths and the loaded record (null when none is loaded).
const char* program_directory();
// A data file shipped with the program (a code table, ...): beside the
// program, else in ../share/zolt/ as installed; the path beside the program
// when it is in neither place.
std::string shipped_file_path(const char* file);
const char* catalogue_path();
const char* definitions_path();
const std::uint8_t* definitions_record();
constexpr int kDefinitionsSize = 3068;
