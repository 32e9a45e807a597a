/*
 * Runs zolt through the shell and reads its JSON listing back. zolt() quotes its arguments and
 * hands the line to shell(), which captures both output streams in temporary files and returns
 * them with the exit status. A listing captured this way can go to parse_json_list, whose small
 * recursive parser accepts just the flat lists the tests need.
 */
#include "cli_util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>

namespace cli {

// Inside single quotes the shell treats no character specially, so only the quote itself needs
// work: it closes the string, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string zolt_path() { return std::string(ZOLT_TEST_BIN_DIR) + "/zolt"; }

Result shell(const std::string& commandLine, const std::string& dir)
{
    testutil::TempDir capture;
    std::string out = capture.file("out"), err = capture.file("err");
    // The command line goes as one quoted word to an inner sh, so redirections written in it take
    // effect there and override the outer ones. Empty LC_ALL and LC_MESSAGES count as unset, which
    // lets LANG=C choose the language.
    std::string cmd = "cd " + quote(dir) + " && ZOLT=" + quote(zolt_path()) +
                      " LANG=C LC_ALL= LC_MESSAGES= sh -c " + quote(commandLine) + " </dev/null >" + quote(out) +
                      " 2>" + quote(err);
    int st = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = testutil::read_text(out);
    r.err = testutil::read_text(err);
    return r;
}

Result zolt(const std::vector<std::string>& args, const std::string& dir)
{
    std::string line = "\"$ZOLT\"";
    for (const std::string& a : args)
        line += " " + quote(a);
    return shell(line, dir);
}

std::string last_line(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Returns void because ASSERT_EQ needs it; a failure ends only this function, and the caller goes
// on.
void pack(const std::string& path, const archive::PackOptions& options, const std::vector<archive::PackMember>& members)
{
    std::vector<std::uint8_t> image;
    ASSERT_EQ(archive::pack_archive(options, members, image), 0);
    testutil::write_file(path, image);
}

std::string as_text(const std::vector<sample::Record>& records, const std::string& delimiter)
{
    std::string text;
    for (const sample::Record& r : records) {
        text.append(r.begin(), r.end());
        text += delimiter;
    }
    return text;
}

namespace {

// Each method continues at the shared position i, which never passes the end of s. Input already
// consumed is not given back on failure, so a false result ends the whole parse. s is a reference
// and must outlive the parser.
struct Parser {
    const std::string& s;
    std::size_t i = 0;

    void blanks()
    {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    // Blanks are skipped even when the character does not match, which is harmless between tokens.
    bool take(char c)
    {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        out.clear();
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\') {
                if (++i >= s.size())
                    return false;
                if (s[i] == 'u') {
                    if (i + 4 >= s.size())
                        return false;
                    out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
                    i += 5;
                    continue;
                }
            }
            out += s[i++];
        }
        return take('"');
    }
    bool value(JsonValue& v)
    {
        blanks();
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            v = std::monostate{};
            return true;
        }
        if (i < s.size() && s[i] == '"') {
            std::string text;
            if (!string(text))
                return false;
            v = text;
            return true;
        }
        // Only whole numbers are taken: 3.5 stops at the point, and the object then fails for want
        // of a comma or a closing brace.
        std::size_t start = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-'))
            ++i;
        if (i == start)
            return false;
        v = std::stoll(s.substr(start, i - start));
        return true;
    }
    bool object(JsonObject& o)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            std::string key;
            JsonValue v;
            // The order of the conditions does the reading: key, colon, value. A key that occurs
            // twice makes the object invalid instead of replacing the first value.
            if (!string(key) || !take(':') || !value(v) || o.count(key) != 0)
                return false;
            o[key] = v;
        } while (take(','));
        return take('}');
    }
};

}  // namespace

bool parse_json_list(const std::string& text, std::vector<JsonObject>& objects)
{
    Parser p{text};
    objects.clear();
    if (!p.take('['))
        return false;
    if (!p.take(']')) {
        do {
            JsonObject o;
            if (!p.object(o))
                return false;
            objects.push_back(std::move(o));
        } while (p.take(','));
        if (!p.take(']'))
            return false;
    }
    // Only blanks may follow the list, so a listing with further output behind it is refused.
    p.blanks();
    return p.i == text.size();
}

}  // namespace cli
