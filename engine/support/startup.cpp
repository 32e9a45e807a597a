/*
 * Finds the message catalogue and the definitions file from the program's directory, checks that
 * both can be used, then loads the catalogue and after it the definitions. Paths, the loaded
 * record and the last error live in one process-wide state, which two threads must not change at
 * once. engine_set_program_file can store a program name beforehand, which engine_startup takes
 * when it is given none. Steps that fail here return a code and record it with a name, plus an
 * errno where the system gave one, for startup_error and log_startup_error to pick up.
 */
#include "support/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/catalogue.h"
#include "messages/log.h"
#include "support/codes.h"
#include "support/checksums.h"
#include "support/heap.h"
#include "support/platform.h"

namespace {

struct StartupState {
    char* programFile = nullptr;
    char* programDir = nullptr;
    char* cataloguePath = nullptr;
    char* definitionsPath = nullptr;
    std::uint8_t* definitions = nullptr;
    int code = 0;
    std::string name;
    int osError = 0;
    std::string osName;
};
StartupState g_state;

// osError must go back to 0 as well: log_startup_error chooses its output by it, and an old errno
// would be shown for a new failure.
void clear_status()
{
    g_state.code = 0;
    g_state.name.clear();
    g_state.osError = 0;
    g_state.osName.clear();
}

// The program file name up to and including its last '/'; a name without a
// separator gives the empty directory (the current directory).
std::string directory_of(const char* name)
{
    std::string s = name ? name : "";
    std::size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Start-up files lie next to the program; when not there, in
// ../share/zolt/ relative to the program directory.
std::string locate(const std::string& dir, const char* file)
{
    std::string beside = dir + file;
    if (platform::file_usable(beside.c_str()))
        return beside;
    std::string shared = (dir.empty() ? std::string("./") : dir) + "../share/zolt/" + file;
    if (platform::file_usable(shared.c_str()))
        return shared;
    // Neither place has the file. The path beside the program goes back, so that the caller's own
    // check fails on it and sets errno for that path.
    return beside;
}

// The old block is freed before the copy is made, so after a failed allocation the slot is null
// and the earlier path is gone.
bool store(char*& slot, const std::string& value)
{
    heap_free_clear(slot);
    slot = heap_strdup(value.c_str());
    return slot != nullptr;
}

}  // namespace

void startup_record_error(int code, const char* name)
{
    g_state.code = code;
    g_state.name = name ? name : "";
}

void startup_record_os_error(int err, const char* name)
{
    g_state.osError = err;
    g_state.osName = name ? name : "";
}

StartupError startup_error()
{
    return {g_state.code, g_state.name.c_str(), g_state.osError, g_state.osName.c_str()};
}

const char* program_directory() { return g_state.programDir ? g_state.programDir : ""; }
std::string shipped_file_path(const char* file) { return locate(program_directory(), file); }
const char* catalogue_path() { return g_state.cataloguePath; }
const char* definitions_path() { return g_state.definitionsPath; }
const std::uint8_t* definitions_record() { return g_state.definitions; }

int engine_set_program_file(const char* name)
{
    heap_free_clear(g_state.programFile);
    std::string file = name ? std::string(name) : platform::running_program_file();
    g_state.programFile = heap_strdup(file.c_str());
    if (!g_state.programFile) {
        startup_record_error(zc::kNoMemory, "ExeName");
        return zc::kNoMemory;
    }
    if (!platform::file_usable(g_state.programFile)) {
        startup_record_os_error(errno, g_state.programFile);
        startup_record_error(kStartupFileError, file.empty() ? "ExeName" : g_state.programFile);
        return kStartupFileError;
    }
    return 0;
}

int engine_startup(const char* name)
{
    clear_status();
    std::string file = name ? std::string(name)
                       : g_state.programFile ? std::string(g_state.programFile)
                                             : platform::running_program_file();
    std::string dir = directory_of(file.c_str());
    if (!store(g_state.programDir, dir))
        return startup_record_error(zc::kNoMemory, file.c_str()), zc::kNoMemory;
    if (!store(g_state.cataloguePath, locate(dir, "zoltmsg.dat")) ||
        !store(g_state.definitionsPath, locate(dir, "zoltdef.dat")))
        return startup_record_error(zc::kNoMemory, file.c_str()), zc::kNoMemory;
    const struct { const char* path; const char* name; } files[] = {
        {g_state.cataloguePath, "zoltmsg.dat"}, {g_state.definitionsPath, "zoltdef.dat"}};
    // Both files are checked before either is loaded; if both are missing, only zoltmsg.dat is
    // reported.
    for (const auto& f : files) {
        if (!platform::file_usable(f.path)) {
            startup_record_os_error(errno, f.name);
            startup_record_error(kStartupFileError, f.name);
            return kStartupFileError;
        }
    }
    if (int rc = catalogue_load(g_state.cataloguePath); rc != 0)
        return rc;
    return definitions_load(g_state.definitionsPath);
}

int definitions_load(const char* path)
{
    // Without a path, the one found by engine_startup is used. Before any start-up that is null
    // too, and file_size then answers -1.
    if (!path)
        path = g_state.definitionsPath;
    long long size = platform::file_size(path);
    if (size == 0) {
        startup_record_error(code(Msg::DefinitionsEmpty), path);
        return code(Msg::DefinitionsEmpty);
    }
    if (size < 0) {
        startup_record_os_error(errno, path ? path : "");
        startup_record_error(kStartupFileError, path ? path : "");
        return kStartupFileError;
    }
    if (size != kDefinitionsSize) {
        startup_record_error(code(Msg::BadDefinitions), "");
        return code(Msg::BadDefinitions);
    }
    HeapPtr<std::uint8_t> record(static_cast<std::uint8_t*>(heap_alloc(kDefinitionsSize)));
    if (!record) {
        // heap_alloc can fail without setting errno, so 0 becomes ENOMEM.
        int err = errno ? errno : ENOMEM;
        startup_record_os_error(err, path);
        startup_record_error(zc::kNoMemory, path);
        char text[512];
        std::snprintf(text, sizeof text, "%s failed with error %d: %s", "allocate buffer Def", err,
                      platform::system_error_text(err).c_str());
        platform::event_log_error(text);
        return zc::kNoMemory;
    }
    std::FILE* f = std::fopen(path, "rb");
    std::size_t got = f ? std::fread(record.get(), 1, kDefinitionsSize, f) : 0;
    // Taken before fclose, which may change errno.
    int err = errno;
    if (f)
        std::fclose(f);
    if (got != static_cast<std::size_t>(kDefinitionsSize)) {
        startup_record_os_error(err, path);
        startup_record_error(kStartupFileError, path);
        return kStartupFileError;
    }
    const std::uint8_t* r = record.get();
    // Bytes 3064 to 3067 hold the CRC-32 of the 3064 bytes before them, lowest byte first: 78 56
    // 34 12 reads as 0x12345678. The last byte is widened before its shift, as 128 or more moved
    // up 24 bits would not fit a signed int.
    std::uint32_t stored = r[3064] | (r[3065] << 8u) | (r[3066] << 16u) | (std::uint32_t{r[3067]} << 24u);
    if (std::memcmp(r, "ZDEF", 4) != 0 || crc32_std(r, 3064) != stored) {
        startup_record_error(code(Msg::BadDefinitions), path);
        return code(Msg::BadDefinitions);
    }
    // Only a record that passed the checks above replaces the old one, so a failed load leaves the
    // earlier definitions in place. Pointers taken from definitions_record() before this are no
    // longer valid.
    heap_free_clear(g_state.definitions);
    g_state.definitions = record.release();
    return 0;
}

// For kStartupFileError the recorded errno decides: 0 logs the allocation message, other values a
// raw line with the system's text. The name comes from the caller but the errno from the state, so
// call this before another engine_startup clears it.
void log_startup_error(int code, const char* name)
{
    if (code != kStartupFileError) {
        msg_plain_named(code, name);
        return;
    }
    if (g_state.osError == 0) {
        msg_plain(Msg::AllocationFailed);
        return;
    }
    log_raw("%s: %s\n", name ? name : "", platform::system_error_text(g_state.osError).c_str());
}
