// Accepted and refused values of the handlers, the merge with the
// definitions record and the final checks.
#include <gtest/gtest.h>

#include <string>

#include "param_fixture.h"

namespace {

TEST_F(ParamTest, NumericRanges)
{
    // The field is a pointer to the RunSettings member the request should set, which lets one loop
    // check many settings. Refused requests carry nullptr there.
    struct Case { std::string request; int rc; std::int32_t RunSettings::*field; std::int32_t value; };
    // Many rows come in pairs on both sides of a limit, such as recsize 79 and 80 or threads 64
    // and 65. Small buffer values count in units of 1024 and may be rounded up: 64 gives 65536,
    // while 100 gives 114688 and not 102400. A value of 3000 is taken as bytes and becomes 4096,
    // and a huge one is cut to 2621440 instead of being refused. Too large a blocksize yields 82,
    // but oblocksize and iblocksize yield 90.
    const Case cases[] = {
        {"deco,maxbuffer=64", 0, &RunSettings::maxBuffer, 65536},
        {"deco,maxbuffer=100", 0, &RunSettings::maxBuffer, 114688},
        {"deco,maxbuffer=3000", 0, &RunSettings::maxBuffer, 4096},
        {"deco,maxbuffer=1", 0, &RunSettings::maxBuffer, 2048},
        {"deco,buffer_size=99999999", 0, &RunSettings::maxBuffer, 2621440},
        {"deco,maxbuffer=x", 90, nullptr, 0},
        {"deco,recsize=79", 90, nullptr, 0},
        {"deco,recsize=80", 0, &RunSettings::recSize, 80},
        {"deco,maxsize=32768", 0, &RunSettings::recSize, 32768},
        {"deco,recsize=32769", 90, nullptr, 0},
        {"deco,blocksize=65532", 0, &RunSettings::blockSize, 65532},
        {"deco,blocksize=65533", 82, nullptr, 0},
        {"deco,oblocksize=65533", 90, nullptr, 0},
        {"deco,oblocksize=4096", 0, &RunSettings::outBlockSize, 4096},
        {"deco,iblocksize=65533", 90, nullptr, 0},
        {"deco,maxrecords=65535", 0, &RunSettings::maxRecords, 65535},
        {"deco,records_in_buffer=65536", 90, nullptr, 0},
        {"deco,orecsize=32767", 0, &RunSettings::outRecSize, 32767},
        {"deco,outrecsize=0", 90, nullptr, 0},
        {"deco,orecsize=32768", 90, nullptr, 0},
        {"deco,inrecsize=100", 0, &RunSettings::inRecSize, 100},
        {"deco,irsize=100", 0, &RunSettings::inRecSize, 100},
        {"deco,insize=100", 90, nullptr, 0},
        {"deco,outsize=100", 90, nullptr, 0},
        {"deco,keyposition=1", 90, nullptr, 0},
        {"deco,keylength=8", 82, nullptr, 0},   // key definitions are not supported
        {"deco,keylength=256", 90, nullptr, 0},
        {"deco,okeytype=x", 90, nullptr, 0},
        {"deco,keyname=x", 90, nullptr, 0},
        {"deco", 0, &RunSettings::threads, 0},  // one thread per core unless told
        {"deco,threads=2", 0, &RunSettings::threads, 2},
        {"deco,th=1", 0, &RunSettings::threads, 1},
        {"deco,threads=0", 0, &RunSettings::threads, 0},
        {"deco,threads=64", 0, &RunSettings::threads, 64},
        {"deco,threads=65", 90, nullptr, 0},
        {"deco,threads=x", 90, nullptr, 0},
        {"deco,tr=e/a", 81, nullptr, 0},  // the other t rows still need their three letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.request), c.rc) << c.request;
        // The member pointer may be used only for accepted requests, since it is null in the other
        // rows.
        if (c.rc == 0) {
            EXPECT_EQ(ctx_->settings.*c.field, c.value) << c.request;
        }
    }
}

TEST_F(ParamTest, ValueWords)
{
    struct Case { std::string request; int rc; std::int32_t RunSettings::*field; std::int32_t value; };
    // Words may be shortened as long as they stay clear: show=st is enough, show=a is not. A
    // trailing underscore needs at least one more letter, so unstructured_ is refused,
    // unstructured_o means 12 and unstruct means 4. German ja and nein work as yes and no, and
    // case does not matter, as Tab1 and TAB2 show.
    const Case cases[] = {
        {"deco,show=st", 0, &RunSettings::show, 3},
        {"deco,show=a", 90, nullptr, 0},  // "all" and "attributes" need two letters
        {"deco,show=at", 0, &RunSettings::show, 2},
        {"deco,info=hold", 0, &RunSettings::show, 2},
        {"deco,zoltcode=EBCDIC", 0, &RunSettings::zoltCode, 0},
        {"deco,character_set=x", 90, nullptr, 0},
        {"deco,odevice=tape", 0, &RunSettings::outDevice, 1},
        {"deco,device=f", 0, &RunSettings::device, 2},
        {"deco,organization=rel", 0, &RunSettings::organization, 2},
        {"deco,oorganization=unstructured_odd", 0, &RunSettings::outOrganization, 12},
        {"deco,oorganization=unstructured_o", 0, &RunSettings::outOrganization, 12},
        {"deco,oorganization=unstructured_", 90, nullptr, 0},
        {"deco,oorganization=unstruct", 0, &RunSettings::outOrganization, 4},
        {"deco,inorganization=is", 0, &RunSettings::inOrganization, 1},
        {"deco,recformat=var_intel", 0, &RunSettings::recFormat, 56},
        {"deco,orecf=var_", 90, nullptr, 0},
        {"deco,orecf=v", 90, nullptr, 0},
        {"deco,orecf=va", 0, &RunSettings::outRecFormat, 0},
        {"deco,informat=dtaus_td_ea1", 0, &RunSettings::inRecFormat, 176},
        {"deco,streamformat=eaf", 0, &RunSettings::streamFormat, 1},
        {"deco,streamformat=fix", 90, nullptr, 0},
        {"deco,closedisp=unload", 0, &RunSettings::closeDisp, 1},
        {"deco,outclosdisp=ret", 0, &RunSettings::outCloseDisp, 2},
        {"deco,blockmode=ja", 0, &RunSettings::blkMode, 1},
        {"deco,fileinfo=nein", 0, &RunSettings::fileInfo, 0},
        {"deco,duplicate_key=yes", 90, nullptr, 0},
        {"deco,mode=vr8", 0, &RunSettings::compMethod, 2},
        {"deco,mode=maybe", 90, nullptr, 0},
        {"deco,translate=tab3", 90, nullptr, 0},
        {"deco,translate=Tab1", 0, &RunSettings::translate, 3},
        {"deco,translate=TAB2", 0, &RunSettings::translate, 4},
        {"deco,translate=a/e", 0, &RunSettings::translate, 1},
        {"deco,translate=none", 0, &RunSettings::translate, 0},
        {"deco,translate=x", 90, nullptr, 0},
        {"deco,secureinfo=maybe", 90, nullptr, 0},
        {"deco,cryptmode=x", 90, nullptr, 0},
        {"deco,priority=high", 90, nullptr, 0},
        {"deco,option=nothing", 90, nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.request), c.rc) << c.request;
        // Several keywords share one setting, for example show and info, so the rows also pin down
        // which member each spelling writes to.
        if (c.rc == 0) {
            EXPECT_EQ(ctx_->settings.*c.field, c.value) << c.request;
        }
    }
}

TEST_F(ParamTest, SwitchesAndOptions)
{
    // Repeated option items add up instead of replacing each other, and append works as a bare
    // word beside them.
    ASSERT_EQ(parse("deco,option=cut,option=nopath,option=suppress,append"), 0);
    EXPECT_EQ(ctx_->settings.optCut, 1);
    EXPECT_EQ(ctx_->settings.optNoPath, 1);
    EXPECT_EQ(ctx_->settings.optSuppress, 1);
    EXPECT_EQ(ctx_->settings.optAppend, 1);
    ASSERT_EQ(parse("deco,cut,nocut"), 0);  // the later item of one level wins within the scratch record
    EXPECT_EQ(ctx_->settings.optCut, 0);
    // The attributes keyword drives two settings at once: common switches the header on and the
    // file information off, none switches both off.
    ASSERT_EQ(parse("deco,attributes=common"), 0);
    EXPECT_EQ(ctx_->settings.header, 1);
    EXPECT_EQ(ctx_->settings.fileInfo, 0);
    ASSERT_EQ(parse("deco,attributes=none"), 0);
    EXPECT_EQ(ctx_->settings.header, 0);
    EXPECT_EQ(ctx_->settings.fileInfo, 0);
    // The value is a single byte in hexadecimal, so 40 means 0x40 and the two bytes 0d0a are
    // refused. Giving a trim character also turns on suppression, without option=suppress.
    ASSERT_EQ(parse("deco,trimchar=40"), 0);
    EXPECT_EQ(ctx_->settings.trimChar, 0x40);
    EXPECT_EQ(ctx_->settings.optSuppress, 1);
    EXPECT_EQ(parse("deco,trimchar=0d0a"), 90);
    ASSERT_EQ(parse("deco,duplicate_key,delete"), 0);
    EXPECT_EQ(ctx_->settings.inDelete, 1);
    // The delete switch from the request before is gone here, which also shows that settings do
    // not carry over from one parse to the next.
    ASSERT_EQ(parse("deco,duplicate_key"), 0);  // the flag does not touch the delete switch
    EXPECT_EQ(ctx_->settings.inDelete, 0);
    ASSERT_EQ(parse("deco,user_io,ouser_io"), 0);
    EXPECT_EQ(ctx_->settings.userIo, 1);
    EXPECT_EQ(ctx_->settings.outUserIo, 1);
    EXPECT_EQ(parse("deco,position_table"), 90);
    EXPECT_EQ(parse("deco,outduplicate_key"), 90);
    ASSERT_EQ(parse("deco,notest"), 0);
    EXPECT_EQ(ctx_->settings.noTest, 1);
    // A list request ends with 1, with or without a direction before it, so callers have to tell
    // this code from both success and the error codes.
    EXPECT_EQ(parse("deco,list"), 1);
    EXPECT_EQ(parse("list"), 1);
}

TEST_F(ParamTest, Passwords)
{
    // 64 bytes is the longest password. The limit applies to the bytes after conversion: 130
    // hexadecimal digits make 65 bytes and give the same 89 as 65 plain characters.
    ASSERT_EQ(parse("deco,pas=" + std::string(64, 'p')), 0);
    EXPECT_EQ(ctx_->settings.passwordLen, 64);
    EXPECT_EQ(parse("deco,pas=" + std::string(65, 'p')), 89);
    EXPECT_EQ(parse("deco,pax=" + std::string(130, 'a')), 89);
    // An odd number of digits and a digit outside the hexadecimal range are both reported as 82,
    // apart from the 89 for length.
    EXPECT_EQ(parse("deco,pax=414"), 82);
    EXPECT_EQ(parse("deco,pax=41zz"), 82);
    ASSERT_EQ(parse("deco,pax=414243"), 0);
    EXPECT_EQ(password(), "ABC");
    ASSERT_EQ(parse("deco,pae=AB"), 0);
    EXPECT_EQ(password(), "\xC1\xC2");  // through the definitions' ASCII to EBCDIC table
    // A password on its own selects mode 16. With a key exit the mode becomes 32, and crykey leads
    // to 32 even without an exit.
    ASSERT_EQ(parse("deco,pas=x"), 0);
    EXPECT_EQ(ctx_->settings.cryptMode, 16);
    ASSERT_EQ(parse("deco,pas=x,kmexit=proc"), 0);
    EXPECT_EQ(ctx_->settings.cryptMode, 32);
    ASSERT_EQ(parse("deco,crykey=k"), 0);
    EXPECT_EQ(ctx_->settings.cryptMode, 32);
    EXPECT_EQ(password(), "k");
    // crymode=none discards a password given before it, so the order of the items matters: a
    // password that follows it takes effect again.
    ASSERT_EQ(parse("deco,pas=x,crymode=none"), 0);
    EXPECT_EQ(ctx_->settings.passwordLen, 0);
    EXPECT_EQ(ctx_->settings.cryptMode, 0);
    ASSERT_EQ(parse("deco,pas=x,crymode=none,pas=y"), 0);
    EXPECT_EQ(password(), "y");
    EXPECT_EQ(ctx_->settings.cryptMode, 16);  // 0 from crymode=none, 16 again from the password
    // This mode needs a key exit: without one the parse ends with 29, and adding kmexit makes the
    // same request pass.
    EXPECT_EQ(parse("deco,cryptmode=zolt"), 29);
    ASSERT_EQ(parse("deco,cryptmode=zolt,kmexit=proc(lib)"), 0);
    EXPECT_EQ(parse("deco,mode=cx8,pas=x"), 22);
}

TEST_F(ParamTest, TextsNamesAndExits)
{
    // The value is split into three parts: the name before the parentheses, the library inside
    // them and the parameter behind them.
    ASSERT_EQ(parse("deco,kmexit=proc(libzkme.so)parm1"), 0);
    EXPECT_STREQ(ctx_->settings.kmExitName, "proc");
    EXPECT_EQ(text_of(ctx_->settings.kmLibParm), "libzkme.so");
    EXPECT_EQ(std::string(ctx_->settings.kmParm, static_cast<std::size_t>(ctx_->settings.kmParmLen)), "parm1");
    EXPECT_EQ(parse("deco,kmexit=" + std::string(34, 'p')), 82);
    // The same two fields can be filled by separate keywords. The parentheses protect the comma,
    // which would otherwise separate two items, and are not kept in the result.
    ASSERT_EQ(parse("deco,kmdll=lib.so,kmparm=(a,b)"), 0);
    EXPECT_EQ(text_of(ctx_->settings.kmLibParm), "lib.so");
    EXPECT_EQ(std::string(ctx_->settings.kmParm, static_cast<std::size_t>(ctx_->settings.kmParmLen)), "a,b");
    ASSERT_EQ(parse("deco,exd10=\"ABCDEFGH\",exd20=X"), 0);
    // The name starts at the second byte of the field, hence the + 1. Quotes are dropped, and
    // eight characters are the most it takes; nine give 82.
    EXPECT_STREQ(reinterpret_cast<const char*>(ctx_->settings.exitD10 + 1), "ABCDEFGH");
    EXPECT_STREQ(reinterpret_cast<const char*>(ctx_->settings.exitD20 + 1), "X");
    EXPECT_EQ(parse("deco,exd10=ABCDEFGHI"), 82);
    // Both keywords write the same text, and the later one wins.
    ASSERT_EQ(parse("deco,comment=first,label=second"), 0);
    EXPECT_EQ(std::string(ctx_->settings.commentText, static_cast<std::size_t>(ctx_->settings.commentLen)), "second");
    // Each pair is two hexadecimal digits, a colon and two more digits. A different separator or a
    // single digit such as 4 fails with -1, even when an earlier pair in the list was valid.
    ASSERT_EQ(parse("deco,ascii_ebcdic=(41:c1,42:c2),ebcdic_ascii=c1:41"), 0);
    EXPECT_EQ(parse("deco,ascii_ebcdic=41-c1"), -1);
    EXPECT_EQ(parse("deco,ascii_ebcdic=(41:c1,4:c2)"), -1);
}

TEST_F(ParamTest, NameValuesAndLists)
{
    // Parentheses around a single name do not make a list: the name goes to archiveName and the
    // count is 1.
    ASSERT_EQ(parse("deco,zoltf=(a.zlt),zolto=o"), 0);
    EXPECT_EQ(ctx_->settings.inNameCount, 1);
    EXPECT_EQ(text_of(ctx_->settings.archiveName), "a.zlt");
    EXPECT_EQ(text_of(ctx_->settings.outPattern), "o");
    ASSERT_EQ(parse("deco,zoltf=(a.zlt,[b|c].zlt),zolto=o"), 0);
    ASSERT_EQ(ctx_->settings.inNameCount, 2);
    ASSERT_NE(ctx_->settings.inNameList, nullptr);
    // Entries are packed one after another as a length byte, the name and a zero byte, so a.zlt
    // takes 1 + 5 + 1 = 7 bytes and the eighth is the length of the next name. The literal is
    // split because "\x05a" would be read as one longer hexadecimal escape, and its explicit
    // length keeps the zero byte.
    EXPECT_EQ(std::string(ctx_->settings.inNameList, 8), std::string("\x05" "a.zlt\0", 7) + "\x09");
    // The second entry starts at offset 7 and takes 1 + 9 + 1 = 11 bytes. The bar inside the
    // brackets has become a comma, so it could not be confused with the comma between names.
    EXPECT_EQ(std::string(ctx_->settings.inNameList + 7, 11), std::string("\x09[b,c].zlt\0", 11));
    EXPECT_EQ(text_of(ctx_->settings.outPattern), "o");  // the parse continues behind the list
    // An empty member makes the whole list invalid, and neither the count nor the list of the
    // preceding parse remains.
    EXPECT_EQ(parse("deco,zoltf=(a,,b)"), 82);
    EXPECT_EQ(ctx_->settings.inNameCount, 0);
    EXPECT_EQ(ctx_->settings.inNameList, nullptr);
    ASSERT_EQ(parse("deco,zoltf=[x|y]"), 0);
    EXPECT_EQ(text_of(ctx_->settings.archiveName), "[x,y]");
    ASSERT_EQ(parse("deco,zoltf=a,zolto=(o1,o2,o3)"), 0);
    EXPECT_EQ(ctx_->settings.outNameCount, 3);
    // These keywords take exactly one file, so a list is refused. A code table that is missing or
    // is a directory is already refused while parsing.
    EXPECT_EQ(parse("deco,codetable=(a,b)"), 90);
    EXPECT_EQ(parse("deco,parfile=(a,b)"), 90);
    EXPECT_EQ(parse("deco,codetable=" + (dir_ / "missing.tab").string()), 90);
    EXPECT_EQ(parse("deco,codetable=" + dir_.string()), 90);  // a directory
}

TEST_F(ParamTest, OutputPathIsCreated)
{
    const auto wanted = dir_ / "out" / "deeper";
    // Parsing itself creates the directory, including the missing parent, and stores the path in
    // canonical form. std::filesystem::canonical needs an existing path, so the check comes after
    // the parse.
    ASSERT_EQ(parse("deco,outpath=" + wanted.string()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_EQ(text_of(ctx_->settings.outPath), std::filesystem::canonical(wanted).string());
    // A regular file in the place of the directory is refused.
    file("plain", "x");
    EXPECT_EQ(parse("deco,outpath=" + (dir_ / "plain").string()), 90);
}

TEST_F(ParamTest, MergeWithTheDefinitionsRecord)
{
    ASSERT_EQ(parse("deco,zoltf=a.zlt,zolto=out.txt"), 0);
    EXPECT_EQ(ctx_->settings.direction, 0);
    EXPECT_EQ(ctx_->settings.archiveOpenMode, 0);
    EXPECT_EQ(ctx_->settings.compMethod, 3);
    EXPECT_EQ(ctx_->settings.show, 1);
    EXPECT_EQ(ctx_->settings.cryptMode, 0);
    // The sign separates a default from a given value: the definitions' format arrives negated,
    // while orecf=fix below gives a positive 1. Code that reads this field has to deal with both,
    // and with kUnset.
    EXPECT_EQ(ctx_->settings.outRecFormat, -3);              // text, negated: a default
    EXPECT_EQ(ctx_->settings.outRecSize, zc::kUnset);        // the definitions hold 0
    EXPECT_EQ(ctx_->settings.outOrganization, zc::kUnset);   // sequential is 0
    EXPECT_EQ(ctx_->settings.outBlockSize, zc::kUnset);
    EXPECT_EQ(ctx_->settings.padChar, 0x20);
    EXPECT_EQ(ctx_->settings.padCharGiven, 255);
    EXPECT_EQ(ctx_->settings.trimChar, 0x20);
    EXPECT_EQ(ctx_->settings.translate, 0);
    EXPECT_EQ(ctx_->settings.codeTable, nullptr);
    EXPECT_EQ(ctx_->settings.optCut, 0);

    // No names given: the definitions' (empty) names as one-name lists.
    ASSERT_EQ(parse("deco"), 0);
    // A count of 1 therefore does not prove that a name was given; the name itself has to be
    // checked for being empty.
    EXPECT_EQ(ctx_->settings.inNameCount, 1);
    EXPECT_EQ(ctx_->settings.outNameCount, 1);
    EXPECT_TRUE(ctx_->settings.archiveName.empty());

    ASSERT_EQ(parse("deco,orecf=fix,orecsize=80,oorganization=relative"), 0);
    EXPECT_EQ(ctx_->settings.outRecFormat, 1);
    EXPECT_EQ(ctx_->settings.outRecSize, 80);
    EXPECT_EQ(ctx_->settings.outOrganization, 2);
}

TEST_F(ParamTest, WithoutDefinitionsTheDirectionMustBeGiven)
{
    // The definitions must be removed before parsing, since the merge uses them. They normally
    // supply the direction, so a request without one now fails with 20.
    definitions_set_loaded(nullptr);
    EXPECT_EQ(parse("zoltf=a"), 20);
    ASSERT_EQ(parse("deco,zoltf=a"), 0);
    // Without definitions there is no negated default to take over, so the field stays unset.
    EXPECT_EQ(ctx_->settings.outRecFormat, zc::kUnset);
    EXPECT_EQ(parse("deco,translate=e/a"), 113);  // no table at all
    EXPECT_EQ(parse("deco,pas=x"), 22);           // no method: encryption cannot run
}

TEST_F(ParamTest, TranslationTableChoice)
{
    ASSERT_EQ(parse("deco,translate=e/a"), 0);
    // Comparing pointers shows that the settings refer to the table inside the definitions and
    // hold no copy, so the definitions have to stay loaded while the table is in use.
    EXPECT_EQ(ctx_->settings.codeTable, definitions_loaded()->ebcdicToAscii);
    EXPECT_EQ(ctx_->settings.trimChar, 0x40);  // the table maps the EBCDIC blank to a blank
    // An explicit trim character takes precedence over the one derived from the table.
    ASSERT_EQ(parse("deco,translate=e/a,trimchar=30"), 0);
    EXPECT_EQ(ctx_->settings.trimChar, 0x30);
    ASSERT_EQ(parse("deco,translate=a/e"), 0);
    EXPECT_EQ(ctx_->settings.codeTable, definitions_loaded()->asciiToEbcdic);
    EXPECT_EQ(ctx_->settings.trimChar, 0x20);

    // The file holds two tables of 256 bytes. The first changes nothing except 0x40 to 0x20, the
    // second turns each value i into 255 - i, so the two cannot be mistaken for each other.
    std::string pair(512, '\0');
    for (int i = 0; i < 256; ++i) pair[static_cast<std::size_t>(i)] = static_cast<char>(i == 0x40 ? 0x20 : i);
    for (int i = 0; i < 256; ++i) pair[static_cast<std::size_t>(256 + i)] = static_cast<char>(255 - i);
    const std::string table = file("pair.tab", pair);
    ASSERT_EQ(parse("deco,translate=tab1,codetable=" + table), 0);
    ASSERT_NE(ctx_->settings.codeTable, nullptr);
    EXPECT_EQ(ctx_->settings.codeTable[0x40], 0x20);
    // In this table both 0x20 and 0x40 map to a blank, and the expected trim character is 0x40, so
    // the result depends on which of several matches is taken.
    EXPECT_EQ(ctx_->settings.trimChar, 0x40);
    ASSERT_EQ(parse("deco,translate=tab2,codetable=" + table), 0);
    // tab2 selects the second half of the file, where entry 0 is 255 - 0 = 0xFF.
    EXPECT_EQ(ctx_->settings.codeTable[0], 0xFF);
    const std::string bad = file("bad.tab", std::string(300, 'x'));
    // 300 bytes are not a table file of a usable size, and the log has to name the item at fault
    // along with its value.
    EXPECT_EQ(parse("deco,translate=e/a,codetable=" + bad), 112);
    EXPECT_NE(log().find("codetable=" + bad), std::string::npos);
    ASSERT_EQ(parse("deco,translate=none,codetable=" + bad), 0);  // not loaded without translation
    EXPECT_EQ(ctx_->settings.codeTable, nullptr);
}

TEST_F(ParamTest, SecureInfoChecks)
{
    // Each refused request adds just one item to the accepted one below, so the code can be traced
    // to that item.
    EXPECT_EQ(parse("deco,secureinfo=yes,mode=cx8"), 114);
    EXPECT_EQ(parse("deco,secureinfo=yes,add"), 115);
    EXPECT_EQ(parse("deco,secureinfo=yes"), 0);  // ADC from the definitions
}

TEST_F(ParamTest, DefaultsRunChecks)
{
    // Here a row may also name a text the log must contain; nullptr means the log is not checked.
    struct Case { const char* request; int rc; const char* logged; };
    // A defaults run has rules of its own: recsize=10 passes although deco refuses 79, but a fixed
    // format without a size gives 35. Input names may be neither patterns nor lists, and user_io
    // and exd10, which deco accepts, are refused. The outer parentheses are optional for a single
    // item, yet once opened they must be closed, or the result is 81.
    const Case cases[] = {
        {"defaults=(recformat=fix,recsize=80)", 0, nullptr},
        {"defaults=(recformat=fix,recsize=10)", 0, nullptr},  // any size in a defaults run
        {"DEFAULTS==(orecf=text)", 0, nullptr},
        {"defaults=orecf=text", 0, nullptr},
        {"defaults=(organization=relative)", 33, "organization=relative"},
        {"defaults=(recformat=undefined)", 34, "recformat=undefined"},
        {"defaults=(recformat=fix)", 35, "recsize=0"},
        {"defaults=(orecformat=fix)", 35, "outrecsize=0"},
        {"defaults=(irecformat=undefined)", 35, "inrecsize=0"},
        {"defaults=(zoltfile=a*.zlt)", 82, nullptr},
        {"defaults=(zoltfile=(a,b))", 82, nullptr},
        {"defaults=(zoltfile=NONE)", 0, nullptr},
        {"defaults=(user_io)", 90, nullptr},
        {"defaults=(exd10=x)", 90, nullptr},
        {"defaults=(orecf=text", 81, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.request), c.rc) << c.request;
        // The command is set even when the parse fails, so the error can still be attributed to a
        // defaults run.
        EXPECT_EQ(ctx_->settings.command, 'd') << c.request;
        if (c.logged != nullptr) {
            EXPECT_NE(log().find(c.logged), std::string::npos) << c.request;
        }
    }
    ASSERT_EQ(parse("defaults"), 81);  // valued: must be followed by '='
}

}  // namespace
