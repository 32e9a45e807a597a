/*
 * Wraps the engine calls that touch process-wide state: start-up, request runs and the loading of
 * code tables. Each of these takes engine_lock() exclusively and copies its results into objects
 * of its own, so callers keep no pointer into the engine. Failures in setting up a run or loading
 * a table are thrown as EngineError, whose text comes from error_text.
 */
#include "engine_session.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/engine.h"
#include "files/code_tables.h"
#include "messages/catalogue.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "support/codes.h"
#include "support/ebcdic.h"
#include "support/platform.h"

namespace pyzolt {

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed tmpfile does not reach
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A message text as a sentence: a conversion left out between blanks
// leaves two, one is enough, and none at the end.
std::string tidy_blanks(const std::string& text)
{
    // "file  not found " becomes "file not found"; a single leading blank stays.
    std::string tidy;
    for (char c : text)
        if (!(c == ' ' && !tidy.empty() && tidy.back() == ' '))
            tidy.push_back(c);
    while (!tidy.empty() && tidy.back() == ' ')
        tidy.pop_back();
    return tidy;
}

std::vector<std::string> read_lines(std::FILE* f)
{
    std::vector<std::string> lines;
    std::rewind(f);
    std::string line;
    // c is an int so that EOF differs from every byte value. Empty lines are kept, and a last line
    // without a newline counts too.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace

EngineError::EngineError(std::int32_t code) : std::runtime_error(error_text(code)), code_(code) {}

std::shared_mutex& engine_lock()
{
    static std::shared_mutex lock;
    return lock;
}

int start_engine(const std::string& moduleFile)
{
    static int result = -1;
    static bool started = false;
    std::unique_lock lock(engine_lock());
    if (started)
        return result;
    // Set before the attempt, so a failed start is not repeated and later calls get its code.
    started = true;
    result = engine_set_program_file(moduleFile.c_str());
    if (result == 0)
        result = engine_startup(nullptr);
    return result;
}

// Must not take engine_lock(): EngineError calls it, often while the throwing thread holds that
// lock.
std::string error_text(std::int32_t code)
{
    return tidy_blanks(error_code_text(static_cast<std::uint32_t>(code)));
}

RunResult run_request(const std::string& request)
{
    FilePtr log(std::tmpfile());
    if (!log)
        throw EngineError(zc::system_error(errno));
    RunResult result;
    {
        std::unique_lock lock(engine_lock());
        log_set_stream(log.get());
        RunContext* handle = nullptr;
        auto length = static_cast<std::int32_t>(request.size());
        engine_run(&handle, &result.code, request.c_str(), &length);
        // The log is taken back under the lock, before another run can set its own and before
        // FilePtr closes the file.
        log_set_stream(nullptr);
    }
    result.logLines = read_lines(log.get());
    return result;
}

TranslationTables load_translation_tables(const std::string& fileName)
{
    TranslationTables t;
    std::unique_lock lock(engine_lock());
    if (fileName.empty()) {
        const std::uint8_t* defs = definitions_record();
        const std::uint8_t* e2a = defs ? defs + offsetof(DefinitionsRecord, ebcdicToAscii) : builtin_ebcdic_to_ascii();
        const std::uint8_t* a2e = defs ? defs + offsetof(DefinitionsRecord, asciiToEbcdic) : builtin_ascii_to_ebcdic();
        std::memcpy(t.ebcdicToAscii.data(), e2a, t.ebcdicToAscii.size());
        std::memcpy(t.asciiToEbcdic.data(), a2e, t.asciiToEbcdic.size());
        return t;
    }
    if (int rc = load_code_table(fileName.c_str()); rc != 0)
        throw EngineError(rc);
    // Copied before release_code_table gives up the loaded table.
    std::memcpy(t.ebcdicToAscii.data(), code_table_first(), t.ebcdicToAscii.size());
    std::memcpy(t.asciiToEbcdic.data(), code_table_second(), t.asciiToEbcdic.size());
    release_code_table();
    return t;
}

}  // namespace pyzolt
