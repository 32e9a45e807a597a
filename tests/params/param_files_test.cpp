// Parameter files, precedence between the levels, the password file, and
// parameter files that name themselves.
#include <gtest/gtest.h>

#include <string>

#include "param_fixture.h"

namespace {

TEST_F(ParamTest, RequestWinsOverParameterFileAndFileOverDefinitions)
{
    const std::string p = file("p.par", "orecformat=text\nshow=none\n");
    ASSERT_EQ(parse("deco,orecf=fix,orecsize=80,parfile=" + p), 0);
    EXPECT_EQ(ctx_->settings.outRecFormat, 1);  // the request
    EXPECT_EQ(ctx_->settings.show, 0);          // the file, over the definitions' "all"
    EXPECT_EQ(ctx_->settings.compMethod, 3);    // the definitions
}

TEST_F(ParamTest, LaterPadCharacterReplacesEarlierOne)
{
    const std::string p = file("p.par", "padchar=20\n");
    ASSERT_EQ(parse("deco,padchar=40,parfile=" + p), 0);
    EXPECT_EQ(ctx_->settings.padChar, 0x20);
    EXPECT_EQ(ctx_->settings.padCharGiven, 1);
}

TEST_F(ParamTest, EarlierParameterFileWinsOverLaterOne)
{
    const std::string second = file("second.par", "show=error,orecf=undefined\n");
    const std::string first = file("first.par", "show=statistic\noptions=" + second + "\n");
    ASSERT_EQ(parse("deco,parfile=" + first), 0);
    EXPECT_EQ(ctx_->settings.show, 3);
    EXPECT_EQ(ctx_->settings.outRecFormat, 2);
}

TEST_F(ParamTest, CommentRulesOfParameterFiles)
{
    const std::string table = file("t.tab", std::string(256, 'x'));
    const std::string p = file("p.par",
                               "orecf=fix any text here\n"
                               "; orecf=undefined\n"
                               "   translate=e/a,codetable=" + table + "\r\n"
                               "show=none padchar=41\n"
                               "! a comment line\n"
                               "\n"
                               "zolto=out!trailing comment\n");
    ASSERT_EQ(parse("deco,orecsize=80,parfile=" + p), 0);
    EXPECT_EQ(ctx_->settings.outRecFormat, 1);
    EXPECT_EQ(ctx_->settings.translate, 2);
    EXPECT_EQ(text_of(ctx_->settings.codeTableName), table);
    EXPECT_EQ(ctx_->settings.show, 0);
    EXPECT_EQ(ctx_->settings.padCharGiven, 255);  // padchar=41 stood behind a blank
    EXPECT_EQ(text_of(ctx_->settings.outPattern), "out");
}

TEST_F(ParamTest, JoinedTextStopsAt1700Characters)
{
    // 17 items of 99 characters joined with commas take 1699 characters; the
    // 18th and everything behind it are ignored.
    std::string content;
    for (int i = 0; i < 18; ++i) content += "kmparm=" + std::string(92, static_cast<char>('a' + i)) + "\n";
    const std::string full = file("full.par", content + "show=none\n");
    ASSERT_EQ(parse("deco,parfile=" + full), 0);
    EXPECT_EQ(ctx_->settings.show, 1);
    EXPECT_EQ(std::string(ctx_->settings.kmParm, 1), "a");  // the first item of the file set it
    const std::string shortFile = file("short.par", "kmparm=x\nshow=none\n");
    ASSERT_EQ(parse("deco,parfile=" + shortFile), 0);
    EXPECT_EQ(ctx_->settings.show, 0);
}

TEST_F(ParamTest, FirstLevelWithNamesKeepsThem)
{
    const std::string p = file("p.par", "zoltf=(b,c),zolto=(x,y)\n");
    ASSERT_EQ(parse("deco,zoltf=a,parfile=" + p), 0);
    EXPECT_EQ(ctx_->settings.inNameCount, 1);
    EXPECT_EQ(text_of(ctx_->settings.archiveName), "a");
    EXPECT_EQ(ctx_->settings.outNameCount, 2);  // the request gave no output names
    ASSERT_NE(ctx_->settings.outNameList, nullptr);
}

TEST_F(ParamTest, ParameterFileValuesDoNotReplaceDirectTexts)
{
    const std::string p = file("p.par", "comment=fromfile,kmparm=fromfile,kmdll=filelib\n");
    ASSERT_EQ(parse("deco,comment=request,kmparm=request,kmdll=reqlib,parfile=" + p), 0);
    EXPECT_EQ(std::string(ctx_->settings.commentText, static_cast<std::size_t>(ctx_->settings.commentLen)), "request");
    EXPECT_EQ(std::string(ctx_->settings.kmParm, static_cast<std::size_t>(ctx_->settings.kmParmLen)), "request");
    EXPECT_EQ(text_of(ctx_->settings.kmLibParm), "reqlib");
}

TEST_F(ParamTest, ParameterFileErrors)
{
    const std::string missing = (dir_ / "missing.par").string();
    EXPECT_EQ(parse("deco,parfile=" + missing), zc::system_error(ENOENT));
    EXPECT_NE(log().find("paramfile=" + missing), std::string::npos);
    const std::string bad = file("bad.par", "orecf=nonsense\n");
    EXPECT_EQ(parse("deco,zoltf=(a,b),parfile=" + bad), 90);
    EXPECT_EQ(ctx_->settings.inNameCount, 0);  // nothing of a failed parse is kept
    const std::string longLine = file("long.par", "comment=" + std::string(300, 'c') + "\n");
    EXPECT_EQ(parse("deco,parfile=" + longLine), 82);
    const std::string listing = file("list.par", "list\n");
    EXPECT_EQ(parse("deco,parfile=" + listing), 1);
}

TEST_F(ParamTest, SelfReferencingParameterFilesAreRefused)
{
    const std::string self = (dir_ / "self.par").string();
    file("self.par", "show=none\nparfile=" + self + "\n");
    EXPECT_EQ(parse("deco,parfile=" + self), 116);  // ParameterFileLoop
    EXPECT_NE(log().find("paramfile=" + self), std::string::npos);

    const std::string a = (dir_ / "a.par").string();
    const std::string b = (dir_ / "b.par").string();
    file("a.par", "options=" + b + "\n");
    file("b.par", "parfile=" + (dir_ / "." / "a.par").string() + "\n");  // another spelling of a.par
    EXPECT_EQ(parse("deco,parfile=" + a), 116);  // ParameterFileLoop
}

TEST_F(ParamTest, PasswordFile)
{
    const std::string f = file("pw.txt", "; keys\npas=Geheim 42\nfoo=bar\npax=4142\n");
    ASSERT_EQ(parse("deco,pafile=" + f), 0);
    EXPECT_EQ(password(), "Geheim 42");  // the rest of the line, blanks included
    EXPECT_EQ(ctx_->settings.cryptMode, 16);

    const std::string modes = file("modes.txt", "cryptmode=aes\npaxword=4142\ncomment=c1\nlabel=c2\n");
    ASSERT_EQ(parse("deco,pafile=" + modes), 0);
    EXPECT_EQ(password(), "AB");
    EXPECT_EQ(ctx_->settings.cryptMode, 32);
    EXPECT_EQ(std::string(ctx_->settings.commentText, static_cast<std::size_t>(ctx_->settings.commentLen)), "c1");

    // A password of the request is kept: the file is not read.
    ASSERT_EQ(parse("deco,pas=req,pafile=" + f), 0);
    EXPECT_EQ(password(), "req");

    const std::string tooLong = file("long.txt", "pas=" + std::string(65, 'x') + "\n");
    EXPECT_EQ(parse("deco,pafile=" + tooLong), 89);
    EXPECT_EQ(parse("deco,pafile=" + (dir_ / "none.txt").string()), zc::system_error(ENOENT));
    EXPECT_EQ(parse("deco,pafile=(a,b)"), 90);
}

}  // namespace

namespace {

TEST_F(ParamTest, DefinitionsNameAParameterFile)
{
    const std::string p = file("defs.par", "comment=fromdefinitions,show=none\n");
    DefinitionsRecord withFile = defs_;
    record_name_set(withFile.parFileName, DefinitionsRecord::kNameRoom, p.data(), p.size());
    definitions_set_loaded(&withFile);
    ASSERT_EQ(parse("deco"), 0);
    // Read after the merge: it adds what the definitions leave open.
    EXPECT_EQ(std::string(ctx_->settings.commentText, static_cast<std::size_t>(ctx_->settings.commentLen)), "fromdefinitions");
    EXPECT_EQ(ctx_->settings.show, 1);
    // A request that names its own parameter file does not get the definitions' one.
    const std::string own = file("own.par", "kmparm=x\n");
    ASSERT_EQ(parse("deco,parfile=" + own), 0);
    EXPECT_EQ(ctx_->settings.commentText, nullptr);
}

}  // namespace
