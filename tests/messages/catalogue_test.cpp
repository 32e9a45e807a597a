/*
 * Message catalogues are built here as bytes, written to a temporary file and loaded, and the
 * tests then compare the return code or the texts found by number. Loading gives 0 for a good
 * file, 45 for a malformed one and -1 for a missing one. The language has to be set before
 * loading, because loading picks the section. Catalogue and language are state shared by the whole
 * process, so they are reset after the tests that load one.
 */
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using Entries = std::vector<std::string>;  // "NNNN:text"

// A section is an 8-byte header followed by the entries. Bytes 0 and 1 hold the total length, low
// byte first, byte 2 the number of entries and byte 7 the language. For "0000:ZOLT" and "FFFF:end"
// the length is 8 + 11 + 10 = 29.
std::vector<std::uint8_t> section(const Entries& entries, std::uint8_t language)
{
    std::vector<std::uint8_t> body;
    for (const auto& e : entries) {
        // The length byte counts the text without its closing zero. It is a single byte, so
        // entries here must not exceed 255 characters.
        body.push_back(static_cast<std::uint8_t>(e.size()));
        body.insert(body.end(), e.begin(), e.end());
        body.push_back(0);
    }
    std::size_t length = body.size() + 8;
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(entries.size()), 0, 0, 0, 0, language};
    out.reserve(length);
    for (std::uint8_t b : body)
        out.push_back(b);
    return out;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The numbers are hexadecimal: 005C is 92 and 0469 is 1129, which is how the tests ask for them.
const Entries kGerman = {"0000:ZOLT de", "005C:Auswahl falsch", "0469:Datei: %s", "FFFF:Ende"};
const Entries kEnglish = {"0000:ZOLT en", "005C:Bad selector", "0469:File: %s", "FFFF:End"};

class CatalogueTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        catalogue_release();
        catalogue_set_language(0);
    }
    // Each call overwrites the same file, so a test can load several catalogues in turn.
    int load(const std::vector<std::uint8_t>& bytes)
    {
        testutil::write_file(dir.file("zoltmsg.dat"), bytes);
        return catalogue_load(dir.file("zoltmsg.dat").c_str());
    }
    testutil::TempDir dir;
};

TEST_F(CatalogueTest, LanguageChoosesSection)
{
    auto file = section(kGerman, 0x07) + section(kEnglish, 0x09);
    catalogue_set_language(0x07);
    ASSERT_EQ(load(file), 0);
    EXPECT_STREQ(message_text(92), "Auswahl falsch");
    catalogue_set_language(0x09);
    ASSERT_EQ(load(file), 0);
    EXPECT_STREQ(message_text(92), "Bad selector");
    EXPECT_STREQ(message_text(1129), "File: %s");
    // Any other language takes the second section, whatever it says.
    catalogue_set_language(0x0C);
    ASSERT_EQ(load(section(kGerman, 0x07) + section(kEnglish, 0x07)), 0);
    EXPECT_STREQ(message_text(92), "Bad selector");
}

// 005C is 92, while 0092 is 146. If the digits were read as decimal, asking for 92 would return
// the wrong entry.
TEST_F(CatalogueTest, NumbersAreHexadecimal)
{
    catalogue_set_language(0x07);
    ASSERT_EQ(load(section({"0000:ZOLT", "0092:decimal digits", "005C:found", "FFFF:end"}, 0x07)), 0);
    EXPECT_STREQ(message_text(92), "found");
    EXPECT_STREQ(message_text(0x92), "decimal digits");
    EXPECT_STREQ(message_text(93), "***unknown***");
}

TEST_F(CatalogueTest, LongestEntryIs127Characters)
{
    catalogue_set_language(0x07);
    // The prefix "0001:" takes 5 characters, so 122 more make exactly 127. One more character must
    // make the whole file fail.
    std::string longest = "0001:" + std::string(122, 'x');
    ASSERT_EQ(load(section({"0000:ZOLT", longest, "FFFF:end"}, 0x07)), 0);
    EXPECT_EQ(std::string(message_text(1)), std::string(122, 'x'));
    EXPECT_EQ(load(section({"0000:ZOLT", longest + "y", "FFFF:end"}, 0x07)), 45);
}

TEST_F(CatalogueTest, MalformedFilesGive45)
{
    catalogue_set_language(0x07);
    auto good = section(kGerman, 0x07);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The header still states the full length, but the file ends 5 bytes earlier.
    std::vector<std::uint8_t> shortRead(good.begin(), good.end() - 5);
    std::vector<Case> cases = {
        {"short read", shortRead},
        {"no FFFF end", section({"0000:ZOLT", "0001:a"}, 0x07)},
        {"first entry not ZOLT", section({"0000:ZOLX", "FFFF:end"}, 0x07)},
        {"other language, no second section", section(kEnglish, 0x09)},
        {"header only", {8, 0, 0, 0, 0, 0, 0, 7}},
        {"empty file", {}},
        // Texts are printf formats: each must read what the engine passes
        // for its number (31 nothing, 1129 one string, 140 "siiLL").
        {"conversion where none is passed", section({"0000:ZOLT", "001F:%s%s%s", "FFFF:end"}, 0x07)},
        {"%n writes memory", section({"0000:ZOLT", "001F:%n", "FFFF:end"}, 0x07)},
        {"integer for a string", section({"0000:ZOLT", "0469:Datei: %d", "FFFF:end"}, 0x07)},
        {"string for an integer", section({"0000:ZOLT", "008C:%s %s %s %llu %llu", "FFFF:end"}, 0x07)},
        {"one argument too many", section({"0000:ZOLT", "0469:%s %s", "FFFF:end"}, 0x07)},
        {"star width reads an argument", section({"0000:ZOLT", "0469:%*s", "FFFF:end"}, 0x07)},
        {"positional argument", section({"0000:ZOLT", "0469:%1$s", "FFFF:end"}, 0x07)},
        {"width that makes a line of any length", section({"0000:ZOLT", "0469:%999999999s", "FFFF:end"}, 0x07)},
        {"precision beyond a line", section({"0000:ZOLT", "0469:%.256s", "FFFF:end"}, 0x07)},
        {"percent at the end", section({"0000:ZOLT", "001F:100%", "FFFF:end"}, 0x07)},
        {"unknown number with a conversion", section({"0000:ZOLT", "7777:%s", "FFFF:end"}, 0x07)},
        {"entry runs past the section", section({"0000:ZOLT", "FFFF:end"}, 0x07)},
    };
    // The header takes 8 bytes and the first entry 11, so the second length byte is at offset 19.
    // A length of 100 runs past the 29 bytes of the section. This case must stay last in the list,
    // because it is changed through back().
    cases.back().bytes[8 + 10 + 1] = 100;  // length byte of the second entry
    for (const auto& c : cases)
        EXPECT_EQ(load(c.bytes), 45) << c.what;
    EXPECT_FALSE(catalogue_loaded());
}

// These are the accepted counterparts of the refused formats: the conversions match the arguments
// passed for each number, and a width of 255 is still allowed.
TEST_F(CatalogueTest, TextsWithTheirOwnArgumentsLoad)
{
    catalogue_set_language(0x07);
    EXPECT_EQ(load(section({"0000:ZOLT", "001F:100%% fertig", "0469:%-255.10s|", "008C:%s %u 0x%02X %llu %llu",
                            "FFFF:end"},
                           0x07)),
              0);
    // The text comes back as a format, not yet expanded, so both percent signs are still there.
    EXPECT_STREQ(message_text(31), "100%% fertig");
}

// Without a catalogue some numbers still have a text of their own, such as 2011, while 2099 gets
// the general placeholder.
TEST_F(CatalogueTest, MissingFileGivesMinusOneAndPlaceholders)
{
    EXPECT_EQ(catalogue_load(dir.file("none.dat").c_str()), -1);
    EXPECT_STREQ(message_text(31), "*ERROR* No MsgTab loaded***");
    EXPECT_STREQ(message_text(2011), "zoltfile=%s");
    EXPECT_STREQ(message_text(2099), "***unknown***");
}

// The number 5 is not in the table, so the search has to stop at the closing entry with its null
// name.
TEST(LookupName, WalksToTheEnd)
{
    const NameEntry table[] = {{0, "none"}, {16, "zolt"}, {32, "aes"}, {-1, nullptr}};
    EXPECT_STREQ(lookup_name(table, 16), "zolt");
    EXPECT_STREQ(lookup_name(table, 5), "***unknown***");
}

// This test has no fixture, so it resets the shared state itself. It checks that the listed
// numbers have a text in both languages, not how the text reads.
TEST(ShippedCatalogue, LoadsInBothLanguages)
{
    std::string path = std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat";
    for (std::uint8_t language : {std::uint8_t{0x07}, std::uint8_t{0x09}}) {
        catalogue_set_language(language);
        ASSERT_EQ(catalogue_load(path.c_str()), 0);
        for (int code : {29, 31, 45, 81, 92, 999, 1129})
            EXPECT_STRNE(message_text(code), "***unknown***") << code;
    }
    catalogue_release();
    catalogue_set_language(0);
}

}  // namespace
