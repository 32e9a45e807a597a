// The request language through the command line: zolt 'REQUEST', zolt run,
// the keyword reference, and the report of show=attributes.
#include "cli_fixture.h"
#include "params/keyword_tables.h"

namespace cli {
namespace {

class Request : public CliTest {};

TEST_F(Request, BareRequestAndRunAreTheSame)
{
    for (std::vector<std::string> prefix : {std::vector<std::string>{}, std::vector<std::string>{"run"}}) {
        testutil::TempDir dir;
        std::vector<std::string> args = prefix;
        args.push_back("deco,zoltf=" + plain + ",zolto=[*],opath=" + dir.path().string() + ",orecf=text,orecdelim=0a");
        Result r = zolt(args, work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testutil::read_text(dir.file("GAMMA.TXT")), as_text(members.gamma, "\n"));
    }
}

// Without an output name (the definitions name none), with an empty one or
// with "-", the records go to the standard output; an empty archive name or
// "-" reads the standard input. A file named "-" in the current directory
// is neither read nor written.
TEST_F(Request, StandardStreamsForEmptyNamesAndDash)
{
    const std::string all = as_text(members.alpha, "\n") + as_text(members.beta, "\n") + as_text(members.gamma, "\n");
    const std::string form = ",orecf=text,orecdelim=0a,show=all";
    const std::string dashFile = "neither an archive nor an output\n";
    testutil::write_text(path("-"), dashFile);
    struct Case {
        std::string request;
        bool fromStandardInput;
    };
    const Case cases[] = {
        {"deco,zoltf=" + plain + form, false},
        {"deco,zoltf=" + plain + ",zolto=" + form, false},
        {"deco,zoltf=" + plain + ",zolto=-" + form, false},
        {"deco,zoltf=,zolto=" + form, true},
        {"deco,zoltf=-,zolto=-" + form, true},
        {"deco,zoltf=-" + form, true},
    };
    for (const Case& c : cases) {
        const std::string command = "\"$ZOLT\" " + quote(c.request) + (c.fromStandardInput ? " <" + quote(plain) : "");
        Result r = shell(command, work.path());
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
        EXPECT_TRUE(r.out == all) << command << ": " << r.out.size() << " bytes";
        // The report names the streams as for the empty names.
        EXPECT_NE(r.err.find("zoltout=STDOUT$"), std::string::npos) << command << "\n" << r.err;
        EXPECT_EQ(r.err.find("zoltfile=STDIN$") != std::string::npos, c.fromStandardInput) << command << "\n" << r.err;
        EXPECT_EQ(testutil::read_text(path("-")), dashFile) << command;
    }
}

TEST_F(Request, KeywordReferenceListsEveryKeywordAndTheSelectors)
{
    Result r = zolt({"help", "request"}, work.path());
    ASSERT_EQ(r.status, 0);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const KeywordEntry* table = keyword_table(letter);
        for (const KeywordEntry* e = table; e != nullptr && e->word != nullptr; ++e) {
            std::string shown = e->word;
            for (std::size_t i = 0; i < e->min_len && i < shown.size(); ++i)
                shown[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[i])));
            EXPECT_NE(r.out.find("  " + shown + " "), std::string::npos) << shown;
        }
    }
    for (const char* selector : {"[*]", "[]", "[#]", "[#N]", "[TEXT]", "[*TEXT]", "[?TEXT]", "[/TEXT]", "[OLD=NEW]"})
        EXPECT_NE(r.out.find("  " + std::string(selector) + " "), std::string::npos) << selector;
    EXPECT_NE(r.out.find("words: Fix Text Stream Undefined"), std::string::npos);  // the record format words
}

TEST_F(Request, ShowAttributesNamesMethodAndEncryption)
{
    struct Case {
        std::string archive;
        std::string password;
        std::string method;
        std::string cryptmode;  // empty: no cryptmode line per member
    };
    const Case cases[] = {
        {aes, ",pax=7333637265742c776974683d636f6d6d6129", "mode=ADC", "cryptmode=aes"},
        {plain, "", "mode=ADC", ""},
        {cx8, "", "mode=CX8", ""},
    };
    for (const Case& c : cases) {
        Result r = zolt({"deco,zoltf=" + c.archive + ",show=attributes" + c.password}, work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::size_t member = r.err.find("Member: GAMMA.TXT");
        ASSERT_NE(member, std::string::npos) << r.err;
        std::string block = r.err.substr(member);
        EXPECT_NE(block.find(c.method + "\n"), std::string::npos) << block;
        EXPECT_EQ(block.find("***unknown***"), std::string::npos) << block;
        if (c.cryptmode.empty())
            EXPECT_EQ(block.find("cryptmode="), std::string::npos) << block;
        else
            EXPECT_NE(block.find(c.cryptmode + "\n"), std::string::npos) << block;
    }
}

}  // namespace
}  // namespace cli
