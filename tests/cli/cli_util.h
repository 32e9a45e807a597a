// Helpers of the command-line tests: run the built zolt program, make
// archives with the project's packer, read its JSON listing back.
#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "archive/write/archive_pack.h"
#include "sample_records.h"
#include "test_util.h"

namespace cli {

struct Result {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

std::string quote(const std::string& text);
std::string zolt_path();

// Runs a shell command line (zolt is $ZOLT) with English messages, its
// standard input from /dev/null unless the command redirects it, in dir.
Result shell(const std::string& commandLine, const std::string& dir);
// Runs zolt with the arguments in dir.
Result zolt(const std::vector<std::string>& args, const std::string& dir);

// The last line of a text (without its line end).
std::string last_line(const std::string& text);

void pack(const std::string& path, const archive::PackOptions& options,
          const std::vector<archive::PackMember>& members);
std::string as_text(const std::vector<sample::Record>& records, const std::string& delimiter);

// A flat JSON value of the listing: text, number or null.
using JsonValue = std::variant<std::monostate, std::string, long long>;
using JsonObject = std::map<std::string, JsonValue>;
// Parses a JSON list of flat objects; false when the text is not one.
bool parse_json_list(const std::string& text, std::vector<JsonObject>& objects);

}  // namespace cli
