// The matching rule of the keyword tables and the scanner's value forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "param_fixture.h"
#include "params/keyword_tables.h"

namespace {

const KeywordEntry* resolve(const char* typed)
{
    return match_row(keyword_table(typed[0]), typed);
}

TEST(KeywordTables, AbbreviationsResolveToTheFirstMatchingRow)
{
    struct Case { const char* typed; const char* word; int code; };
    const Case cases[] = {
        {"deco", "decompress", 0}, {"zoltf", "zoltfile", 180}, {"zoltfile", "zoltfile", 180},
        {"zolto", "zoltout", 182}, {"orecf", "orecformat", 129}, {"pas", "password", 141},
        {"pae", "paebcdic", 142}, {"pax", "paxword", 143}, {"com", "compress", 1}, {"comm", "comment", 149},
        {"e", "eight_bit", 0}, {"opt", "option", 127}, {"options", "options", 183}, {"crykey", "crykey", 147},
        {"cryptk", "cryptkey", 147}, {"cryptokey", "cryptokey", 147}, {"defaults", "defaults", 90},
        {"def", "defaults", 90}, {"list", "list", 30}, {"odu", "oduplicate-key", 125},
        {"nore", "noreplace", 1}, {"note", "notest", 1}, {"noreplace", "noreplace", 1},
    };
    for (const Case& c : cases) {
        const KeywordEntry* row = resolve(c.typed);
        ASSERT_NE(row, nullptr) << c.typed;
        EXPECT_STREQ(row->word, c.word) << c.typed;
        EXPECT_EQ(row->code, c.code) << c.typed;
    }
}

TEST(KeywordTables, UnknownAndTooShortWords)
{
    for (const char* typed : {"zolt", "zo", "optionsx", "decompressx", "c", "pa", "co"})
        EXPECT_EQ(resolve(typed), nullptr) << typed;
    for (char letter : {'g', 'j', 'q', 'w', 'x', 'y', '1', ' '}) EXPECT_EQ(keyword_table(letter), nullptr) << letter;
}

TEST(KeywordTables, RowsAreWellFormed)
{
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr) continue;
        for (const KeywordEntry* r = table; r->code != kw::kEnd; ++r) {
            EXPECT_EQ(r->word[0], letter) << r->word;
            EXPECT_EQ(r->max_len, std::strlen(r->word)) << r->word;
            EXPECT_LE(r->min_len, r->max_len) << r->word;
            EXPECT_GE(r->min_len, 1) << r->word;
        }
    }
}

// Every flag row has a handler: none of them falls through to "unknown".
TEST_F(ParamTest, EveryFlagRowHasAnAction)
{
    ctx_->scratch = static_cast<DefinitionsRecord*>(heap_alloc(sizeof(DefinitionsRecord)));
    ASSERT_NE(ctx_->scratch, nullptr);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        if (table == nullptr) continue;
        for (const KeywordEntry* r = table; r->code != kw::kEnd; ++r) {
            if (r->code >= kw::kFirstValued) continue;
            scratch_set_unset(*ctx_->scratch);
            ctx_->kwRow = r;
            EXPECT_NE(handle_item(ctx_, r->code), 81) << r->word;
        }
    }
    heap_free_clear(ctx_->scratch);
}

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

TEST_F(ParamTest, UnknownKeywordReportNamesRestAndKeyword)
{
    EXPECT_EQ(parse("deco,zoltf=a,xyz=1,orecf=text"), 81);
    EXPECT_NE(log().find("Syntax error at \"xyz=1,orecf=text\" (keyword xyz)"), std::string::npos) << log();
}

TEST_F(ParamTest, ValuedTwinOfAFlag)
{
    ASSERT_EQ(parse("deco,header=no"), 0);
    EXPECT_EQ(ctx_->header, 0);
    ASSERT_EQ(parse("deco,header"), 0);
    EXPECT_EQ(ctx_->header, 1);
    ASSERT_EQ(parse("deco,noheader"), 0);
    EXPECT_EQ(ctx_->header, 0);
}

TEST_F(ParamTest, ValueForms)
{
    ASSERT_EQ(parse("deco,orecf=(text)"), 0);
    EXPECT_EQ(ctx_->outRecFormat, 3);
    ASSERT_EQ(parse("deco,orecf=(fix),orecsize=80"), 0);
    EXPECT_EQ(ctx_->outRecFormat, 1);
    EXPECT_EQ(ctx_->outRecSize, 80);
    ASSERT_EQ(parse("deco,pas='a,b',orecf=fix"), 0);
    EXPECT_EQ(password(), "'a,b'");
    EXPECT_EQ(ctx_->outRecFormat, 1);
    ASSERT_EQ(parse("deco,comment=(a,(b),c),orecf=undefined"), 0);
    EXPECT_EQ(std::string(ctx_->commentText, static_cast<std::size_t>(ctx_->commentLen)), "a,(b),c");
    EXPECT_EQ(ctx_->outRecFormat, 2);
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
            EXPECT_EQ(ctx_->padChar, c.pad) << c.value;
            EXPECT_EQ(ctx_->padCharGiven, 1) << c.value;
        }
    }
    ASSERT_EQ(parse("deco,recdelim=0d0a,ordelim=25"), 0);
    EXPECT_EQ(ctx_->recDelim, 0x02000A0D);
    EXPECT_EQ(ctx_->outRecDelim, 0x01000025);
    ASSERT_EQ(parse("deco,indelim=0040"), 0);
    EXPECT_EQ(ctx_->memberRecDelim, 0x02004000);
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
    EXPECT_EQ(ctx_->inNameCount, 5);
    EXPECT_EQ(parse(list + std::string(200, 'f') + ")"), 82);
    EXPECT_EQ(parse("deco,zoltf=" + std::string(255, 'a')), 0);
}

TEST_F(ParamTest, ScratchAllocationFailure)
{
    heap_fail_at(1);
    std::memset(static_cast<void*>(ctx_), 0, sizeof(RunContext));
    char text[] = "deco";
    ctx_->parmCursor = text;
    ctx_->parmLength = 4;
    EXPECT_EQ(parse_parameters(ctx_), -1);
    heap_fail_at(0);
}

}  // namespace
