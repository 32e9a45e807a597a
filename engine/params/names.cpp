// Name values and name lists of the parameter string, and the wildcard
// iterator over one directory.
#include "params/names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "params/parser_state.h"
#include "support/codes.h"
#include "support/heap.h"

namespace {


// Stores one name (length byte, characters, NUL) at dest; a name in
// brackets gets every '|' replaced by ','.
void store_name(unsigned char* dest, std::string_view name)
{
    // Writes size + 2 bytes at dest. The length sits in one byte, so callers must keep the name at
    // 255 characters or fewer.
    dest[0] = static_cast<unsigned char>(name.size());
    if (!name.empty()) std::memcpy(dest + 1, name.data(), name.size());
    // A comma would split the name in read_list_rest, so a bracketed name is typed with '|'
    // instead: "[a|b]" is stored as "[a,b]".
    if (!name.empty() && name[0] == '[')
        for (std::size_t i = 0; i < name.size(); ++i)
            if (dest[1 + i] == '|') dest[1 + i] = ',';
    dest[1 + name.size()] = 0;
}

// Appends a name to the list block; false when it does not fit.
bool append_name(char* list, std::size_t& used, std::string_view name)
{
    // The 2 covers the length byte and the NUL, so a name of 10 characters needs 12 bytes. On
    // failure neither the block nor used has changed.
    if (name.size() > kMaxNameLength || used + name.size() + 2 > kNameListSize) return false;
    store_name(reinterpret_cast<unsigned char*>(list + used), name);
    used += name.size() + 2;
    return true;
}

// Reads the names behind the first one from the text itself, up to ')' or
// the end, and moves the cursor behind the ')' and its comma.
int read_list_rest(ParserState* ps, char* list, std::size_t& used)
{
    char* p = ps->parmCursor;
    while (p < ps->parmEnd) {
        char* q = p;
        while (q < ps->parmEnd && *q != ',' && *q != ')') ++q;
        const std::string_view name(p, static_cast<std::size_t>(q - p));
        if (name.empty() || !append_name(list, used, name)) return code(Msg::ValueTooLong);
        ++ps->nameCount;
        p = q < ps->parmEnd ? q + 1 : q;
        if (q < ps->parmEnd && *q == ')') {
            if (p < ps->parmEnd && *p == ',') ++p;
            break;
        }
    }
    ps->parmCursor = p;
    return 0;
}

}  // namespace

int read_name_value(ParserState* ps)
{
    ps->nameCount = 0;
    ps->nameList = nullptr;
    std::string_view value(ps->tokPtr, static_cast<std::size_t>(ps->tokLength));
    if (value.size() > kMaxNameLength) return code(Msg::ValueTooLong);
    if (ps->settings.command == 'd' && value.starts_with("NONE")) {
        store_name(ps->nameDest, {});
        ps->nameCount = 1;
        return 0;
    }
    const bool list = !value.empty() && value[0] == '(' && !(value.size() > 1 && value.back() == ')');
    if (!value.empty() && value[0] == '(') value = value.substr(1, value.size() - (list ? 1 : 2));
    store_name(ps->nameDest, value);
    ps->nameCount = 1;
    if (!list) return 0;
    if (ps->settings.command == 'd' || value.empty()) return code(Msg::ValueTooLong);

    char* block = static_cast<char*>(heap_alloc(kNameListSize));
    if (block == nullptr) return zc::kNoMemory;
    std::size_t used = 0;
    append_name(block, used, value);
    const int rc = read_list_rest(ps, block, used);
    if (rc != 0) {
        heap_free(block);
        ps->nameCount = 0;
        return rc;
    }
    if (ps->nameCount < 2) {
        heap_free(block);  // one name in parentheses: stored as a single name
        return 0;
    }
    ps->nameList = block;
    return 0;
}

const unsigned char* name_list_next(const char* list, const unsigned char* entry)
{
    if (entry == nullptr) return reinterpret_cast<const unsigned char*>(list);
    // Skips the length byte, the characters and the NUL: an entry "ab" is 4 bytes long. The block
    // has no end mark, so callers must count entries themselves.
    return entry + entry[0] + 2;
}

// --- wildcard iterator -----------------------------------------------------

struct WildcardIterator {
    // Holds the block's own address. Together with owner it lets next_file refuse an iterator
    // pointer that was copied into another variable.
    WildcardIterator* self;
    WildcardIterator** owner;  // the caller's variable that holds it
    // Valid only while searchOpen is true; a pattern without wildcards opens no directory.
    DIR* search;
    bool searchOpen;
    bool wildcard;
    bool delivered;            // a pattern without wildcards names one file
    char directory[PATH_MAX];  // full path of the pattern's directory
    char namePattern[256];
};

bool has_wildcard(std::string_view pattern)
{
    const std::size_t slash = pattern.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    return last.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name)
{
    // starP is the latest '*' and starN the place in the name up to which that '*' has swallowed
    // characters. Only the latest '*' is ever retried, so no recursion is needed.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                             std::tolower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes behind it.
            // For "*.txt" and "a.b.txt" the first '.' matches but 'b' does not match 't', so the
            // '*' grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

bool is_shortcut(std::string_view name)
{
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'l' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'n' &&
           std::tolower(static_cast<unsigned char>(ext[3])) == 'k';
}

// Full path of directory + name as a name; 82 when it does not fit.
int deliver(const WildcardIterator& it, const char* name, LName& outName)
{
    const std::size_t dl = std::strlen(it.directory);
    const bool root = dl == 1 && it.directory[0] == '/';
    const std::size_t total = dl + (root ? 0 : 1) + std::strlen(name);
    if (total > kMaxNameLength) return code(Msg::ValueTooLong);
    char full[kMaxNameLength + 1];
    std::memcpy(full, it.directory, dl);
    std::size_t used = dl;
    if (!root) full[used++] = '/';
    std::memcpy(full + used, name, total - used);
    outName.set(std::string_view(full, total));
    return 0;
}

int start_search(WildcardIterator& it, std::string_view pattern)
{
    const std::size_t slash = pattern.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view(".") : pattern.substr(0, slash);
    if (slash == 0) dir = "/";
    const std::string_view name = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    if (dir.size() >= PATH_MAX || name.size() >= sizeof it.namePattern) return code(Flow::EndOfData);
    char dirText[PATH_MAX];
    std::memcpy(dirText, dir.data(), dir.size());
    dirText[dir.size()] = 0;
    if (realpath(dirText, it.directory) == nullptr) return code(Flow::EndOfData);
    std::memcpy(it.namePattern, name.data(), name.size());
    it.namePattern[name.size()] = 0;
    if (!it.wildcard) return 0;
    it.search = opendir(it.directory);
    if (it.search == nullptr) return code(Flow::EndOfData);
    it.searchOpen = true;
    return 0;
}

bool passes(const WildcardIterator& it, const char* name)
{
    if (name[0] == '.') return false;  // hidden, and the . and .. entries
    if (is_shortcut(name) || !wildcard_match(it.namePattern, name)) return false;
    char full[PATH_MAX + 256];
    std::snprintf(full, sizeof full, "%s/%s", it.directory, name);
    // stat follows symbolic links, so a link to a regular file passes, while directories and
    // dangling links are skipped.
    struct stat st {};
    return stat(full, &st) == 0 && S_ISREG(st.st_mode);
}

void end_search(WildcardIterator*& iterator)
{
    // The directory handle lives inside the block, so it must be closed before the block is freed.
    if (iterator->searchOpen) closedir(iterator->search);
    iterator->self = nullptr;
    heap_free_clear(iterator);
}

}  // namespace

int next_file(WildcardIterator*& iterator, std::int32_t& state, std::string_view pattern, LName& outName)
{
    if (iterator != nullptr && (iterator->self != iterator || iterator->owner != &iterator)) return zc::kBadHandle;
    if (state == kIteratorEnd) {
        if (iterator != nullptr) end_search(iterator);
        return 0;
    }
    if (state == 0) {
        state = 3;
        return has_wildcard(pattern) ? 1 : 0;
    }
    if (iterator == nullptr) {
        iterator = static_cast<WildcardIterator*>(heap_alloc(sizeof(WildcardIterator)));
        if (iterator == nullptr) return zc::kNoMemory;
        iterator->self = iterator;
        iterator->owner = &iterator;
        iterator->wildcard = has_wildcard(pattern);
        const int rc = start_search(*iterator, pattern);
        if (rc != 0) {
            iterator->delivered = true;
            return rc;
        }
    }
    WildcardIterator& it = *iterator;
    if (!it.wildcard) {
        if (it.delivered) return code(Flow::EndOfData);
        it.delivered = true;
        char full[PATH_MAX + 256];
        std::snprintf(full, sizeof full, "%s/%s", it.directory, it.namePattern);
        struct stat st {};
        if (is_shortcut(it.namePattern) || stat(full, &st) != 0) return code(Flow::EndOfData);
        return deliver(it, it.namePattern, outName);
    }
    if (!it.searchOpen) return code(Flow::EndOfData);
    while (dirent* entry = readdir(it.search)) {
        if (passes(it, entry->d_name)) return deliver(it, entry->d_name, outName);
    }
    return code(Flow::EndOfData);
}

int delete_files(const LName& single, const char* list, std::int32_t count)
{
    int result = 0;
    const unsigned char* entry = nullptr;
    for (std::int32_t i = 0; i < (count > 0 ? count : 0); ++i) {
        std::string_view pattern;
        if (count >= 2 && list != nullptr) {
            entry = name_list_next(list, entry);
            pattern = {reinterpret_cast<const char*>(entry + 1), entry[0]};
        } else {
            pattern = single.view();
        }
        WildcardIterator* it = nullptr;
        std::int32_t state = 3;
        LName found{};
        while (next_file(it, state, pattern, found) == 0) {
            if (unlink(found.c_str()) != 0) result = code(Msg::DeleteFailed);
        }
        state = kIteratorEnd;
        next_file(it, state, pattern, found);
    }
    return result;
}
