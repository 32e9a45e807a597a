// The matching rule of the keyword tables and the scanner's value forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "param_fixture.h"
#include "params/keyword_tables.h"
#include "params/parse_steps.h"

namespace {

// Tests keyword lookup first on its own and then through the whole parser. The table tests send a
// typed word through resolve, which picks a table by first letter and lets match_row choose the
// row. The fixture tests hand request strings to parse and then look at the return code, the
// context fields and the log. Each parse starts from a zeroed context, so several requests can
// follow one another within one test.
const KeywordEntry* resolve(const char* typed)
{
    // The first character picks the table as typed, so the words passed in here are lower case and
    // start with letters that have a table.
    return match_row(keyword_table(typed[0]), typed);
}

TEST(KeywordTables, AbbreviationsResolveToTheFirstMatchingRow)
{
    struct Case { const char* typed; const char* word; Kw id; };
    const Case cases[] = {
        {"deco", "decompress", Kw::Decompress}, {"zoltf", "zoltfile", Kw::ZoltFile},
        {"zoltfile", "zoltfile", Kw::ZoltFile}, {"zolto", "zoltout", Kw::ZoltOut},
        {"orecf", "orecformat", Kw::OutRecFormat}, {"pas", "password", Kw::Password},
        {"pae", "paebcdic", Kw::PasswordEbcdic}, {"pax", "paxword", Kw::PasswordHex},
        {"com", "compress", Kw::Compress}, {"comm", "comment", Kw::Comment}, {"e", "eight_bit", Kw::Cx8},
        {"opt", "option", Kw::Option}, {"options", "options", Kw::ParameterFile},
        {"crykey", "crykey", Kw::CryptKey}, {"cryptk", "cryptkey", Kw::CryptKey},
        {"cryptokey", "cryptokey", Kw::CryptKey}, {"defaults", "defaults", Kw::Defaults},
        {"def", "defaults", Kw::Defaults}, {"list", "list", Kw::List}, {"odu", "oduplicate-key", Kw::OutDuplicateKey},
        {"nore", "noreplace", Kw::NoReplace}, {"note", "notest", Kw::NoTest}, {"noreplace", "noreplace", Kw::NoReplace},
        {"th", "threads", Kw::Threads}, {"tra", "translate", Kw::Translate}, {"tri", "trimchar", Kw::TrimChar},
    };
    for (const Case& c : cases) {
        const KeywordEntry* row = resolve(c.typed);
        ASSERT_NE(row, nullptr) << c.typed;
        EXPECT_STREQ(row->word, c.word) << c.typed;
        EXPECT_TRUE(row->id == c.id) << c.typed;
    }
}

// A word fails when it is shorter than the row's minimum ("zolt" is one letter short of "zoltf")
// or runs on past the full word ("optionsx").
TEST(KeywordTables, UnknownAndTooShortWords)
{
    for (const char* typed : {"zolt", "zo", "optionsx", "decompressx", "c", "pa", "co"})
        EXPECT_EQ(resolve(typed), nullptr) << typed;
    // A letter without a table yields null, not an empty table, so code that walks the rows has to
    // test the pointer first, as the loops below do.
    for (char letter : {'g', 'j', 'q', 'w', 'x', 'y', '1', ' '}) EXPECT_EQ(keyword_table(letter), nullptr) << letter;
}

TEST(KeywordTables, RowsAreWellFormed)
{
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr) continue;
        for (const KeywordEntry* r = table; r->word != nullptr; ++r) {
            EXPECT_EQ(r->word[0], letter) << r->word;
            EXPECT_EQ(r->max_len, std::strlen(r->word)) << r->word;
            EXPECT_LE(r->min_len, r->max_len) << r->word;
            EXPECT_GE(r->min_len, 1) << r->word;
            EXPECT_NE(r->handler, nullptr) << r->word;
            EXPECT_TRUE(r->field == kNoField || r->field < sizeof(DefinitionsRecord)) << r->word;
        }
    }
}

// Every switch does something: none of them is a syntax error.
TEST_F(ParamTest, EveryFlagRowHasAnAction)
{
    ParserState state(ctx_->settings, nullptr);
    state.scratch = static_cast<DefinitionsRecord*>(heap_alloc(sizeof(DefinitionsRecord)));
    ASSERT_NE(state.scratch, nullptr);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr) continue;
        for (const KeywordEntry* r = table; r->word != nullptr; ++r) {
            if (r->form != ValueForm::None) continue;
            scratch_set_unset(*state.scratch);
            state.kwRow = r;
            EXPECT_NE(handle_item(&state), code(Msg::SyntaxError)) << r->word;
        }
    }
    heap_free_clear(state.scratch);
}

// Rows store into the definitions-record member they name.
TEST_F(ParamTest, RowsSetTheirRecordMember)
{
    struct Case { const char* typed; std::size_t field; };
    const Case cases[] = {
        {"translate", offsetof(DefinitionsRecord, translate)},   {"orecf", offsetof(DefinitionsRecord, outRecFormat)},
        {"irecf", offsetof(DefinitionsRecord, inRecFormat)},     {"recf", offsetof(DefinitionsRecord, recFormat)},
        {"oblks", offsetof(DefinitionsRecord, outBlockSize)},    {"maxrec", offsetof(DefinitionsRecord, maxRecords)},
        {"organization", offsetof(DefinitionsRecord, organization)},
        {"oorganization", offsetof(DefinitionsRecord, outOrganization)},
        {"exd20", offsetof(DefinitionsRecord, exitD20)},         {"zoltf", offsetof(DefinitionsRecord, archiveName)},
        {"padchar", offsetof(DefinitionsRecord, padChar)},       {"insize", kNoField},
    };
    for (const Case& c : cases) {
        const KeywordEntry* row = resolve(c.typed);
        ASSERT_NE(row, nullptr) << c.typed;
        EXPECT_EQ(row->field, c.field) << c.typed;
    }
}

// The request is case blind, as "DECO" shows, although resolve above looks up the letter just as
// it is typed. Most refusals give 81; the two format keywords give -1 instead.
TEST_F(ParamTest, SyntaxErrorsOfTheScanner)
{
    struct Case { const char* request; int rc; };
    const Case cases[] = {
        {"deco", 0},
        {"DECO", 0},
        {"decompress=x", 81},          // no valued twin behind decompress
        {"deco, zoltf=a", 81},         // a blank after a comma starts the keyword
        {"deco,zolt=a", 81},
        {"deco,gzip", 81},             // no table for g
        {",deco", 81},                 // empty keyword
        {"deco,,zoltf=a", 81},
        {"deco,", 0},                  // one comma at the end is harmless
        {"deco,zoltf", 81},            // valued keyword without '='
        {"deco,pas='a,b", 81},         // unclosed quote
        {"deco,comment=(a,b", 81},     // unclosed parenthesis
        {"deco,offset=1", 81},
        {"deco,length=1", 81},
        {"deco,zolto=o,defaults=(x)", 81},
        {"deco,format=x", -1},
        {"deco,in_format=x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.request), c.rc) << c.request;
}

// The report quotes everything from the refused item to the end of the request, and then the
// keyword up to its '='. The accepted zoltf=a before it is left out.
TEST_F(ParamTest, UnknownKeywordReportNamesRestAndKeyword)
{
    EXPECT_EQ(parse("deco,zoltf=a,xyz=1,orecf=text"), 81);
    EXPECT_NE(log().find("Syntax error at \"xyz=1,orecf=text\" (keyword xyz)"), std::string::npos) << log();
}

TEST_F(ParamTest, ValuedTwinOfAFlag)
{
    ASSERT_EQ(parse("deco,header=no"), 0);
    EXPECT_EQ(ctx_->settings.header, 0);
    ASSERT_EQ(parse("deco,header"), 0);
    EXPECT_EQ(ctx_->settings.header, 1);
    ASSERT_EQ(parse("deco,noheader"), 0);
    EXPECT_EQ(ctx_->settings.header, 0);
}

TEST_F(ParamTest, ValueForms)
{
    ASSERT_EQ(parse("deco,orecf=(text)"), 0);
    EXPECT_EQ(ctx_->settings.outRecFormat, 3);
    ASSERT_EQ(parse("deco,orecf=(fix),orecsize=80"), 0);
    EXPECT_EQ(ctx_->settings.outRecFormat, 1);
    EXPECT_EQ(ctx_->settings.outRecSize, 80);
    ASSERT_EQ(parse("deco,pas='a,b',orecf=fix"), 0);
    EXPECT_EQ(password(), "'a,b'");
    EXPECT_EQ(ctx_->settings.outRecFormat, 1);
    ASSERT_EQ(parse("deco,comment=(a,(b),c),orecf=undefined"), 0);
    EXPECT_EQ(std::string(ctx_->settings.commentText, static_cast<std::size_t>(ctx_->settings.commentLen)), "a,(b),c");
    EXPECT_EQ(ctx_->settings.outRecFormat, 2);
}

TEST_F(ParamTest, HexadecimalCharacterValues)
{
    struct Case { const char* value; int rc; int pad; };
    const Case cases[] = {
        {"40", 0, 0x40}, {"\"40\"", 0, 0x40}, {"aF", 0, 0xAF}, {"4", 90, 0}, {"4g", 90, 0},
        {"0040", 90, 0},  // the pad character takes one byte only
        {"\"40", 90, 0}, {"", 90, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(std::string("deco,padchar=") + c.value), c.rc) << c.value;
        if (c.rc == 0) {
            EXPECT_EQ(ctx_->settings.padChar, c.pad) << c.value;
            EXPECT_EQ(ctx_->settings.padCharGiven, 1) << c.value;
        }
    }
    ASSERT_EQ(parse("deco,recdelim=0d0a,ordelim=25"), 0);
    EXPECT_EQ(ctx_->settings.recDelim, 0x02000A0D);
    EXPECT_EQ(ctx_->settings.outRecDelim, 0x01000025);
    ASSERT_EQ(parse("deco,indelim=0040"), 0);
    EXPECT_EQ(ctx_->settings.inRecDelim, 0x02004000);
}

TEST_F(ParamTest, OverlongRequestPartsAreRefusedSafely)
{
    EXPECT_EQ(parse("deco,zoltf=" + std::string(300, 'a')), 82);
    EXPECT_EQ(parse("deco,comment=" + std::string(5000, 'c')), 82);
    EXPECT_EQ(parse("deco," + std::string(5000, 'z')), 81);
    // Five names of 200 characters fill 1010 of the 1024 bytes of a list; a sixth does not fit.
    std::string list = "deco,zoltf=(";
    for (char c = 'a'; c < 'f'; ++c) list += std::string(200, c) + ",";
    EXPECT_EQ(parse(list.substr(0, list.size() - 1) + ")"), 0);
    EXPECT_EQ(ctx_->settings.inNameCount, 5);
    EXPECT_EQ(parse(list + std::string(200, 'f') + ")"), 82);
    EXPECT_EQ(parse("deco,zoltf=" + std::string(255, 'a')), 0);
}

TEST_F(ParamTest, ScratchAllocationFailure)
{
    heap_fail_at(1);
    std::memset(static_cast<void*>(ctx_), 0, sizeof(RunContext));
    char text[] = "deco";
    EXPECT_EQ(parse_parameters(text, 4, ctx_->settings), zc::kNoMemory);
    heap_fail_at(0);
}

}  // namespace
