// The Python package's access to the engine's process-wide state.
//
// The engine keeps some state for the whole process: the log stream and its
// line counter, the loaded code table file, the start-up files (catalogue and
// definitions), the heap's counters and the basic I/O layer's last error. A
// run of the request language (engine_run) uses all of them. The
// record-level read interface keeps its state in its handle, writes no log,
// only reads the start-up files once they are loaded, and touches the heap's
// counters (atomic) and the last error (per thread). So the package takes
// one reader-writer lock:
//   - exclusive for start-up, engine_run, loading a code table file, calling
//     a key-management exit and formatting names from the engine's tables;
//   - shared for every call of the read interface, so that two threads
//     decode two archives at the same time.
// Every entry releases the GIL before it takes the lock, so the two locks
// are never taken in the opposite order.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace pyzolt {

// An engine code that ends a call of the package (raised as zolt.ZoltError).
class EngineError : public std::runtime_error {
public:
    explicit EngineError(std::int32_t code);
    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

std::shared_mutex& engine_lock();

// Loads the catalogue and the definitions record found next to
// `moduleFile` (the extension; the package's folder holds them), as a
// program finds them next to itself. Once per process; later calls return
// the first result. Takes the lock itself.
int start_engine(const std::string& moduleFile);

// The catalogue text of a code without its printf conversions, or the
// system's text for an operating-system error (bits 24 to 27 set).
std::string error_text(std::int32_t code);

struct RunResult {
    std::int32_t code = 0;
    std::vector<std::string> logLines;
};

// Runs one request with the log going into a temporary file; the lines are
// returned. Takes the exclusive lock.
RunResult run_request(const std::string& request);

using Table = std::array<std::uint8_t, 256>;

struct TranslationTables {
    Table ebcdicToAscii{};  // e/a: the first table of a code table file
    Table asciiToEbcdic{};  // a/e: the second (the same for a 256-byte file)
};

// The tables of a code table file, loaded with the engine's loader (its
// checks and its codes, Msg::CodeTableSize and Msg::CodeTableMissing);
// empty name: the definitions record's built-in tables. Throws
// EngineError. Takes the exclusive lock.
TranslationTables load_translation_tables(const std::string& fileName);

}  // namespace pyzolt
