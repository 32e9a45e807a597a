#include "request_help.h"

#include <string>

#include "params/keyword_tables.h"

namespace {

// What the keywords of a code do; the value words come from their table.
struct CodeHelp {
    int code;
    const char* meaning;
    const KeywordEntry* words;  // value words, or null
};

const CodeHelp kCodeHelp[] = {
    {0, "flag (the word says what it switches on or off)", nullptr},
    {1, "flag (the word says what it switches on)", nullptr},
    {2, "flag", nullptr},
    {3, "flag: method for archive writing", nullptr},
    {4, "flag: method for archive writing", nullptr},
    {5, "flag: ADC with AES encryption", nullptr},
    {8, "flag: method for archive writing", nullptr},
    {30, "flag: list the definitions file and end", nullptr},
    {40, "flag: add to an existing archive", nullptr},
    {41, "flag: append to existing output files", nullptr},
    {90, "=(...): check a set of defaults (first item only)", nullptr},
    {101, "=N: key length (not supported)", nullptr},
    {102, "=N: record size (input or output side)", nullptr},
    {103, "=N: archive record size (80..32768)", nullptr},
    {104, "=N: block size, or records per buffer", nullptr},
    {108, "(not supported)", nullptr},
    {109, "(not supported)", nullptr},
    {121, "=WORD: header and file information", words::attributes},
    {122, "=WORD: archive character set", words::characterSet},
    {123, "=WORD: device", words::device},
    {124, "=WORD: report level", words::info},
    {125, "=WORD: yes or no", words::yesNo},
    {126, "=WORD: method", words::method},
    {127, "=WORD: output option", words::option},
    {128, "=WORD: organisation", words::organization},
    {129, "=WORD: record format", words::recordFormat},
    {130, "=WORD: report level", words::show},
    {131, "=WORD: stream format", words::streamFormat},
    {132, "(not supported)", nullptr},
    {133, "=WORD: close disposition", words::closeDisp},
    {139, "=HH: trim character (hexadecimal), switches suppress on", nullptr},
    {140, "=HH or HHHH: record delimiter or pad character (hexadecimal)", nullptr},
    {141, "=TEXT: password as typed (masked in the log)", nullptr},
    {142, "=TEXT: password, translated to EBCDIC (masked in the log)", nullptr},
    {143, "=HEX: password in hexadecimal (masked in the log)", nullptr},
    {144, "=FILE: password file", nullptr},
    {145, "=(HH:HH,...): change translation table entries", nullptr},
    {146, "=WORD: encryption", words::cryptMode},
    {147, "=TEXT: AES key (masked in the log)", nullptr},
    {148, "=WORD: security information", words::secureInfo},
    {149, "=TEXT or (TEXT): comment", nullptr},
    {150, "(not supported)", nullptr},
    {151, "=NAME: exit name (shown only)", nullptr},
    {152, "=LIB: key-management exit library", nullptr},
    {153, "=PROC(LIB)PARM: key-management exit procedure", nullptr},
    {154, "=TEXT or (TEXT): key-management exit parameter", nullptr},
    {155, "=WORD: process priority", words::priority},
    {160, "=FILE: code table file", nullptr},
    {161, "=e/a, a/e, none, tab1, tab2: translation of the records", nullptr},
    {170, "=N: buffer size (kilobytes up to 2560, else bytes)", nullptr},
    {180, "=NAME or (NAME,...): archive file(s); wildcards allowed; empty: standard input", nullptr},
    {181, "=NAME or (NAME,...): input file(s) of archive writing", nullptr},
    {182, "=NAME or (NAME,...): output file(s) or member selector(s); empty: standard output", nullptr},
    {183, "=FILE: parameter file", nullptr},
    {184, "=FILE: log file (appended)", nullptr},
    {187, "=DIR: output directory (created when missing)", nullptr},
    {188, "=NAME or (NAME,...): input file(s) of archive writing", nullptr},
    {189, "=NAME or (NAME,...): output file(s) or member selector(s)", nullptr},
    {200, "(refused)", nullptr},
};

// Flags say what they do by their own word.
struct FlagHelp {
    const char* word;
    const char* meaning;
};

const FlagHelp kFlagHelp[] = {
    {"decompress", "unpack archives (the direction)"},
    {"uncompress", "unpack archives (the direction)"},
    {"compress", "write archives (the direction; not reachable from a request)"},
    {"cut", "cut records longer than the output record size"},
    {"truncate", "cut records longer than the output record size"},
    {"nocut", "records longer than the output record size are errors"},
    {"notruncate", "records longer than the output record size are errors"},
    {"suppress", "remove trailing trim characters from text records"},
    {"nosuppress", "keep trailing trim characters"},
    {"nopath", "write members without their directories"},
    {"header", "archive writing: member headers"},
    {"noheader", "archive writing: no member headers"},
    {"finfo", "archive writing: file information"},
    {"nofinfo", "archive writing: no file information"},
    {"delete", "delete the archives after a successful run"},
    {"nodelete", "keep the archives"},
    {"idelete", "archive writing: delete the inputs"},
    {"indelete", "archive writing: delete the inputs"},
    {"noidelete", "archive writing: keep the inputs"},
    {"noindelete", "archive writing: keep the inputs"},
    {"notest", "no test run"},
    {"noreplace", "never replace an existing output file: skip the member and warn"},
    {"list", "list the definitions file and end"},
    {"add", "archive writing: add to an existing archive"},
    {"append", "append to existing output files"},
    {"aes", "ADC with AES encryption"},
};

const char* flag_help(const char* word)
{
    for (const FlagHelp& f : kFlagHelp)
        if (std::string(f.word) == word)
            return f.meaning;
    return nullptr;
}

const CodeHelp* help_for(int code)
{
    for (const CodeHelp& h : kCodeHelp)
        if (h.code == code)
            return &h;
    return nullptr;
}

// The word with its shortest accepted abbreviation in capitals.
std::string shown_word(const KeywordEntry& e)
{
    std::string w = e.word;
    for (std::size_t i = 0; i < w.size() && i < e.min_len; ++i)
        w[i] = static_cast<char>(w[i] >= 'a' && w[i] <= 'z' ? w[i] - 'a' + 'A' : w[i]);
    return w;
}

std::string word_list(const KeywordEntry* words)
{
    std::string text;
    for (const KeywordEntry* e = words; e->code != kw::kEnd; ++e)
        text += (text.empty() ? "" : " ") + shown_word(*e);
    return text;
}

void print_keywords(std::FILE* out)
{
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr)
            continue;
        for (const KeywordEntry* e = table; e->code != kw::kEnd; ++e) {
            // A flag row followed by its valued twin: the twin's line says it.
            const KeywordEntry* next = e + 1;
            bool twin = e->code < kw::kFirstValued && next->code != kw::kEnd && std::string(next->word) == e->word;
            const CodeHelp* help = help_for(e->code);
            const char* flag = e->code < kw::kFirstValued ? flag_help(e->word) : nullptr;
            const char* meaning = flag ? flag : help ? help->meaning : "";
            std::fprintf(out, "  %-18s %s%s\n", shown_word(*e).c_str(), meaning,
                         twin ? " (also valued, next line)" : "");
            if (help && help->words)
                std::fprintf(out, "  %-18s   words: %s\n", "", word_list(help->words).c_str());
        }
    }
}

}  // namespace

void print_request_help(std::FILE* out)
{
    std::fputs(
        "The request language\n"
        "\n"
        "A request is one string of items separated by commas: KEYWORD or KEYWORD=VALUE.\n"
        "Keywords and value words are case-blind and may be shortened down to the part\n"
        "shown in capitals below; the first matching row wins. Blanks are part of a\n"
        "value. Everything a request does not set comes from the definitions file\n"
        "(zoltdef.dat). Example:\n"
        "\n"
        "  zolt 'deco,zoltf=data.zlt,zolto=[*],opath=out,orecf=text,translate=e/a'\n"
        "\n"
        "Member selectors (the value of zolto in square brackets; one output file per\n"
        "selected member, under outpath when given):\n"
        "  [*]         every member, named by its member name with its directories\n"
        "  []          every member, named by its member name without directories\n"
        "  [#]         every member, named Member#0001, Member#0002, ...\n"
        "  [#N]        member number N only; [#N=NAME] writes it as NAME\n"
        "              ('#' and no number of at least 1, as in [#0]: as [TEXT])\n"
        "  [TEXT]      members whose names begin with TEXT\n"
        "  [*TEXT]     members whose names end in TEXT\n"
        "  [?TEXT]     members whose names contain TEXT\n"
        "  [/TEXT]     as [TEXT], on the name without directories, written without them\n"
        "  [OLD=NEW]   rename: every OLD in the archive's name becomes NEW (one file)\n"
        "  A plain name (no brackets) writes every member into that one file.\n"
        "  Lists pair up: zoltf=(a.zlt,b.zlt),zolto=(a.txt,b.txt).\n"
        "\n"
        "Keywords:\n",
        out);
    print_keywords(out);
}
