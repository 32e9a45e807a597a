/*
 * Translates records in place between EBCDIC and ASCII through 256-byte lookup tables. Two tables
 * are built in, and a file can supply others, kept in one block that the whole engine shares.
 * prepare_translation loads the named file, if there is one, and puts the table for the chosen
 * direction into the run settings; trimmed_length and translate_record then work on single
 * records. The chosen pointer may lead into the shared block, so it must be chosen again after
 * another load or a release.
 */
#include "files/code_tables.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "params/run_settings.h"
#include "messages/log.h"
#include "support/cpu_features.h"
#include "support/heap.h"
#include "support/platform.h"

#if ZOLT_HAVE_VBMI_PATHS
#include <immintrin.h>
#endif

namespace codetab {

namespace {

using Array = std::array<std::uint8_t, 256>;

// Starting from this table, a byte that no later assignment touches translates to itself.
constexpr Array identity()
{
    Array t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint8_t>(i);
    return t;
}

// The transfer-format character set: (EBCDIC, ASCII) pairs that both tables
// share.
struct Pair {
    std::uint8_t ebcdic, ascii;
};
constexpr Pair kSpecials[] = {
    {0x40, 0x20}, {0x4B, 0x2E}, {0x4E, 0x2B}, {0x50, 0x26}, {0x5B, 0x24},
    {0x5C, 0x2A}, {0x60, 0x2D}, {0x61, 0x2F}, {0x6B, 0x2C}, {0x6C, 0x25},
};
// Letter runs: EBCDIC start, ASCII start, length.
struct Run {
    std::uint8_t ebcdic, ascii, length;
};
constexpr Run kLetterRuns[] = {
    {0xC1, 0x41, 9}, {0xD1, 0x4A, 9}, {0xE2, 0x53, 8}, {0xF0, 0x30, 10},
};

// Hands each shared pair to apply as (EBCDIC, ASCII), so one list feeds both directions. The first
// run ends at i = 8 with 0xC9 and 0x49.
template <class Apply>
constexpr void for_each_shared(Apply apply)
{
    for (const Run& run : kLetterRuns)
        for (int i = 0; i < run.length; ++i)
            apply(static_cast<std::uint8_t>(run.ebcdic + i), static_cast<std::uint8_t>(run.ascii + i));
    for (const Pair& pair : kSpecials)
        apply(pair.ebcdic, pair.ascii);
}

// Several inputs can share an output: 0xC1 becomes 0x41, while 0x41 itself is untouched and stays
// 0x41. The table therefore can't be inverted mechanically.
constexpr Array dtaus_e2a()
{
    Array t = identity();
    for_each_shared([&t](std::uint8_t e, std::uint8_t a) { t[e] = a; });
    // German letters to their 8-bit positions, and 0xCA-0xCF.
    t[0x4A] = 0x8E;
    t[0xE0] = 0x99;
    t[0x5A] = 0x9A;
    t[0xA1] = 0xE1;
    for (int i = 0; i < 6; ++i)
        t[0xCA + i] = static_cast<std::uint8_t>(0xBA + i);
    return t;
}

// Not an exact reverse of dtaus_e2a: 0x5B and 0x8E both become 0x4A, which goes back to 0x8E only,
// and 0xBA to 0xBF stay as they are.
constexpr Array dtaus_a2e()
{
    Array t = identity();
    for_each_shared([&t](std::uint8_t e, std::uint8_t a) { t[a] = e; });
    // The German letters arrive in their 7-bit or 8-bit positions.
    t[0x5B] = t[0x8E] = 0x4A;
    t[0x5C] = t[0x99] = 0xE0;
    t[0x5D] = t[0x9A] = 0x5A;
    t[0x7E] = t[0xE1] = 0xA1;
    return t;
}

}  // namespace

const std::array<std::uint8_t, 256> kDtausEbcdicToAscii = dtaus_e2a();
const std::array<std::uint8_t, 256> kDtausAsciiToEbcdic = dtaus_a2e();

}  // namespace codetab

// ---------------------------------------------------------- code table file

namespace {

// The engine-wide block of the loaded file and its two tables.
std::uint8_t* g_tableBlock = nullptr;
// Both pointers lead into g_tableBlock and own nothing; they are null while no file is loaded.
const std::uint8_t* g_tableFirst = nullptr;
const std::uint8_t* g_tableSecond = nullptr;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr std::uint8_t kEbcdicBlank = 0x40;
constexpr std::uint8_t kAsciiBlank = 0x20;

}  // namespace

int load_code_table(const char* name)
{
    // A null name takes the same path as a file whose size can't be had.
    long long fileSize = name ? platform::file_size(name) : -1;
    if (fileSize < 0)
        return code(Msg::CodeTableMissing);
    if (fileSize != 256 && fileSize != 512)
        return code(Msg::CodeTableSize);
    std::size_t size = static_cast<std::size_t>(fileSize);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name, "rb"));
    if (!file)
        return code(Msg::CodeTableMissing);
    HeapPtr<std::uint8_t> block(static_cast<std::uint8_t*>(heap_alloc(size)));
    if (!block)
        return code(Msg::AllocationFailed);
    if (std::fread(block.get(), 1, size, file.get()) != size)
        return code(Msg::CodeTableSize);
    // The old tables go only once the new file is completely read, so a failed load leaves them in
    // use. The release must also precede the assignment below, or it would free the new block.
    release_code_table();
    g_tableBlock = block.release();
    g_tableFirst = g_tableBlock;
    // A 256-byte file serves both directions with the same table; in a 512-byte file the second
    // half is the second table.
    g_tableSecond = size == 512 ? g_tableBlock + 256 : g_tableBlock;
    return 0;
}

const std::uint8_t* code_table_first() { return g_tableFirst; }
const std::uint8_t* code_table_second() { return g_tableSecond; }

void release_code_table()
{
    heap_free_clear(g_tableBlock);
    g_tableFirst = g_tableSecond = nullptr;
}

// A loaded table takes precedence over the caller's default. Other translate values leave
// codeTable null and succeed; a known direction with neither table fails. A trimChar other than -1
// is kept.
int choose_code_table(RunSettings& settings, const std::uint8_t* defEbcdicToAscii,
                      const std::uint8_t* defAsciiToEbcdic)
{
    settings.codeTable = nullptr;
    switch (settings.translate) {
    case codetab::kTranslateAE:
    case codetab::kTranslateTab2:
        settings.codeTable = g_tableSecond ? g_tableSecond : defAsciiToEbcdic;
        break;
    case codetab::kTranslateEA:
    case codetab::kTranslateTab1:
        settings.codeTable = g_tableFirst ? g_tableFirst : defEbcdicToAscii;
        // Records are trimmed before translation, so the blank to trim is
        // the EBCDIC one when the table turns it into an ASCII blank.
        if (settings.codeTable && settings.trimChar == -1 && settings.codeTable[kEbcdicBlank] == kAsciiBlank)
            settings.trimChar = kEbcdicBlank;
        break;
    default:
        return 0;
    }
    return settings.codeTable ? 0 : code(Msg::CodeTableMissing);
}

// With an empty file name nothing is loaded, but tables from an earlier load still win over the
// defaults.
int prepare_translation(RunSettings& settings, const std::uint8_t* defEbcdicToAscii,
                        const std::uint8_t* defAsciiToEbcdic)
{
    if (settings.translate == codetab::kTranslateNone) {
        settings.codeTable = nullptr;
        return 0;
    }
    if (!settings.codeTableName.empty()) {
        int rc = load_code_table(settings.codeTableName.c_str());
        if (rc != 0) {
            msg_plain(Echo::CodeTable, settings.codeTableName.c_str());
            msg_report_bare(kMsgError, rc);
            return rc;
        }
    }
    return choose_code_table(settings, defEbcdicToAscii, defAsciiToEbcdic);
}

// The record itself is not changed. Bytes 41 40 40 with trimChar 0x40 give 1; an empty or
// all-blank record gives 0.
std::size_t trimmed_length(std::span<const std::uint8_t> record, std::uint8_t trimChar)
{
    std::size_t n = record.size();
    while (n > 0 && record[n - 1] == trimChar)
        --n;
    return n;
}

void translate_record_portable(std::span<std::uint8_t> record, const std::uint8_t* table)
{
    // Eight bytes at a time through a local word: their lookups are
    // independent, and the table is not reloaded after each store.
    std::uint8_t* p = record.data();
    std::size_t n = record.size();
    for (; n >= 8; n -= 8, p += 8) {
        std::uint8_t word[8];
        std::memcpy(word, p, 8);
        for (std::uint8_t& b : word)
            b = table[b];
        std::memcpy(p, word, 8);
    }
    // The last 0 to 7 bytes: a 20-byte record takes two words above and four single steps here.
    for (; n > 0; --n, ++p)
        *p = table[*p];
}

#if ZOLT_HAVE_VBMI_PATHS
// Looks up 64 bytes at once in the table held in four 64-byte registers:
// two two-register permutes by the low seven bits, the high bit chooses.
ZOLT_TARGET_VBMI static inline __m512i lookup64(__m512i x, const __m512i (&t)[4])
{
    // Each permute uses index bits 0 to 6, so both halves are looked up for every byte. For 0xC1
    // the low seven bits are 0x41: low yields table[65], high yields table[193], and the set top
    // bit selects high.
    const __m512i low = _mm512_permutex2var_epi8(t[0], x, t[1]);
    const __m512i high = _mm512_permutex2var_epi8(t[2], x, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

ZOLT_TARGET_VBMI static void translate_record_vbmi(std::span<std::uint8_t> record, const std::uint8_t* table)
{
    const __m512i t[4] = {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
                          _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192)};
    std::uint8_t* p = record.data();
    std::size_t n = record.size();
    for (; n >= 64; n -= 64, p += 64)
        _mm512_storeu_si512(p, lookup64(_mm512_loadu_si512(p), t));
    if (n > 0) {
        // For n = 3 the mask is binary 111, so the load and store touch just those three bytes and
        // nothing past the record's end.
        const __mmask64 tail = (__mmask64{1} << n) - 1;  // n < 64
        _mm512_mask_storeu_epi8(p, tail, lookup64(_mm512_maskz_loadu_epi8(tail, p), t));
    }
}
#endif

// A null table leaves the record unchanged, which suits the null codeTable set when no translation
// is chosen. Both paths give the same result.
void translate_record(std::span<std::uint8_t> record, const std::uint8_t* table)
{
    if (!table)
        return;
#if ZOLT_HAVE_VBMI_PATHS
    if (cpu::has_vbmi()) {
        translate_record_vbmi(record, table);
        return;
    }
#endif
    translate_record_portable(record, table);
}
