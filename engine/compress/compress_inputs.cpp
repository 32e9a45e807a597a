/*
 * Turns the names of a request into pairs of path and member name. list_inputs() takes either the
 * single name or the entries of the name list and passes each to add_name(), which sorts out
 * standard input, pattern and plain name. A pattern is expanded first and adds one pair per match.
 * The first failure ends the listing, with the pairs gathered so far still in the vector.
 */
#include "compress/compress_inputs.h"

#include <algorithm>
#include <string_view>

#include "messages/log.h"
#include "params/names.h"
#include "support/codes.h"

namespace {

constexpr const char* kStandardInput = "STDIN$";

std::string_view directory_part(std::string_view name)
{
    std::size_t slash = name.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

std::string_view file_part(std::string_view name)
{
    std::size_t slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The files a pattern matches, as full paths, sorted.
std::int32_t matches_of(std::string_view pattern, std::vector<std::string>& found)
{
    WildcardIterator* iterator = nullptr;
    std::int32_t state = 3;
    LName match{};
    std::int32_t rc = 0;
    while ((rc = next_file(iterator, state, pattern, match)) == 0)
        found.emplace_back(match.view());
    // The iterator gets its end call after a failure too; the result of that call is ignored,
    // since rc already holds the outcome.
    std::int32_t end = kIteratorEnd;
    next_file(iterator, end, pattern, match);
    std::sort(found.begin(), found.end());
    return rc == Flow::EndOfData ? 0 : rc;
}

std::int32_t add_pattern(std::string_view pattern, bool noPath, std::vector<InputFile>& inputs)
{
    std::vector<std::string> found;
    if (std::int32_t rc = matches_of(pattern, found); rc != 0)
        return rc;
    if (found.empty()) {
        // Copied because a string_view need not end in a zero byte, which the message's C string
        // does.
        const std::string shown(pattern);
        msg_report(kMsgError, Msg::NoInputFound, shown.c_str());
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(code(Msg::NoInputFound)) | zc::kFlagInput);
    }
    const std::string directory(directory_part(pattern));
    for (const std::string& path : found)
        inputs.push_back({path, member_name(directory + std::string(file_part(path)), noPath)});
    return 0;
}

std::int32_t add_name(std::string_view name, bool noPath, std::vector<InputFile>& inputs)
{
    if (name.empty() || name.front() == ' ') {
        inputs.push_back({std::string(), kStandardInput});
        return 0;
    }
    if (has_wildcard(name))
        return add_pattern(name, noPath, inputs);
    inputs.push_back({std::string(name), member_name(std::string(name), noPath)});
    return 0;
}

}  // namespace

std::string member_name(const std::string& given, bool noPath)
{
    std::string_view name = given;
    if (noPath)
        name = file_part(name);
    // Repeats because one prefix can hide another: "/.//a" loses "/", "./" and "/" in turn and
    // becomes "a".
    for (;;) {
        if (name.starts_with('/'))
            name.remove_prefix(1);
        else if (name.starts_with("./"))
            name.remove_prefix(2);
        else
            break;
    }
    // A name with nothing left, such as "./", or "dir/" with noPath, is returned as given, so only
    // an empty input gives an empty member name.
    return name.empty() ? given : std::string(name);
}

std::int32_t list_inputs(const RunSettings& s, std::vector<InputFile>& inputs)
{
    const bool noPath = s.optNoPath == 1;
    if (s.cmpInNameCount < 2 || s.cmpInNameList == nullptr)
        return add_name(s.cmpInName.view(), noPath, inputs);
    const unsigned char* entry = nullptr;
    for (std::int32_t i = 0; i < s.cmpInNameCount; ++i) {
        entry = name_list_next(s.cmpInNameList, entry);
        // An entry is a length byte followed by that many characters; the previous entry is what
        // leads to the next, with null before the first.
        std::string_view name(reinterpret_cast<const char*>(entry + 1), entry[0]);
        if (std::int32_t rc = add_name(name, noPath, inputs); rc != 0)
            return rc;
    }
    return 0;
}
