/*
 * Turns the options of x and c into request text for the engine: a verb followed by
 * comma-separated items, each a keyword with a value or a bare word. extract_request and
 * compress_request fill a Builder through the helpers above them and return its text and error
 * together. An error does not stop the building; the first one is kept, and the text counts only
 * when there is none. member_selector, check_record_form and compress_cipher also serve the
 * callers, which check options or decide on a password before the real request is built.
 */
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
    // An empty name passes: it is what the callers write for -, the standard input or output.
    if (!name.empty() && (name.front() == '(' || name.front() == '['))
        return std::string(what) + " cannot begin with '(' or '[': " + name;
    return {};
}

// Text in parentheses may hold commas as long as its parentheses balance.
bool balanced(std::string_view text)
{
    int depth = 0;
    // The depth must not fall below zero on the way: ")(" ends at 0, but its first character would
    // already close the value around it.
    for (char c : text) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// Writes the high half of each byte first, so 0x4A becomes 4a.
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
        // Only the first error is kept, and the item is written regardless, as the text is not to
        // be used once error is set.
        if (error.empty())
            error = check_name(value, what);
        item(keyword, value);
    }
    // --translate and the code table found for --code-table.
    void translation(const std::string& translate, const std::string& codeTablePath)
    {
        if (!translate.empty())
            item("translate", translate);
        if (!codeTablePath.empty())
            name_item("codetable", codeTablePath, "the code table file");
    }
    // -j, -q and -v.
    void run_options(std::optional<int> threads, bool quiet, bool verbose)
    {
        if (threads)
            item("threads", std::to_string(*threads));
        // Quiet would win over verbose; check_extract and compress_request refuse the pair.
        if (quiet)
            item("show", "none");
        else if (verbose)
            item("show", "all");
    }
    // Ends the Builder's use: text and error are moved out, so the buffer that may hold the
    // password changes owner and is not copied.
    ExtractRequest request()
    {
        ExtractRequest r;
        r.error = std::move(error);
        r.text = std::move(text);
        return r;
    }
};

void add_record_form(Builder& b, const std::string& form)
{
    if (form.empty())
        return;
    // fix:80 becomes ",orecf=fix,orecsize=80". The size is copied as typed, so check_record_form
    // must have accepted the form before.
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
    // Appended straight to text, since going through item would leave the password's digits in a
    // temporary string. The bytes 41 62 in hexadecimal become ",pax=4162".
    if (!password.empty()) {
        b.text += ",pax=";  // hexadecimal: any byte of the password survives the request syntax
        append_hex(b.text, password.bytes());
    }
    if (!options.keyExit.empty())
        b.name_item("kmlib", options.keyExit, "the key exit library");
    if (!options.keyParm.empty()) {
        if (!balanced(options.keyParm) && b.error.empty())
            b.error = "the key exit parameter has unbalanced parentheses";
        // The added parentheses let the parameter hold commas, which is why its own must balance.
        b.item("kmparm", "(" + options.keyParm + ")");
    }
}

// -F of zolt c: the input's record form as items. The forms that need a
// size take it after a colon.
void add_input_form(Builder& b, const std::string& form)
{
    struct Sized {
        const char* prefix;
        const char* format;
        const char* sizeKeyword;
    };
    static constexpr Sized kSized[] = {
        {"fix:", "fix", "inrecsize"}, {"undefined:", "undefined", "inrecsize"}, {"asn1_blk:", "asn1_blk", "inblocksize"}};
    for (const Sized& f : kSized) {
        if (form.rfind(f.prefix, 0) != 0)
            continue;
        std::string_view size = std::string_view(form).substr(std::string_view(f.prefix).size());
        int n = 0;
        // from_chars takes no leading blank or plus sign and stops at the first character that is
        // no digit, so the test of end refuses 80x; an empty size fails through ec.
        auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
        if (ec != std::errc{} || end != size.data() + size.size() || n <= 0 || n >= 32768) {
            if (b.error.empty())
                b.error = std::string("-F ") + f.format + ":N needs a size N from 1 to 32767";
            return;
        }
        b.item("inrecformat", f.format);
        b.item(f.sizeKeyword, size);
        return;
    }
    // The loop matches only with the colon, so these bare words arrive here and are refused before
    // the table check could accept them.
    if ((form == "fix" || form == "asn1_blk") && b.error.empty()) {
        b.error = "-F " + form + " needs its size: -F " + form + ":N";
        return;
    }
    // Only the verdict is used: the message of check_record_form names the output keyword, so
    // another one is put in its place.
    if (std::string e = check_record_form(form); !e.empty()) {
        if (b.error.empty())
            b.error = "unknown input form '" + form + "' (see zolt help request, inrecformat)";
        return;
    }
    b.item("inrecformat", form);
    if (form == "text")
        b.item("inrecdelim", "0a");  // lines end in LF
}

// The inputs: one name, or a list in parentheses, which the request
// language holds in 1024 bytes (each name with two bytes of its own).
void add_inputs(Builder& b, const std::vector<std::string>& files)
{
    constexpr std::size_t kListRoom = 1024;
    if (files.size() == 1) {
        b.name_item("zoltin", files[0] == "-" ? std::string() : files[0], "an input name");
        return;
    }
    std::string list = "(";
    std::size_t room = 0;
    for (const std::string& f : files) {
        if (f == "-" && b.error.empty())
            b.error = "- (the standard input) must be the only FILE";
        if (b.error.empty())
            b.error = check_name(f, "an input name");
        // With the two extra bytes, 85 names of 10 bytes take 1020 and fit; 86 take 1032 and are
        // refused.
        room += f.size() + 2;
        list += (list.size() > 1 ? "," : "") + f;
    }
    list += ")";
    if (room > kListRoom && b.error.empty())
        b.error = "the FILE names take more than the 1024 bytes a request holds; give a pattern in quotes, "
                  "for example 'dir/*.txt', which zolt expands itself";
    b.item("zoltin", list);
}

}  // namespace

// Turns a pattern into a selector in brackets: *.txt gives [*.txt], *ab* gives [?ab], and ab*
// gives [ab], the same as plain ab. The result is empty exactly when error is set.
std::string member_selector(const std::string& pattern, std::string& error)
{
    error.clear();
    if (pattern == "*")
        return "[*]";
    // #12 becomes [#12]. The last test wants a digit other than 0, so #0 falls through and is
    // refused below for its leading #.
    if (pattern.size() > 1 && pattern[0] == '#' && is_number(std::string_view(pattern).substr(1)) &&
        pattern.find_first_not_of("0#") != std::string::npos)
        return "[" + pattern + "]";
    // The length test leaves a character for each star that is cut off; ** loses both and ends as
    // an empty core.
    bool leading = pattern.size() > 1 && pattern.front() == '*';
    bool trailing = pattern.size() > 1 && pattern.back() == '*';
    std::string core = pattern.substr(leading ? 1 : 0);
    if (trailing)
        core.pop_back();
    // The empty core is tested first because front() below needs a character. A core may have 252
    // bytes: two brackets and a leading mark bring the selector to 255.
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

// For the archive a.z, the pattern *.txt, -d out and -n, the text is
// "deco,zoltf=a.z,zolto=[*.txt],opath=out,noreplace".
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
        // An empty pattern means all members and must bypass member_selector, which refuses it.
        std::string selector = pattern.empty() ? "[*]" : member_selector(pattern, error);
        if (b.error.empty())
            b.error = error;
        b.item("zolto", selector);
    }
    if (!options.directory.empty())
        b.name_item("opath", options.directory, "the output directory");
    add_record_form(b, options.form);
    b.translation(options.translate, codeTablePath);
    add_password_options(b, options.password, password);
    if (options.noReplace)
        b.text += ",noreplace";
    b.run_options(options.threads, options.quiet, options.verbose);
    return b.request();
}

std::string compress_cipher(const CompressOptions& options)
{
    if (!options.encrypt.empty())
        return options.encrypt;
    // any_given leaves out a key parameter given alone, hence the second test. The compress
    // command decides about the password by the same result, so prompt and cryptmode agree.
    return options.password.any_given() || !options.password.keyParm.empty() ? "aes" : std::string();
}

// With default options, the archive out and the input a.txt, the text is
// "compress,zoltf=out,zoltin=a.txt,mode=adc,zoltcode=ascii,inrecformat=text,inrecdelim=0a".
ExtractRequest compress_request(const CompressOptions& options, const std::string& codeTablePath, const Secret& password)
{
    Builder b;
    b.text = "compress";
    b.name_item("zoltf", options.archive == "-" ? std::string() : options.archive, "the archive name");
    add_inputs(b, options.files);
    b.item("mode", options.method);
    if (options.ebcdic && options.ascii && b.error.empty())
        b.error = "give either --ebcdic or --ascii";
    b.item("zoltcode", options.ebcdic ? "ebcdic" : "ascii");
    add_input_form(b, options.form);
    b.translation(options.translate, codeTablePath);
    const std::string cipher = compress_cipher(options);
    if (!cipher.empty()) {
        if (options.method != "adc" && options.method != "ndc" && b.error.empty())
            b.error = "encryption needs -m adc or -m ndc";
        b.item("cryptmode", cipher);
        add_password_options(b, options.password, password);
    }
    // An empty comment writes no item. The parentheses added here let the text hold commas, as
    // with kmparm.
    if (options.comment && !options.comment->empty()) {
        if (!balanced(*options.comment) && b.error.empty())
            b.error = "the comment has unbalanced parentheses";
        b.item("comment", "(" + *options.comment + ")");
    }
    if (options.add)
        b.text += ",add";
    if (options.noPath)
        b.text += ",nopath";
    if (options.quiet && options.verbose && b.error.empty())
        b.error = "give either -q or -v";
    b.run_options(options.threads, options.quiet, options.verbose);
    return b.request();
}
