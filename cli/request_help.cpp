/*
 * Prints the reference of the request language: a fixed introduction, then a line for every row of
 * the keyword tables for the letters a to z. A flag gets its text by its word; a valued keyword
 * gets it by its id or else by its handler, with the accepted value words on a second line. The
 * rows come from keyword_table, so a keyword added there is listed without a change here, and only
 * its wording needs a row in one of the three local tables. A keyword without such a row is still
 * printed, with a general text or none.
 */
#include "request_help.h"

#include <string>

#include "params/keyword_handlers.h"
#include "params/keyword_tables.h"

namespace {

// What the values of a handler's keywords are; the value words come from
// their table.
struct ValueHelp {
    // The key of the row, compared with the handler of a keyword entry. Keywords that share a
    // handler therefore share this text and these words.
    KeywordHandler handler;
    const char* meaning;
    const ValueWord* words;  // value words, or null
};

// Searched from the top, and the first row with the handler wins. A handler without a row is no
// error: value_help then returns an empty text and the keyword is printed with its name alone.
const ValueHelp kValueHelp[] = {
    {handlers::take_key_length, "=N: key length (not supported)", nullptr},
    {handlers::take_record_size, "=N: record size (input or output side)", nullptr},
    {handlers::take_archive_record_size, "=N: archive record size (80..32768)", nullptr},
    {handlers::take_block_size, "=N: block size, or records per buffer", nullptr},
    {handlers::take_number, "=N: block size, or records per buffer", nullptr},
    {handlers::refuse_unknown, "(not supported)", nullptr},
    {handlers::take_attributes, "=WORD: header and file information", words::attributes},
    {handlers::take_character_set, "=WORD: archive character set", words::characterSet},
    {handlers::take_device, "=WORD: device", words::device},
    {handlers::take_info, "=WORD: report level", words::info},
    {handlers::take_yes_no, "=WORD: yes or no", words::yesNo},
    {handlers::take_mode, "=WORD: method", words::method},
    {handlers::take_option, "=WORD: output option", words::option},
    {handlers::take_organization, "=WORD: organisation", words::organization},
    {handlers::take_record_format, "=WORD: record format", words::recordFormat},
    {handlers::take_show, "=WORD: report level", words::show},
    {handlers::take_stream_format, "=WORD: stream format", words::streamFormat},
    {handlers::refuse_value, "(not supported)", nullptr},
    {handlers::take_close_disp, "=WORD: close disposition", words::closeDisp},
    {handlers::take_trim_char, "=HH: trim character (hexadecimal), switches suppress on", nullptr},
    {handlers::take_threads, "=N: threads that decode blocks (compress: encode them), up to 64 (0: one per core, the default)", nullptr},
    {handlers::take_delimiter, "=HH or HHHH: record delimiter or pad character (hexadecimal)", nullptr},
    {handlers::take_pad_char, "=HH or HHHH: record delimiter or pad character (hexadecimal)", nullptr},
    {handlers::take_password, "=TEXT: password as typed (masked in the log)", nullptr},
    {handlers::take_ebcdic_password, "=TEXT: password, translated to EBCDIC (masked in the log)", nullptr},
    {handlers::take_hex_password, "=HEX: password in hexadecimal (masked in the log)", nullptr},
    {handlers::take_password_file_name, "=FILE: password file", nullptr},
    {handlers::take_translation_pairs, "=(HH:HH,...): change translation table entries", nullptr},
    {handlers::take_crypt_mode, "=WORD: encryption", words::cryptMode},
    {handlers::take_crypt_key, "=TEXT: AES key (masked in the log)", nullptr},
    {handlers::take_secure_info, "=WORD: security information", words::secureInfo},
    {handlers::take_comment, "=TEXT or (TEXT): comment", nullptr},
    {handlers::take_exit_name, "=NAME: exit name (shown only)", nullptr},
    {handlers::take_km_library, "=LIB: key-management exit library", nullptr},
    {handlers::take_km_exit, "=PROC(LIB)PARM: key-management exit procedure", nullptr},
    {handlers::take_km_parm, "=TEXT or (TEXT): key-management exit parameter", nullptr},
    {handlers::take_priority, "=WORD: process priority", words::priority},
    {handlers::take_code_table_name, "=FILE: code table file", nullptr},
    {handlers::take_translate, "=e/a, a/e, none, tab1, tab2: translation of the records", nullptr},
    {handlers::take_buffer_size, "=N: buffer size (kilobytes up to 2560, else bytes)", nullptr},
    {handlers::take_archive_names,
     "=NAME or (NAME,...): archive file(s); wildcards allowed; empty or -: standard input", nullptr},
    {handlers::take_input_names, "=NAME or (NAME,...): input file(s) of archive writing", nullptr},
    {handlers::take_output_names,
     "=NAME or (NAME,...): output file(s) or member selector(s); empty or -: standard output", nullptr},
    {handlers::take_parameter_file_name, "=FILE: parameter file", nullptr},
    {handlers::take_log_file_name, "=FILE: log file (appended)", nullptr},
    {handlers::take_output_path, "=DIR: output directory (created when missing)", nullptr},
    {handlers::refuse_format, "(refused)", nullptr},
};

// Valued keywords whose handler's line does not fit them.
struct KeywordHelp {
    // Compared with the id of the entry, not its spelling, so entries with the same id get the
    // same line.
    Kw id;
    const char* meaning;
    const ValueWord* words;
};

// Searched before kValueHelp, so a row here replaces the general line of the handler. Entries
// handled by take_yes_no pass this table by; for the duplicate key ids the text and words come out
// the same either way.
const KeywordHelp kKeywordHelp[] = {
    {Kw::Defaults, "=(...): check a set of defaults (first item only)", nullptr},
    {Kw::DuplicateKey, "=WORD: yes or no", words::yesNo},
    {Kw::InDuplicateKey, "=WORD: yes or no", words::yesNo},
    {Kw::OutDuplicateKey, "=WORD: yes or no", words::yesNo},
    {Kw::OutputFile, "=NAME or (NAME,...): output file(s) or member selector(s)", nullptr},
};

// Flags say what they do by their own word.
struct FlagHelp {
    // Must be the full word exactly as the keyword table spells it; abbreviations are not matched
    // here.
    const char* word;
    const char* meaning;
};

// Every spelling needs its own row, which is why cut and truncate repeat one text. A flag without
// a row is shown with kFlagSwitchesOn, so a flag that switches something off should have one.
const FlagHelp kFlagHelp[] = {
    {"decompress", "unpack archives (the direction)"},
    {"uncompress", "unpack archives (the direction)"},
    {"compress", "write archives (the direction): zoltin= the inputs, zoltf= the archive"},
    {"cut", "cut records longer than the output record size"},
    {"truncate", "cut records longer than the output record size"},
    {"nocut", "records longer than the output record size are errors"},
    {"notruncate", "records longer than the output record size are errors"},
    {"suppress", "remove trailing trim characters from text records"},
    {"nosuppress", "keep trailing trim characters"},
    {"nopath", "write members without their directories"},
    {"header", "archive writing: member headers"},
    {"noheader", "archive writing: no member headers (refused: members always have one)"},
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
    {"adc", "flag: method for archive writing"},
    {"ndc", "flag: method for archive writing"},
    {"dc8", "flag: method for archive writing"},
    {"cx8", "flag (the word says what it switches on or off)"},
    {"eight_bit", "flag (the word says what it switches on or off)"},
    {"noduplicate_key", "flag (the word says what it switches on or off)"},
    {"vr8", "flag"},
};

// A flag without a line of its own.
constexpr const char* kFlagSwitchesOn = "flag (the word says what it switches on)";

// Finds the text of a flag by its whole word. Null means that there is no row, and print_keywords
// then puts the general text in its place.
const char* flag_help(const char* word)
{
    // One side is made a std::string so that == compares the characters; two plain pointers would
    // compare addresses.
    for (const FlagHelp& f : kFlagHelp)
        if (std::string(f.word) == word)
            return f.meaning;
    return nullptr;
}

// The line and value words of a valued keyword.
const char* value_help(const KeywordEntry& e, const ValueWord*& valueWords)
{
    // Cleared first, so that an entry found in neither table leaves the caller no words to print.
    valueWords = nullptr;
    // The more specific table goes first: OutputFile, for example, gets its own line here even
    // when its handler also has a row in kValueHelp.
    for (const KeywordHelp& h : kKeywordHelp)
        if (h.id == e.id && e.handler != handlers::take_yes_no) {
            valueWords = h.words;
            return h.meaning;
        }
    for (const ValueHelp& h : kValueHelp)
        if (h.handler == e.handler) {
            valueWords = h.words;
            return h.meaning;
        }
    // Empty rather than null, because the caller hands the result straight to a %s conversion.
    return "";
}

// The word with its shortest accepted abbreviation in capitals.
template <class Row>
std::string shown_word(const Row& e)
{
    // Serves keyword rows and value word rows alike, since both have word and min_len. With
    // min_len 4, the word "compress" would come out as "COMPress".
    std::string w = e.word;
    // Both bounds are needed: a min_len beyond the end of the word raises the whole word and stops
    // there. Characters outside a to z, such as digits and underscores, stay as they are.
    for (std::size_t i = 0; i < w.size() && i < e.min_len; ++i)
        w[i] = static_cast<char>(w[i] >= 'a' && w[i] <= 'z' ? w[i] - 'a' + 'A' : w[i]);
    return w;
}

// Joins the words of a list with single blanks, each with its abbreviation in capitals. The list
// must not be null; print_keywords tests that before the call.
std::string word_list(const ValueWord* list)
{
    std::string text;
    // The list has no count: a row with a null word ends it, and a list without that row would be
    // read past its end.
    for (const ValueWord* e = list; e->word != nullptr; ++e)
        text += (text.empty() ? "" : " ") + shown_word(*e);
    return text;
}

// Keeps the order of the rows within each table, because the first matching row wins when a
// request is read, and the reader can see that order here.
void print_keywords(std::FILE* out)
{
    // Counts through the letters by their character codes, which works where a to z are
    // contiguous, as in ASCII. Letters without keywords have a null table and are passed over.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr)
            continue;
        for (const KeywordEntry* e = table; e->word != nullptr; ++e) {
            // A flag row followed by its valued twin: the twin's line says it.
            const KeywordEntry* next = e + 1;
            const bool isFlag = e->form == ValueForm::None;
            // Reading the next row stays inside the table, since the current row is not the end
            // row. Its word must be tested for null before the comparison, because a std::string
            // cannot be made from a null pointer.
            bool twin = isFlag && next->word != nullptr && std::string(next->word) == e->word;
            const ValueWord* valueWords = nullptr;
            const char* flag = isFlag ? flag_help(e->word) : nullptr;
            // value_help also fills valueWords, so this must run before the words are tested
            // below. For a flag it is not called and valueWords stays null.
            const char* meaning = isFlag ? (flag ? flag : kFlagSwitchesOn) : value_help(*e, valueWords);
            // The temporary string of shown_word lives until the call is over, so its c_str() may
            // be passed on. The column is padded to 18 characters, and a longer word is printed in
            // full and pushes its text to the right.
            std::fprintf(out, "  %-18s %s%s\n", shown_word(*e).c_str(), meaning,
                         twin ? " (also valued, next line)" : "");
            // The empty first column lines the value words up under the meaning of the keyword.
            if (valueWords)
                std::fprintf(out, "  %-18s   words: %s\n", "", word_list(valueWords).c_str());
        }
    }
}

}  // namespace

// The introduction ends with the heading of the keyword list, so print_keywords has to follow it
// directly. The selector rules in this text are written by hand and must be changed together with
// the code that reads selectors.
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
