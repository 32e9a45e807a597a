#include "messages/catalogue.h"

#include <cstdio>
#include <cstring>

#include "messages/display_texts.h"
#include "messages/format_signature.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/platform.h"
#include "support/startup.h"

namespace {

constexpr int kLastNumber = code(Msg::CatalogueEnd);  // the entry that ends a section
constexpr int kNameTableEnd = 0xFFFF;                  // or -1: the end of a NameEntry table

struct IndexEntry {
    int number;
    const char* text;
};

struct Catalogue {
    char* entries = nullptr;       // the section's entry block, kept whole
    IndexEntry* index = nullptr;   // count + 1 pairs
};
Catalogue g_catalogue;

constexpr const char* kNoTable = "*ERROR* No MsgTab loaded***";
constexpr const char* kUnknown = "***unknown***";

// Stops at the first character that is not a hex digit, so "07D0:text" gives 2000: the colon ends
// the number. Without any digit the result is 0.
int hex_value(const char* p, const char* end)
{
    int v = 0;
    for (; p < end; ++p) {
        char c = *p;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = (v << 4) | d;
    }
    return v;
}

struct SectionHeader {
    unsigned length;
    unsigned count;
    std::uint8_t language;
};

bool read_header(std::FILE* f, SectionHeader& h)
{
    // Length and count are 16-bit little-endian values; bytes 4 to 6 are read but not used.
    std::uint8_t b[8];
    if (std::fread(b, 1, 8, f) != 8)
        return false;
    h.length = b[0] | (b[1] << 8u);
    h.count = b[2] | (b[3] << 8u);
    h.language = b[7];
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Builds the index over the entry block; false unless every entry lies
// inside it.
bool build_index(char* block, unsigned blockLength, unsigned count, IndexEntry* index)
{
    unsigned pos = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (pos >= blockLength)
            return false;
        int length = static_cast<signed char>(block[pos]);
        if (length < 0 || pos + 1 + static_cast<unsigned>(length) >= blockLength + 1)
            return false;
        char* entry = block + pos;
        entry[1 + length] = 0;  // the entry's NUL, forced in case the file lacks it
        index[i].number = hex_value(entry + 1, entry + 1 + length);
        index[i].text = length >= 5 ? entry + 6 : entry + 1 + length;
        pos += static_cast<unsigned>(length) + 2;
    }
    return true;
}

// The arguments the engine passes with a message ("" for none).
const char* expected_arguments(int number)
{
    for (const MsgArguments& m : kMsgArguments)
        if (m.number == number)
            return m.classes;
    return "";
}

// Every text is a printf format: it must read exactly the arguments the
// engine passes for its number, or printing it would read past them.
bool texts_take_their_arguments(const IndexEntry* index, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        FormatSignature sig;
        if (!format_signature(index[i].text, sig) || std::strcmp(sig.classes, expected_arguments(index[i].number)) != 0)
            return false;
    }
    return true;
}

int malformed(const char* path)
{
    startup_record_error(code(Msg::CatalogueMalformed), path);
    return code(Msg::CatalogueMalformed);
}

}  // namespace

namespace {
std::uint8_t g_language = 0;  // asked once per process and kept
}

std::uint8_t user_language()
{
    // 0 stands for "not asked yet", so a platform answer of 0 is not kept and the next call asks
    // again.
    if (g_language == 0)
        g_language = platform::user_language();
    return g_language;
}

void catalogue_set_language(std::uint8_t language) { g_language = language; }

bool catalogue_loaded() { return g_catalogue.index != nullptr; }

void catalogue_release()
{
    heap_free_clear(g_catalogue.entries);
    heap_free_clear(g_catalogue.index);
}

int catalogue_load(const char* path)
{
    if (!path)
        path = catalogue_path();
    std::unique_ptr<std::FILE, FileCloser> f(path ? std::fopen(path, "rb") : nullptr);
    if (!f) {
        startup_record_os_error(errno, path ? path : "");
        return kStartupFileError;
    }
    SectionHeader h{};
    bool ok = read_header(f.get(), h);
    if (ok && (h.language >= 0x80 || h.language != user_language())) {
        ok = std::fseek(f.get(), static_cast<long>(h.length), SEEK_SET) == 0 && read_header(f.get(), h);
    }
    if (!ok || h.length < 8)
        return malformed(path);
    unsigned blockLength = h.length - 8;
    HeapPtr<char> block(static_cast<char*>(heap_alloc(blockLength + 4)));
    if (!block)
        return zc::kNoMemory;
    if (std::fread(block.get(), 1, blockLength, f.get()) != blockLength) {
        startup_record_os_error(errno, path);
        return malformed(path);
    }
    if (blockLength < 10 || std::memcmp(block.get() + 1, "0000:ZOLT", 9) != 0)
        return malformed(path);
    HeapPtr<IndexEntry> index(heap_alloc_array<IndexEntry>(h.count + 1u));
    if (!index)
        return zc::kNoMemory;
    if (!build_index(block.get(), blockLength, h.count, index.get()) || h.count == 0 ||
        (index.get()[h.count - 1].number & 0xFFFF) != kLastNumber ||
        !texts_take_their_arguments(index.get(), h.count))
        return malformed(path);
    catalogue_release();
    g_catalogue.entries = block.release();
    g_catalogue.index = index.release();
    return 0;
}

const char* message_text(int number)
{
    if (number >= code(Echo::Attributes)) {
        for (const EchoText& e : kEchoTexts)
            if (code(e.id) == number)
                return e.text;
        return kUnknown;
    }
    if (!g_catalogue.index)
        return kNoTable;
    for (const IndexEntry* e = g_catalogue.index; (e->number & 0xFFFF) != kLastNumber; ++e)
        if (e->number == number)
            return e->text;
    return kUnknown;
}

const char* lookup_name(const NameEntry* table, int code)
{
    for (const NameEntry* e = table; e->code != -1 && e->code != kNameTableEnd; ++e)
        if (e->code == code)
            return e->name;
    return kUnknown;
}
