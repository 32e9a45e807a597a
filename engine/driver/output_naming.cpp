#include "driver/output_naming.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "driver/run_context.h"
#include "messages/log.h"
#include "support/codes.h"

namespace fs = std::filesystem;

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::string member_number_name(std::int32_t number)
{
    char buf[32];
    // Pads to four digits and grows beyond: 7 gives "Member#0007", 12345 gives "Member#12345".
    std::snprintf(buf, sizeof buf, "Member#%04d", number);
    return buf;
}

// The name without its directory part: after the last '\', else '/', else ':'.
std::string base_name(const std::string& s)
{
    std::size_t p = s.find_last_of('\\');
    if (p == std::string::npos)
        p = s.find_last_of('/');
    if (p == std::string::npos)
        p = s.find_last_of(':');
    return p == std::string::npos ? s : s.substr(p + 1);
}

bool ends_with(std::string_view s, std::string_view t) { return s.size() >= t.size() && s.substr(s.size() - t.size()) == t; }
bool begins_with(std::string_view s, std::string_view t) { return s.substr(0, t.size()) == t; }

// The rename rule: every occurrence of `from` in s ends a part that is
// kept and followed by `to`; what follows the last occurrence is dropped.
bool rename_rule(const std::string& s, const std::string& from, const std::string& to, std::string& out)
{
    // An empty `from` would match again and again without moving on, so it is refused before the
    // loop.
    if (from.empty())
        return false;
    out.clear();
    std::size_t start = 0, hit;
    bool found = false;
    while ((hit = s.find(from, start)) != std::string::npos) {
        // "data.txt.old" with ".txt" to ".bak": the hit at 4 gives "data.bak", and ".old" is
        // dropped because no further hit follows.
        out += s.substr(start, hit - start) + to;
        start = hit + from.size();
        found = true;
    }
    return found;
}

// Applies a bracket selector; returns false when the member is not selected.
// userGiven tells that the selector itself gave the name.
bool apply_selector(const RunContext* ctx, const std::string& s, const std::string& selector, std::string& name,
                    bool& userGiven)
{
    userGiven = false;
    if (selector == "[#]") {
        name = member_number_name(ctx->member.memberNumber);
        return true;
    }
    if (selector == "[]") {
        name = s.empty() ? member_number_name(ctx->member.memberNumber) : base_name(s);
        return true;
    }
    if (selector == "[*]") {
        name = s;
        return true;
    }
    std::size_t close = selector.find(']');
    std::string t = selector.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    name = s;
    if (t.empty())
        return begins_with(s, t);
    if (is_sep(t[0])) {
        name = base_name(s);
        std::string r = t.substr(1);
        if (!r.empty() && r[0] == '*')
            return ends_with(name, r.substr(1));
        if (!r.empty() && r[0] == '?')
            return name.find(r.substr(1)) != std::string::npos;
        return begins_with(name, r);
    }
    if (t[0] == '*')
        return ends_with(s, t.substr(1));
    if (t[0] == '#') {
        // The number follows the '#' directly: "# 1" and "#+1" hold none.
        long n = std::isdigit(static_cast<unsigned char>(t[1])) ? std::strtol(t.c_str() + 1, nullptr, 10) : 0;
        if (n < 1)  // no member number: "#0", "#x" are name prefixes like any other
            return begins_with(s, t);
        if (n != ctx->member.memberNumber)
            return false;
        std::size_t eq = t.find('=');
        if (eq != std::string::npos) {
            name = t.substr(eq + 1);
            userGiven = true;
        }
        return true;
    }
    if (t[0] == '?')
        return s.find(t.substr(1)) != std::string::npos;
    std::size_t eq = t.find('=');
    if (eq != std::string::npos)
        return rename_rule(s, t.substr(0, eq), t.substr(eq + 1), name);
    return begins_with(s, t);
}

// Separators become '/', doubled separators and characters a file name
// cannot hold become '_'. A ':' stays only in the second position of a
// name the user gave.
void clean_name(std::string& name, bool fromArchive)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        char& c = name[i];
        // Changes the first of two neighbours: "a//b" becomes "a_/b", and "a///b" becomes "a__/b".
        if (is_sep(c) && i + 1 < name.size() && is_sep(name[i + 1]))
            c = '_';
        else if (c == '\\')
            c = '/';
        else if (c == ':' && (fromArchive || i != 1))
            c = '_';
        else if (c == '<' || c == '>' || c == '|')
            c = '_';
    }
}

// A name from an archive that names no file ("", ".", "/", "dir/") gets the
// member-number name as its last part: the member is written, not passed
// over without a word.
bool name_a_nameless_member(const RunContext* ctx, std::string& name)
{
    std::string normal = fs::path(name).lexically_normal().string();
    if (normal == ".")
        normal.clear();
    if (!normal.empty() && normal.back() != '/')
        return false;
    name = normal + member_number_name(ctx->member.memberNumber);
    return true;
}

// Joins the output path in front of the name's directory.
std::string with_out_path(const RunContext* ctx, const std::string& name)
{
    if (ctx->settings.outPath.empty())
        return name;
    std::string path(ctx->settings.outPath.view());
    if (!is_sep(path.back()))
        path.push_back('/');
    std::size_t skip = 0;
    while (skip < name.size() && is_sep(name[skip]))
        ++skip;
    return path + name.substr(skip);
}

// Creates the directories a user's name needs. A failure is left to the
// open of the output, which reports it with the system's reason.
void create_directories_of(const fs::path& dir)
{
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec))
        fs::create_directories(dir, ec);
}

std::int32_t store_target(RunContext* ctx, const std::string& full, std::size_t baseLength)
{
    if (full.size() > OutputState::kTargetRoom)
        return zc::system_error(ENAMETOOLONG);
    std::memcpy(ctx->output.outTarget, full.c_str(), full.size() + 1);
    ctx->output.outBaseLength = static_cast<std::int32_t>(baseLength);
    ctx->output.outPattern.set(full);  // the name as reports show it
    return 0;
}

// A name formed from an archive, below the output directory (the current
// one without opath). The output's open resolves the part below the base
// without following links and creates its directories there.
std::int32_t place_beneath_base(RunContext* ctx, const std::string& name)
{
    std::error_code ec;
    fs::path base = ctx->settings.outPath.empty() ? fs::current_path(ec)
                                         : fs::absolute(fs::path(std::string(ctx->settings.outPath.view())), ec);
    if (ec)
        return zc::system_error(ec.value());
    std::string b = base.lexically_normal().string();
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    std::string rel = fs::path(name).lexically_normal().string();
    if (rel.empty() || rel == ".")
        return code(Msg::BadMemberSelector);
    create_directories_of(b);
    return store_target(ctx, b == "/" ? b + rel : b + "/" + rel, b.size());
}

}  // namespace

bool confine_name(std::string& name)
{
    std::string out;
    bool changed = false;
    std::size_t i = 0;
    while (i < name.size() && is_sep(name[i])) {
        ++i;
        changed = true;
    }
    while (i <= name.size()) {
        std::size_t end = i;
        while (end < name.size() && !is_sep(name[end]))
            ++end;
        std::string part = name.substr(i, end - i);
        // Matches a whole part and not a prefix: "/../a/..b" becomes "__/a/..b".
        if (part == "..") {
            part = "__";
            changed = true;
        }
        out += part;
        if (end < name.size())
            out.push_back('/');
        i = end + 1;
    }
    name = out;
    return changed;
}

std::int32_t name_output(RunContext* ctx, const char* source, const char* selector, std::int32_t* mode,
                         bool fromArchive)
{
    std::string s = source ? source : "";
    std::string c = selector ? selector : "";
    std::string name;
    bool archiveName = false;
    if (!c.empty() && c[0] == '[') {
        *mode = -3;
        bool userGiven = false;
        if (!apply_selector(ctx, s, c, name, userGiven))
            return code(Msg::BadMemberSelector);
        archiveName = fromArchive && !userGiven;
    } else {
        *mode = 0;
        name = c;
    }
    ctx->output.outTarget[0] = 0;
    ctx->output.outBaseLength = 0;
    if (*mode == 0 && (name.empty() || name == "-")) {  // the standard output
        ctx->output.outPattern.clear();
        return 0;
    }
    clean_name(name, archiveName);
    if (archiveName) {
        bool changed = confine_name(name);
        changed = name_a_nameless_member(ctx, name) || changed;
        if (changed)
            msg_report(kMsgWarn, Msg::NameConfined, name.c_str());
        return place_beneath_base(ctx, name);
    }
    name = with_out_path(ctx, name);
    if (name.empty())
        return code(Msg::BadMemberSelector);
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(name), ec).lexically_normal();
    if (ec)
        return code(Msg::BadMemberSelector);
    create_directories_of(full.parent_path());
    return store_target(ctx, full.string(), 0);
}

std::int32_t same_file_check(const char* outputName, const char* archiveName)
{
    std::string a = outputName ? outputName : "", b = archiveName ? archiveName : "";
    if (a.empty() || b.empty())
        return 0;
    std::error_code ec1, ec2;
    fs::path pa = fs::weakly_canonical(fs::path(a), ec1), pb = fs::weakly_canonical(fs::path(b), ec2);
    if (!ec1 && !ec2 && pa == pb)
        return code(Msg::SameFile);
    struct stat sa{}, sb{};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return code(Msg::SameFile);
    return 0;
}
