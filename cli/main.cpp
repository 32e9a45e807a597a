// zolt: unpacks, lists, tests and packs archives; runs requests of the
// engine's parameter language. See zolt --help.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "archive_reader.h"
#include "compress/compress.h"
#include "command_line.h"
#include "commands.h"
#include "engine_session.h"
#include "exit_key.h"
#include "exit_status.h"
#include "password_choice.h"
#include "progress_line.h"
#include "request_builder.h"
#include "request_help.h"
#include "support/codes.h"

namespace {

// Runs one zolt command and turns its outcome into the process's exit status. main parses the
// arguments, then hands the CommandLine and the EngineSession to the handler of the subcommand.
// The handlers of x and c translate their options into request text for engine.run, while t and l
// call functions of their own. x, t and c settle the password first, then create a ProgressLine
// and give its stream to open_log before the work starts.
int usage_error(const std::string& message, const char* command)
{
    std::fprintf(stderr, "zolt: %s\nRun zolt %s%s--help for the usage.\n", message.c_str(), command,
                 *command != 0 ? " " : "");
    return kExitUsage;
}

// The leading operands that are archives, the rest member patterns.
void split_operands(const std::vector<std::string>& operands, ExtractOptions& o)
{
    std::size_t i = 0;
    for (; i < operands.size(); ++i) {
        // The first operand is taken as an archive unchecked; the first later one that is neither
        // - nor an archive ends the run. With archives A and B, the operands A - x* B give the
        // archives A and -, and the patterns x* and B.
        if (i > 0 && operands[i] != "-" && !is_archive(operands[i]))
            break;
        o.archives.push_back(operands[i]);
    }
    o.patterns.assign(operands.begin() + static_cast<std::ptrdiff_t>(i), operands.end());
}

// Checks what x was given; an error message, or empty.
std::string check_extract(const ExtractOptions& o)
{
    // extract_request ignores the pattern once -o is given, so patterns would be dropped without a
    // word.
    if (o.output && !o.patterns.empty())
        return "-o writes all members into one file and takes no member patterns";
    if (o.quiet && o.verbose)
        return "give either -q or -v";
    if (!o.form.empty())
        if (std::string e = check_record_form(o.form); !e.empty())
            return e;
    std::string error;
    // Called for its check alone: a valid selector has at least its brackets, so an empty result
    // means error is set.
    for (const std::string& p : o.patterns)
        if (member_selector(p, error).empty())
            return error;
    return {};
}

// Runs one request for each pair of archive and pattern and goes on after a failure. The result is
// the first nonzero code: 0, 8, 4 gives 8.
std::int32_t run_extract(EngineSession& engine, ExtractOptions& o, const Secret& password)
{
    std::string codeTable = o.codeTable.empty() ? std::string() : code_table_path(o.codeTable);
    // Without patterns, one empty pattern keeps the inner loop running once per archive;
    // extract_request reads it as all members.
    std::vector<std::string> patterns = o.patterns.empty() ? std::vector<std::string>{""} : o.patterns;
    std::int32_t first = 0;
    // One output file gathers every archive: the archives after the first
    // that wrote it are appended. Until then it is written anew, so that
    // neither a file kept by -n nor one left unchanged by a failed archive
    // gets records appended.
    bool outputWritten = false;
    for (const std::string& archive : o.archives) {
        for (const std::string& pattern : patterns) {
            ExtractRequest r = extract_request(o, archive, pattern, codeTable, password);
            if (outputWritten && o.output && *o.output != "-")
                r.text += ",option=append";
            std::int32_t rc = engine.run(r.text);
            // The text holds the password in hexadecimal when one was given, so it is wiped before
            // the next request is built.
            wipe_string(r.text);
            outputWritten = outputWritten || rc == 0;
            if (rc != 0 && first == 0)
                first = rc;
        }
    }
    return first;
}

int extract(EngineSession& engine, CommandLine& line)
{
    ExtractOptions& o = line.extract;
    split_operands(line.operands, o);
    if (std::string e = check_extract(o); !e.empty())
        return usage_error(e, "x");
    // Every request must be buildable before anything runs.
    for (const std::string& archive : o.archives)
        for (const std::string& p : o.patterns.empty() ? std::vector<std::string>{""} : o.patterns)
            if (std::string e = extract_request(o, archive, p, {}, Secret()).error; !e.empty())
                return usage_error(e, "x");
    Secret password;
    if (int status = choose_password(o.password, o.archives, password); status >= 0)
        return status;
    // Records on a terminal would mix with the progress line.
    bool recordsOnTerminal = o.output && *o.output == "-" && isatty(STDOUT_FILENO) == 1;
    // Created before open_log, which takes its stream, and alive until the run is over: the
    // destructor sets the log back to standard error before it closes that stream.
    ProgressLine progress(ProgressLine::wanted(o.quiet) && !recordsOnTerminal);
    if (!engine.open_log(line.logFile, progress.log_stream()))
        return kExitUsage;
    std::int32_t rc = run_extract(engine, o, password);
    // With -n the user asked to keep existing files: passing them over is
    // success, and the engine's warnings name each one.
    if (o.noReplace && rc == Msg::OutputsKept)
        rc = 0;
    return finish(rc);
}

int test(EngineSession& engine, CommandLine& line)
{
    const PasswordOptions& options = line.test.password;
    Secret password;
    if (int status = choose_password(options, line.test.archives, password); status >= 0)
        return status;
    ProgressLine progress(ProgressLine::wanted(line.test.quiet));
    if (!engine.open_log(line.logFile, progress.log_stream()))
        return kExitUsage;
    // choose_password never lets a password and a key exit option through together, so at most one
    // of password and exitKey is filled here.
    ExitKey exitKey;
    if (!options.keyExit.empty() || !options.keyParm.empty())
        if (std::int32_t rc = exitKey.open(options); rc != 0)
            return finish(rc);
    return finish(test_archives(line.test, password, exitKey));
}

int compress(EngineSession& engine, CommandLine& line)
{
    CompressOptions& o = line.compress;
    // Needs at least one operand: front() and begin() + 1 are undefined on an empty vector.
    o.archive = line.operands.front();
    o.files.assign(line.operands.begin() + 1, line.operands.end());
    // A trial build without the password, made only for its error, so that bad options end the
    // command before anything is asked.
    if (std::string e = compress_request(o, {}, Secret()).error; !e.empty())
        return usage_error(e, "c");
    Secret password;
    // A password or key option encrypts even without --encrypt, so the cipher that
    // compress_request will write decides, not that option alone.
    if (int status = choose_compress_password(o.password, !compress_cipher(o).empty(), password); status >= 0)
        return status;
    if (o.archive == "-" && isatty(STDOUT_FILENO) == 1)
        return usage_error("the archive would be written to the terminal", "c");
    ProgressLine progress(ProgressLine::wanted(o.quiet));
    if (!engine.open_log(line.logFile, progress.log_stream()))
        return kExitUsage;
    std::string codeTable = o.codeTable.empty() ? std::string() : code_table_path(o.codeTable);
    ExtractRequest r = compress_request(o, codeTable, password);
    std::int32_t rc = engine.run(r.text);
    wipe_string(r.text);
    return finish(rc);
}

int run_request(EngineSession& engine, CommandLine& line)
{
    // The empty command name makes usage_error print "Run zolt --help" without a second blank.
    if (is_archive(line.request))
        return usage_error("'" + line.request + "' is an archive: use zolt x, l or t on it", "");
    ProgressLine progress(ProgressLine::wanted(false));
    if (!engine.open_log(line.logFile, progress.log_stream()))
        return kExitUsage;
    std::int32_t rc = engine.run(line.request);
    // A request typed by the user can carry a password too, so it is wiped like the built ones.
    wipe_string(line.request);
    return finish(rc);
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    if (int status = parse_command_line(argc, argv, line); status >= 0)
        return status;
    EngineSession engine;
    engine_enable_compress();
    switch (line.command) {
    case Command::Version: engine.print_version(); return kExitSuccess;
    case Command::HelpRequest: print_request_help(stdout); return kExitSuccess;
    case Command::Extract: return extract(engine, line);
    case Command::List:
        if (!engine.open_log(line.logFile, stderr))
            return kExitUsage;
        return finish(list_archives(line.list));
    case Command::Test: return test(engine, line);
    case Command::Compress: return compress(engine, line);
    case Command::Request: return run_request(engine, line);
    case Command::None: break;
    }
    // Only Command::None leaves the switch, so this path ends as a usage error although it prints
    // the help text.
    std::fprintf(stderr, "%s", line.helpText.c_str());
    return kExitUsage;
}
