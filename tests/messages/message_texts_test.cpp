// The shipped catalogue against the engine's message names: every message
// that takes arguments prints them in both languages, every code reaches
// the user with its own text, and the display texts read what they say.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "every_message.h"
#include "messages/catalogue.h"
#include "messages/format_signature.h"
#include "messages/log.h"
#include "support/platform.h"
#include "test_util.h"

namespace {

// The samples are chosen to be recognised in the output: 77 reads 4D in hexadecimal, and the wide
// value does not fit in 32 bits, so a shortened one would print other digits.
constexpr const char* kStringArgument = "ARGUMENT";
constexpr int kIntArgument = 77;
constexpr long long kWideArgument = 1234567890123LL;

// Supplies one argument for each class letter: s a string, i an int, L a long long, any other
// letter a double. The if constexpr keeps a single return statement per letter, so auto can yield
// a different type each time; a plain if would mix the types and not compile.
struct Samples {
    template <char C>
    static auto of()
    {
        if constexpr (C == 's')
            return kStringArgument;
        else if constexpr (C == 'i')
            return kIntArgument;
        else if constexpr (C == 'L')
            return kWideArgument;
        else
            return 2.5;
    }
};

// Runs each test with one language's catalogue loaded. The language is set before the load, and
// TearDown releases the catalogue and puts the language back to 0, so that later tests do not
// inherit either. When the load fails, the test body is skipped but TearDown still runs.
class ShippedTexts : public ::testing::TestWithParam<std::uint8_t> {
protected:
    void SetUp() override
    {
        catalogue_set_language(GetParam());
        ASSERT_EQ(catalogue_load((std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat").c_str()), 0);
    }
    void TearDown() override
    {
        catalogue_release();
        catalogue_set_language(0);
    }
};

TEST_P(ShippedTexts, EveryMessageWithArgumentsPrintsThem)
{
    constexpr std::size_t count = std::size(kMsgArguments);
    testutil::LogCapture log;
    print_every_message<Samples>();
    auto lines = log.lines();
    // The loop pairs line i with table entry i, so a missing or extra line has to stop the test
    // here.
    ASSERT_EQ(lines.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string classes = kMsgArguments[i].classes;
        const std::string& line = lines[i];
        SCOPED_TRACE(std::to_string(kMsgArguments[i].number) + ": " + line);
        EXPECT_EQ(line.find("***unknown***"), std::string::npos);
        if (classes.find('s') != std::string::npos) {
            EXPECT_NE(line.find(kStringArgument), std::string::npos);
        }
        if (classes.find('i') != std::string::npos) {
            EXPECT_TRUE(line.find("77") != std::string::npos || line.find("4D") != std::string::npos);
        }
        if (classes.find('L') != std::string::npos) {
            EXPECT_NE(line.find("1234567890123"), std::string::npos);
        }
    }
}

// The text of a code whatever flag it carries: origin flags are taken
// off, system errors read the system's text, -1 is out of memory, and a
// text written for arguments loses its conversions, never reading any.
TEST_P(ShippedTexts, EveryCodeGetsItsOwnText)
{
    // Expected texts are fetched in the language under test, so the same cases serve both.
    const std::string notArchive = message_text(code(Msg::NotArchive));
    const std::string noEntry = platform::system_error_text(ENOENT);
    const std::string noMemory = message_text(code(Msg::AllocationFailed));
    struct Case {
        std::uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {static_cast<std::uint32_t>(code(Msg::NotArchive)), notArchive},
        {zc::kFlagArchive | static_cast<std::uint32_t>(code(Msg::NotArchive)), notArchive},
        {zc::kFlagOutput | static_cast<std::uint32_t>(code(Msg::NotArchive)), notArchive},
        {static_cast<std::uint32_t>(zc::system_error(ENOENT)), noEntry},
        {zc::kFlagInput | static_cast<std::uint32_t>(zc::system_error(ENOENT)), noEntry},
        {zc::kFlagArchive | static_cast<std::uint32_t>(zc::system_error(ENOENT)), noEntry},
        {static_cast<std::uint32_t>(zc::kNoMemory), noMemory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_code_text(c.code), c.text) << std::hex << c.code;
        testutil::LogCapture log;
        msg_error_code(c.code);
        msg_report_bare(kMsgWarn, static_cast<std::int32_t>(c.code));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("*ERROR*"), std::string::npos);
        EXPECT_NE(lines[1].find("*WARN*"), std::string::npos);
        // Time, tag and number come before the text, so only the end of the line is compared.
        for (const std::string& line : lines)
            EXPECT_EQ(line.substr(line.size() - c.text.size()), c.text) << std::hex << c.code;
    }
    // Every message printed bare: no conversion is left, "%%" is one "%".
    for (const MsgArguments& m : kMsgArguments) {
        const std::string text = message_text(m.number);
        const std::string bare = error_code_text(static_cast<std::uint32_t>(m.number));
        std::size_t percents = 0, literal = 0;
        for (char c : bare)
            percents += c == '%';
        // Stepping by two counts each pair once: a text with "%%%%" has two pairs and must keep
        // two signs when printed bare, while a conversion such as %s must leave none.
        for (std::size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 2))
            ++literal;
        EXPECT_EQ(percents, literal) << m.number << ": " << bare;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ShippedTexts, ::testing::Values(std::uint8_t{0x07}, std::uint8_t{0x09}));

TEST(MessagesWithAName, TheNameGoesWhereTheTextTakesIt)
{
    catalogue_set_language(0x09);
    ASSERT_EQ(catalogue_load((std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat").c_str()), 0);
    testutil::LogCapture log;
    msg_plain_named(code(Msg::DefinitionsEmpty), "defs.dat");  // takes the name
    msg_plain_named(code(Msg::SameFile), "ignored.dat");      // takes nothing
    msg_plain_named(code(Msg::SyntaxError), "x");             // takes two: printed bare
    // The third text takes two strings, so the name x is put in neither place and both stay empty.
    // The lines carry no prefix.
    EXPECT_EQ(log.text(), std::string("Definitions file defs.dat is empty\n") + message_text(code(Msg::SameFile)) +
                              "\nSyntax error at \"\" (keyword )\n");
    catalogue_release();
    catalogue_set_language(0);
}

TEST(DisplayTexts, EachReadsTheArgumentsItIsPrintedWith)
{
    for (const EchoText& e : kEchoTexts) {
        // The conversions are read out of the text itself and must match the listed arguments, so
        // a text changed without its list fails here. The lookup by code must also return this
        // same text.
        FormatSignature sig;
        ASSERT_TRUE(format_signature(e.text, sig)) << e.text;
        EXPECT_STREQ(sig.classes, e.arguments) << e.text;
        EXPECT_STREQ(message_text(code(e.id)), e.text);
    }
}

}  // namespace
