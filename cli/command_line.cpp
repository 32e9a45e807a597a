/*
 * Turns argv into a CommandLine with CLI11. Helpers register the subcommands that have options of
 * their own, and those options write straight into the CommandLine's fields. A callback on x, l, t
 * and c records which of them was parsed. parse_command_line builds the whole tree, runs the
 * parse, and then settles the cases that have no callback: version, help and requests.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include "exit_status.h"

namespace {

// This is the description of the top-level app, so its --help prints it above the options. The
// lines are laid out by hand and have to be kept in step with the subcommands registered below.
const char* const kUsage =
    "Unpacks and packs ZOLT archives.\n"
    "\n"
    "  zolt x ARCHIVE... [options] [MEMBER-PATTERN...]   unpack\n"
    "  zolt l ARCHIVE... [--json] [password options]     list members\n"
    "  zolt t ARCHIVE... [password options]              test: decode everything, write nothing\n"
    "  zolt c ARCHIVE FILE... [options]                  pack files into a new archive\n"
    "  zolt 'REQUEST'  |  zolt run REQUEST               a request of the parameter language\n"
    "  zolt help request                                 the keyword reference of requests\n"
    "\n"
    "ARCHIVE may be - for the standard input. After the first archive, each argument\n"
    "that is an archive of this product (or -) is another archive; the first that is\n"
    "not begins the member patterns. Log lines go to standard error unless --log\n"
    "names a file. Run zolt x --help for the options of unpacking, zolt c --help\n"
    "for those of packing.\n";

// Shared by x, l, t and c, so the four spell these options alike. Nothing here excludes a
// combination: -p together with --key-exit parses, and both fields reach the caller.
void add_password_options(CLI::App& app, PasswordOptions& o)
{
    app.add_flag("-p", o.prompt, "Ask for the password on the terminal, without echo");
    app.add_option("--password-file", o.passwordFile, "Take the password from the first line of FILE")
        ->option_text("FILE");
    app.add_option("--key-exit", o.keyExit, "Get the key from the key-management exit library LIB")
        ->option_text("LIB");
    app.add_option("--key-parm", o.keyParm, "The parameter TEXT for the key-management exit")->option_text("TEXT");
}

template <class T>
void add_threads_option(CLI::App& app, T& threads)
{
    // The range is inclusive: 0 and 64 pass, while 65 ends as a usage error. The default named in
    // the help is not set here; it is whatever the bound field already holds.
    app.add_option("-j", threads, "Decode blocks on N threads (default 0: one per core; 1: no thread\n"
                                  "besides the reader)")
        ->check(CLI::Range(0, 64))
        ->option_text("N");
}

void add_extract(CLI::App& app, CommandLine& line)
{
    ExtractOptions& o = line.extract;
    CLI::App* x = app.add_subcommand("x", "Unpack members of archives");
    // Archives and patterns land in one list, because telling them apart means looking at the
    // files, which the parser does not do. Their order must be kept: the first operand that is no
    // archive starts the patterns.
    x->add_option("ARCHIVE...", line.operands, "Archives (- for the standard input), then member patterns:\n"
                                                 "*, NAME or NAME* (begins with), *END, *TEXT*, #N (member number)")
        ->required();
    x->add_option("-d", o.directory, "Output directory (default: the current one)")->option_text("DIR");
    x->add_option("-o", o.output, "All members into one FILE; - for the standard output")->option_text("FILE");
    x->add_option("-f", o.form, "Output record form: text (lines end in LF), fix:N, var_2b, var_4b,\n"
                                "var_ascii, undefined, the DTAUS and ASN.1 forms, ... (zolt help request)")
        ->option_text("FORM");
    // The comparison is exact, so E/A is refused. The option text replaces the type and value list
    // that CLI11 would otherwise print in the help.
    x->add_option("--translate", o.translate, "Translate the records")
        ->check(CLI::IsMember({"e/a", "a/e", "none"}))
        ->option_text("e/a|a/e|none");
    x->add_option("--code-table", o.codeTable, "Code table: the shipped cp273 or cp37, or a FILE")
        ->option_text("cp273|cp37|FILE");
    add_password_options(*x, o.password);
    x->add_flag("-n", o.noReplace, "Never overwrite an existing file: skip that member and warn");
    x->add_flag("-q", o.quiet, "Quiet: no report, no progress");
    x->add_flag("-v", o.verbose, "The full report (show=all)");
    add_threads_option(*x, o.threads);
    x->footer(kExitStatusHelp);
    // Runs during app.parse, once x has been parsed. It holds a reference, as the option bindings
    // do, so line must outlive the parse.
    x->callback([&line] { line.command = Command::Extract; });
}

void add_list_and_test(CLI::App& app, CommandLine& line)
{
    CLI::App* l = app.add_subcommand("l", "List the members of archives");
    l->add_option("ARCHIVE...", line.list.archives, "Archives (- for the standard input)")->required();
    l->add_flag("--json", line.list.json, "Print a JSON list of objects");
    // Accepted so that a command line written for x or t also works with l; list_archives does not
    // read them.
    add_password_options(*l, line.list.password);
    add_threads_option(*l, line.list.threads);
    l->footer(std::string("Listing reads no encrypted data: l takes the password options of x and t\n"
                          "and needs none of them.\n\n") +
              kExitStatusHelp);
    l->callback([&line] { line.command = Command::List; });

    CLI::App* t = app.add_subcommand("t", "Test archives: decode everything, write nothing");
    // Unlike with x, every operand is an archive; t takes no member patterns.
    t->add_option("ARCHIVE...", line.test.archives, "Archives (- for the standard input)")->required();
    add_password_options(*t, line.test.password);
    t->add_flag("-q", line.test.quiet, "Print only failures");
    add_threads_option(*t, line.test.threads);
    t->footer(kExitStatusHelp);
    t->callback([&line] { line.command = Command::Test; });
}

void add_compress(CLI::App& app, CommandLine& line)
{
    CompressOptions& o = line.compress;
    CLI::App* c = app.add_subcommand("c", "Pack files into an archive");
    // The first operand is the archive and the rest are the files. Two is the least and -1 lifts
    // the upper limit, so an archive name alone is a usage error. The list is the one x fills,
    // which cannot clash because only one subcommand is accepted.
    c->add_option("ARCHIVE FILE", line.operands,
                  "The archive (- for the standard output), then the files to pack, one member each\n"
                  "(- for the standard input; a pattern with * or ? in quotes is expanded by zolt)")
        ->required()
        ->expected(2, -1);
    c->add_option("-m", o.method, "Method: adc (default), ndc (stored), cx8, cx7, vr8, dc8")
        ->check(CLI::IsMember({"adc", "ndc", "cx8", "cx7", "vr8", "dc8"}))
        ->option_text("METHOD");
    c->add_flag("--ebcdic", o.ebcdic, "The archive's control information in EBCDIC");
    c->add_flag("--ascii", o.ascii, "The archive's control information in ASCII (the default)");
    c->add_option("-F", o.form, "Input record form: text (lines end in LF; the default), fix:N, undefined[:N],\n"
                                "var_2b, var_4b, ..., the DTAUS forms, eaf, asn1, asn1_blk:N, asn1_stream")
        ->option_text("FORM");
    c->add_option("--translate", o.translate, "Translate the records")
        ->check(CLI::IsMember({"e/a", "a/e", "none"}))
        ->option_text("e/a|a/e|none");
    c->add_option("--code-table", o.codeTable, "Code table: the shipped cp273 or cp37, or a FILE")
        ->option_text("cp273|cp37|FILE");
    // This names only the cipher; the password or key comes from the options added next.
    c->add_option("--encrypt", o.encrypt, "Encrypt with AES (the default with a password) or the own cipher")
        ->check(CLI::IsMember({"aes", "zolt"}))
        ->option_text("aes|zolt");
    add_password_options(*c, o.password);
    c->add_option("--comment", o.comment, "A comment stored with every member")->option_text("TEXT");
    c->add_flag("-a", o.add, "Add the members to ARCHIVE when it exists");
    c->add_flag("--nopath", o.noPath, "Member names without their directories");
    c->add_flag("-q", o.quiet, "Quiet: no report, no progress");
    c->add_flag("-v", o.verbose, "The full report (show=all)");
    // Registered apart from add_threads_option because the help speaks of encoding; the range is
    // the same.
    c->add_option("-j", o.threads, "Encode blocks on N threads (default 0: one per core; 1: no thread\n"
                                   "besides the one that reads the files)")
        ->check(CLI::Range(0, 64))
        ->option_text("N");
    c->footer(std::string("The archive is written beside its name and takes it only when complete; with a\n"
                          "password (-p asks twice) ADC and NDC blocks are encrypted.\n\n") +
              kExitStatusHelp);
    c->callback([&line] { line.command = Command::Compress; });
}

}  // namespace

int parse_command_line(int argc, char** argv, CommandLine& line)
{
    CLI::App app{kUsage, "zolt"};
    app.footer(kExitStatusHelp);
    bool version = false;
    app.add_option("--log", line.logFile, "Append the log to FILE instead of standard error")->option_text("FILE");
    app.add_flag("--version", version, "Show the version and the start-up status");
    // The bare request and the operand of run share one field, so both forms end in the same
    // command below.
    app.add_option("REQUEST", line.request, "A request, for example deco,zoltf=ARCHIVE,zolto=OUTPUT");
    // Zero lets a bare request or --version stand without a subcommand.
    app.require_subcommand(0, 1);
    // CLI11 copies this setting into a subcommand when it is created, so it has to come before the
    // add calls. It lets a top-level option follow the subcommand, as in zolt x ARCHIVE --log
    // FILE.
    app.fallthrough();
    add_extract(app, line);
    add_list_and_test(app, line);
    add_compress(app, line);
    CLI::App* run = app.add_subcommand("run", "Run one request of the parameter language");
    run->add_option("REQUEST", line.request, "The request")->required();
    run->footer(kExitStatusHelp);
    // Bound only so that the check can run. One value is accepted, so the text is not looked at
    // again.
    std::string topic;
    CLI::App* help = app.add_subcommand("help", "zolt help request: the keyword reference of requests");
    help->add_option("TOPIC", topic, "request")->required()->check(CLI::IsMember({"request"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help as well as for errors. exit() prints the text and returns 0 for
        // help; its various error numbers are folded into the one usage status.
        int rc = app.exit(e);
        return rc == 0 ? kExitSuccess : kExitUsage;
    }
    // The order decides: --version wins even over a subcommand whose callback has set the command.
    // run has no callback, so its request arrives through the last branch like a bare one. With
    // nothing given, or an empty request, the command stays None.
    if (version)
        line.command = Command::Version;
    else if (help->parsed())
        line.command = Command::HelpRequest;
    else if (line.command == Command::None && !line.request.empty())
        line.command = Command::Request;
    line.helpText = app.help();
    // Outside the range of exit statuses, so the caller can tell it from a finished run.
    return -1;
}
