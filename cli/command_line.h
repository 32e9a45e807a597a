// Parsing of zolt's command line: the subcommands x, l, t, c, run and help,
// and the bare request of the parameter language.
#pragma once
#include <string>
#include <vector>

#include "options.h"

enum class Command { None, Version, Request, Extract, List, Test, Compress, HelpRequest };

struct CommandLine {
    Command command = Command::None;
    std::string logFile;
    std::string request;                 // run REQUEST / zolt 'REQUEST'
    std::vector<std::string> operands;   // archives and member patterns of x, l, t
    ExtractOptions extract;
    ListOptions list;
    TestOptions test;
    CompressOptions compress;
    std::string helpText;                // the top-level usage
};

// Parses argv. Returns -1 to go on, or the exit status (help shown, or a
// usage error reported).
int parse_command_line(int argc, char** argv, CommandLine& line);
