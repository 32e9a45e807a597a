// Password values never reach the log: the masked request copy, the masked
// echo line, and the error reports of refused items.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <string>

#include "driver/report.h"
#include "param_fixture.h"

namespace {

// Parses requests that carry a known eight-character password and looks for it in the request
// copy, the echoed parameter line and the captured log. The request copy is masked in place with a
// star and blanks, so the items behind it keep their positions; the echo shrinks the value to one
// star and separates items with blanks. The log collects everything since SetUp, so one search at
// the end of a test covers all its requests. The last test calls mask_parameter_echo directly,
// without parser or context.
constexpr const char* kSecret = "Geheim42";

// Writes each byte as two lower-case digits, so 'G' (0x47) becomes "47". This is the form paxword
// and its relatives expect.
std::string hex_of(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char, because a negative char would make the shift below index outside the
    // digits.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(ParamTest, EveryPasswordFormIsMaskedInTheRequestCopyAndTheEcho)
{
    const char* keywords[] = {"pas", "PAS", "password", "paascii", "pae", "paebcdic", "paeword", "crykey",
                              "cryptkey", "cryptokey", "CryptKey"};
    for (const char* keyword : keywords) {
        const std::string request = std::string("deco,zoltf=a,") + keyword + "=" + kSecret + ",orecf=text";
        ASSERT_EQ(parse(request), 0) << keyword;
        EXPECT_EQ(std::string(ctx_->request.parmText),
                  std::string("deco,zoltf=a,") + keyword + "=*" + std::string(7, ' ') + ",orecf=text")
            << keyword;
        show_parameter_echo(ctx_);
        EXPECT_NE(log().find(std::string("Parameter:deco zoltf=a ") + keyword + "=* orecf=text\n"), std::string::npos)
            << keyword << "\n" << log();
    }
    for (const char* keyword : {"pax", "paxword", "pahexword", "PAX"}) {
        const std::string request = std::string("deco,") + keyword + "=" + hex_of(kSecret) + ",show=all";
        ASSERT_EQ(parse(request), 0) << keyword;
        EXPECT_EQ(std::string(ctx_->request.parmText), std::string("deco,") + keyword + "=*" + std::string(15, ' ') + ",show=all");
        show_parameter_echo(ctx_);
        EXPECT_NE(log().find(std::string("Parameter:deco ") + keyword + "=* show=all\n"), std::string::npos) << keyword;
    }
    const std::string text = log();
    EXPECT_EQ(text.find(kSecret), std::string::npos);
    EXPECT_EQ(text.find(hex_of(kSecret)), std::string::npos);
}

TEST_F(ParamTest, QuotedPasswordIsMaskedWhole)
{
    ASSERT_EQ(parse("deco,pas='a,b',zolto=o"), 0);
    EXPECT_STREQ(ctx_->request.parmText, "deco,pas=*    ,zolto=o");
}

// Error reports quote the rest of the request, which may hold a password the scanner has not
// reached yet or has just refused. The rest must therefore be masked before it is logged, even
// where the item itself is malformed.
TEST_F(ParamTest, RefusedItemsDoNotShowPasswords)
{
    const std::string cases[] = {
        std::string("deco,xyz,pas=") + kSecret + ",orecf=text",              // 81: the rest holds a password
        std::string("deco,pas='") + kSecret,                                  // 81: unclosed quote
        std::string("deco,pas=") + kSecret + std::string(60, 'x'),            // 89
        std::string("deco,pax=") + hex_of(kSecret) + "1",                     // 82: odd digits
        std::string("deco,pax=") + hex_of(kSecret) + "zz",                    // 82: not hexadecimal
        std::string("deco,pas=") + kSecret + ",cryptmode=bogus",              // 90 behind a password
        std::string("deco,defaults=(pas=") + kSecret + ")",                   // 81: defaults not first
        std::string("defaults=(pas=") + kSecret + ",organization=relative)",  // 33
    };
    // EXPECT instead of ASSERT lets every request run, so the search below sees the reports of all
    // of them.
    for (const std::string& request : cases) EXPECT_NE(parse(request), 0) << request;
    const std::string text = log();
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    EXPECT_EQ(text.find(hex_of(kSecret)), std::string::npos) << text;
    EXPECT_NE(text.find("pas=*"), std::string::npos) << text;  // the rest is shown, masked
}

TEST_F(ParamTest, PasswordFromAParameterFileLeavesTheRequestCopyAlone)
{
    const std::string p = file("p.par", std::string("pas=") + kSecret + "\n");
    const std::string request = "deco,parfile=" + p;
    ASSERT_EQ(parse(request), 0);
    EXPECT_EQ(password(), kSecret);
    EXPECT_EQ(std::string(ctx_->request.parmText), request);
    show_parameter_echo(ctx_);
    EXPECT_EQ(log().find(kSecret), std::string::npos);
}

// Commas between items become blanks, while those inside parentheses or quotes stay. A password
// keyword counts at the start of an item, also inside defaults=( ), but not inside a comment's
// value.
TEST(MaskParameterEcho, CommasBracketsAndQuotes)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"deco,pas=abc,orecf=text", "deco pas=* orecf=text"},
        {"pas=abc", "pas=*"},
        {"deco,comment=(a,b),pas=x", "deco comment=(a,b) pas=*"},
        {"deco,comment=\"a,b\",zolto=o", "deco comment=\"a,b\" zolto=o"},
        {"deco,pas='a,b',zolto=o", "deco pas=* zolto=o"},
        {"deco,passx=abc", "deco passx=abc"},  // not a password keyword
        {"deco,pa=abc", "deco pa=abc"},        // below every minimum length
        {"deco,comment=pas=abc", "deco comment=pas=abc"},
        {"defaults=(pas=abc,orecf=text)", "defaults=(pas=*,orecf=text)"},
        {"deco,crykey=k,cryptokey=kk,cryptk=kkk", "deco crykey=* cryptokey=* cryptk=*"},
        {"deco,pas=", "deco pas="},  // an empty value stays empty (and the text ends where it did)
        {"deco,pas=,zolto=o", "deco pas= zolto=o"},
        {"pas=,orecf=text", "pas= orecf=text"},
    };
    for (const Case& c : cases) {
        // A buffer of exactly the text's size, so a read behind it shows under ASan.
        std::vector<char> text(c.in, c.in + std::strlen(c.in) + 1);
        // Works in place, which is why the literal is copied into a writable buffer first.
        mask_parameter_echo(text.data());
        // Compares up to the terminator, since the masked text may be shorter than the buffer.
        EXPECT_STREQ(text.data(), c.out) << c.in;
    }
}

}  // namespace
