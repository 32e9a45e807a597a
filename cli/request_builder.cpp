#include "request_builder.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "params/keyword_tables.h"
#include "support/startup.h"

namespace {

constexpr std::size_t kNameRoom = 255;  // longest file name of the request language
constexpr std::size_t kRequestRoom = 4096;

bool is_number(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A file name as a value of the request language: a comma or ')' would end
// it, a leading '(' or '[' would make it a list or a member selector.
std::string check_name(const std::string& name, const char* what)
{
    if (name.size() > kNameRoom)
        return std::string(what) + " is longer than 255 characters: " + name;
    if (name.find_first_of(",)") != std::string::npos)
        return std::string(what) + " cannot contain ',' or ')': " + name;
    if (!name.empty() && (name.front() == '(' || name.front() == '['))
        return std::string(what) + " cannot begin with '(' or '[': " + name;
    return {};
}

// Text in parentheses may hold commas as long as its parentheses balance.
bool balanced(std::string_view text)
{
    int depth = 0;
    for (char c : text) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

void append_hex(std::string& out, std::span<const unsigned char> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
}

struct Builder {
    std::string text;
    std::string error;

    Builder() { text.reserve(kRequestRoom); }  // a password never moves with a reallocation

    void item(std::string_view keyword, std::string_view value)
    {
        text += ',';
        text += keyword;
        text += '=';
        text += value;
    }
    void name_item(std::string_view keyword, const std::string& value, const char* what)
    {
        if (error.empty())
            error = check_name(value, what);
        item(keyword, value);
    }
};

void add_record_form(Builder& b, const std::string& form)
{
    if (form.empty())
        return;
    if (form.rfind("fix:", 0) == 0) {
        b.item("orecf", "fix");
        b.item("orecsize", form.substr(4));
        return;
    }
    b.item("orecf", form);
    if (form == "text")
        b.item("orecdelim", "0a");  // lines end in LF
}

void add_password_options(Builder& b, const PasswordOptions& options, const Secret& password)
{
    if (!password.empty()) {
        b.text += ",pax=";  // hexadecimal: any byte of the password survives the request syntax
        append_hex(b.text, password.bytes());
    }
    if (!options.keyExit.empty())
        b.name_item("kmlib", options.keyExit, "the key exit library");
    if (!options.keyParm.empty()) {
        if (!balanced(options.keyParm) && b.error.empty())
            b.error = "the key exit parameter has unbalanced parentheses";
        b.item("kmparm", "(" + options.keyParm + ")");
    }
}

}  // namespace

std::string member_selector(const std::string& pattern, std::string& error)
{
    error.clear();
    if (pattern == "*")
        return "[*]";
    if (pattern.size() > 1 && pattern[0] == '#' && is_number(std::string_view(pattern).substr(1)) &&
        pattern.find_first_not_of("0#") != std::string::npos)
        return "[" + pattern + "]";
    bool leading = pattern.size() > 1 && pattern.front() == '*';
    bool trailing = pattern.size() > 1 && pattern.back() == '*';
    std::string core = pattern.substr(leading ? 1 : 0);
    if (trailing)
        core.pop_back();
    if (core.empty())
        error = "empty member pattern";
    else if (core.find_first_of("*?") != std::string::npos)
        error = "a member pattern takes '*' only at its start or end: " + pattern;
    else if (core.find_first_of("[]=|,()") != std::string::npos)
        error = "a member pattern cannot contain [ ] = | , ( ): " + pattern;
    else if (core.front() == '#' || core.front() == '/' || core.front() == '\\')
        error = "a member pattern other than #N cannot begin with #, / or \\: " + pattern;
    else if (core.size() > kNameRoom - 3)
        error = "member pattern too long: " + pattern;
    if (!error.empty())
        return {};
    if (leading && trailing)
        return "[?" + core + "]";
    if (leading)
        return "[*" + core + "]";
    return "[" + core + "]";
}

std::string check_record_form(const std::string& form)
{
    if (form.rfind("fix:", 0) == 0) {
        std::string_view size = std::string_view(form).substr(4);
        int n = 0;
        auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
        if (ec != std::errc{} || end != size.data() + size.size() || n <= 0 || n >= 32768)
            return "-f fix:N needs a record size N from 1 to 32767";
        return {};
    }
    for (const ValueWord* row = words::recordFormat; row->word != nullptr; ++row)
        if (form == row->word)
            return {};
    return "unknown record form '" + form + "' (see zolt help request, orecformat)";
}

std::string code_table_path(const std::string& value)
{
    if (value == "cp273")
        return shipped_file_path("ISO8859CP273.tab");
    if (value == "cp37")
        return shipped_file_path("ISO8859CP37.tab");
    return value;
}

ExtractRequest extract_request(const ExtractOptions& options, const std::string& archive, const std::string& pattern,
                               const std::string& codeTablePath, const Secret& password)
{
    Builder b;
    b.text = "deco";
    b.name_item("zoltf", archive == "-" ? std::string() : archive, "the archive name");
    if (options.output) {
        b.name_item("zolto", *options.output == "-" ? std::string() : *options.output, "the output name");
    } else {
        std::string error;
        std::string selector = pattern.empty() ? "[*]" : member_selector(pattern, error);
        if (b.error.empty())
            b.error = error;
        b.item("zolto", selector);
    }
    if (!options.directory.empty())
        b.name_item("opath", options.directory, "the output directory");
    add_record_form(b, options.form);
    if (!options.translate.empty())
        b.item("translate", options.translate);
    if (!codeTablePath.empty())
        b.name_item("codetable", codeTablePath, "the code table file");
    add_password_options(b, options.password, password);
    if (options.noReplace)
        b.text += ",noreplace";
    if (options.threads)
        b.item("threads", std::to_string(*options.threads));
    if (options.quiet)
        b.item("show", "none");
    else if (options.verbose)
        b.item("show", "all");
    ExtractRequest r;
    r.error = std::move(b.error);
    r.text = std::move(b.text);
    return r;
}
