#include "messages/catalogue.h"

#include <cstdio>
#include <cstring>

#include "messages/format_signature.h"
#include "support/codes.h"
#include "support/heap.h"
#include "support/platform.h"
#include "support/startup.h"

namespace {

constexpr int kMalformed = code(Msg::CatalogueMalformed);
constexpr int kEndNumber = 0xFFFF;

struct IndexEntry {
    int number;
    const char* text;
};

struct Catalogue {
    char* entries = nullptr;       // the section's entry block, kept whole
    IndexEntry* index = nullptr;   // count + 1 pairs
};
Catalogue g_catalogue;

struct Builtin {
    int number;
    const char* text;
};
// Built-in display texts; walked in order up to FFFF.
constexpr Builtin kBuiltin[] = {
    {2000, "attributes=%s"}, {2001, "blocksize=%d"}, {2002, "closedisposition=%s"},
    {2003, "codetable=%s"}, {1127, "%s"}, {2004, "cryptmode=%s"}, {2005, "device=%s"},
    {2006, "exitd10=%s"}, {2007, "exitd20=%s"}, {2008, "exitk10=%s"}, {2009, "exitk20=%s"},
    {2010, "zoltcode=%s"}, {2011, "zoltfile=%s"}, {2012, "zoltin=%s"}, {2013, "zoltout=%s"},
    {2014, "%s"}, {2015, "inblocksize=%d"}, {2016, "inclosedisposition=%s"},
    {2017, "indelete=%s"}, {2018, "indevice=%s"}, {2019, "inoptions=%s"},
    {2020, "inorganization=%s"}, {2021, "inrecdelim=%02x"}, {2022, "inrecdelim=%04x"},
    {2023, "inrecformat=%s"}, {2024, "inrecsize=%d"}, {2025, "inuserio=%s"},
    {2026, "maxbuffer=%d"}, {2027, "maxrecords=%d"}, {2028, "messagefiel=%s"},
    {2029, "mode=%s"}, {2030, "options=%s"}, {2031, "organization=%s"},
    {2032, "outblocksize=%d"}, {2033, "outclosedisposition=%s"}, {2034, "outdevice=%s"},
    {2037, "outpath=%s"}, {2035, "outoptions=%s"}, {2036, "outorganization=%s"},
    {2038, "outrecdelim=%02x"}, {2039, "outrecdelim=%04x"}, {2040, "outrecformat=%s"},
    {2041, "outrecsize=%d"}, {2042, "outuserio=%s"}, {2043, "padchar=%02x"},
    {2044, "paramfile=%s"}, {2045, "recdelim=%02x"}, {2046, "recdelim=%04x"},
    {2047, "recformat=%s"}, {2048, "recsize=%d"}, {2049, "show=%s"}, {2050, "translate=%s"},
    {2051, "trimchar=%02x"}, {2052, "userio=%s"}, {kEndNumber, nullptr},
};

constexpr const char* kNoTable = "*ERROR* No MsgTab loaded***";
constexpr const char* kUnknown = "***unknown***";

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

// Builds the index over the entry block; every entry must lie inside it.
int build_index(char* block, unsigned blockLength, unsigned count, IndexEntry* index)
{
    unsigned pos = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (pos >= blockLength)
            return kMalformed;
        int length = static_cast<signed char>(block[pos]);
        if (length < 0 || pos + 1 + static_cast<unsigned>(length) >= blockLength + 1)
            return kMalformed;
        char* entry = block + pos;
        entry[1 + length] = 0;  // the entry's NUL, forced in case the file lacks it
        index[i].number = hex_value(entry + 1, entry + 1 + length);
        index[i].text = length >= 5 ? entry + 6 : entry + 1 + length;
        pos += static_cast<unsigned>(length) + 2;
    }
    return 0;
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

}  // namespace

namespace {
std::uint8_t g_language = 0;  // asked once per process and kept
}

std::uint8_t user_language()
{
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
        return -1;
    }
    SectionHeader h{};
    bool ok = read_header(f.get(), h);
    if (ok && (h.language >= 0x80 || h.language != user_language())) {
        ok = std::fseek(f.get(), static_cast<long>(h.length), SEEK_SET) == 0 && read_header(f.get(), h);
    }
    if (!ok || h.length < 8) {
        startup_record_error(kMalformed, path);
        return kMalformed;
    }
    unsigned blockLength = h.length - 8;
    HeapPtr<char> block(static_cast<char*>(heap_alloc(blockLength + 4)));
    if (!block)
        return -1;
    if (std::fread(block.get(), 1, blockLength, f.get()) != blockLength) {
        startup_record_os_error(errno, path);
        startup_record_error(kMalformed, path);
        return kMalformed;
    }
    if (blockLength < 10 || std::memcmp(block.get() + 1, "0000:ZOLT", 9) != 0) {
        startup_record_error(kMalformed, path);
        return kMalformed;
    }
    HeapPtr<IndexEntry> index(heap_alloc_array<IndexEntry>(h.count + 1u));
    if (!index)
        return -1;
    if (build_index(block.get(), blockLength, h.count, index.get()) != 0 || h.count == 0 ||
        (index.get()[h.count - 1].number & 0xFFFF) != kEndNumber ||
        !texts_take_their_arguments(index.get(), h.count)) {
        startup_record_error(kMalformed, path);
        return kMalformed;
    }
    catalogue_release();
    g_catalogue.entries = block.release();
    g_catalogue.index = index.release();
    return 0;
}

const char* message_text(int number)
{
    if (number >= 2000) {
        for (const Builtin* b = kBuiltin; b->number != kEndNumber; ++b)
            if (b->number == number)
                return b->text;
        return kUnknown;
    }
    if (!g_catalogue.index)
        return kNoTable;
    for (const IndexEntry* e = g_catalogue.index; (e->number & 0xFFFF) != kEndNumber; ++e)
        if (e->number == number)
            return e->text;
    return kUnknown;
}

const char* lookup_name(const NameEntry* table, int code)
{
    for (const NameEntry* e = table; e->code != -1 && e->code != kEndNumber; ++e)
        if (e->code == code)
            return e->name;
    return kUnknown;
}
