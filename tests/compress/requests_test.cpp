// Compress requests beyond the round trip: bad inputs and password forms
// with their codes and log lines (and no archive left behind), the archive's
// own record form, names and patterns, adding members, deleting the inputs,
// comments and translation, the report levels and the key exit; packing on
// several threads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "archive/write/archive_packer.h"
#include "compress_util.h"
#include "support/codes.h"
#include "support/ebcdic.h"

namespace {

using namespace compress_test;
namespace fs = std::filesystem;

std::int32_t input_code(std::int32_t c) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) | zc::kFlagInput); }

// A log without the time and the run's message numbers of its lines.
std::string without_stamps(const std::string& log)
{
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        std::size_t text = 0;  // after the date, the time and the number
        for (int field = 0; field < 3 && text != std::string::npos; ++field)
            text = line.find(' ', text == 0 ? 0 : text + 1);
        out += text == std::string::npos ? line : line.substr(text);
        at = end;
    }
    return out;
}

class CompressRequests : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string archive = dir.file("a.zlt");
    std::string out = dir.file("out");

    std::string path(const std::string& name) const { return dir.file(name); }
    std::string write(const std::string& name, const Bytes& content) const
    {
        testutil::write_file(path(name), content);
        return path(name);
    }
    testutil::EngineRun pack(const std::string& items)
    {
        return testutil::run_engine("compress,zoltf=" + archive + ",show=none," + items);
    }
    // Unpacks every member into out; the files there by name.
    std::vector<std::string> unpack(const std::string& items = "")
    {
        fs::remove_all(out);
        fs::create_directory(out);
        testutil::EngineRun r = testutil::run_engine("deco,zoltf=" + archive + ",zolto=[*],opath=" + out + ",show=none" + items);
        EXPECT_EQ(r.rc, 0) << r.log;
        return files_in(out);
    }
    Bytes unpacked(const std::string& name) const { return testutil::read_file(out + "/" + name); }
};

TEST_F(CompressRequests, BadInputGivesItsCodeAndKeepsTheEarlierArchive)
{
    struct Case {
        const char* name;
        Bytes content;        // written to in.dat (none when empty)
        std::string items;    // the input side; IN stands for in.dat
        std::int32_t rc;
        std::string logged;
    };
    const std::string in = path("in.dat");
    Bytes broken = {0x00, 0x10, 'A', 'B'};                      // a var_2b record of 14 bytes, 2 there
    Bytes shortFix = bytes_of(std::string(160, 'x') + "yz");   // two records of 80 and two bytes
    Bytes notEaf = bytes_of("0010C12345");                     // the first record is not an A record
    Bytes indefinite = {0x30, 0x80, 0x04, 0x01, 0x41, 0x00, 0x00};
    const Case cases[] = {
        {"missing input", {}, "zoltin=" + path("missing.txt"), input_code(zc::system_error(ENOENT)),
         "zoltin=" + path("missing.txt")},
        {"pattern without match", {}, "zoltin=" + path("*.none"), input_code(code(Msg::NoInputFound)),
         "No input file found: " + path("*.none")},
        {"record too long", Bytes(40000, 'r'), "zoltin=" + in + ",inrecformat=undefined,inrecsize=32767",
         input_code(code(Msg::InputRecordTooLong)), "record 1 is longer than 32760 bytes"},
        {"line too long", Bytes(40000, 'l'), "zoltin=" + in + ",inrecformat=text", input_code(code(Msg::InputRecordTooLong)),
         "record 1 is longer than 32760 bytes"},
        {"var_2b record cut short", broken, "zoltin=" + in + ",inrecformat=var_2b", input_code(code(Msg::InputRecordBroken)),
         "record 1 ends before"},
        {"fix record cut short", shortFix, "zoltin=" + in + ",inrecformat=fix,inrecsize=80",
         input_code(code(Msg::InputRecordBroken)), "record 3 ends before"},
        {"EAF without A record", notEaf, "zoltin=" + in + ",inrecformat=eaf", input_code(code(Msg::TransferLayout)),
         "the first record is not an A record"},
        {"ASN.1 indefinite length", indefinite, "zoltin=" + in + ",inrecformat=asn1", input_code(code(Msg::TransferLayout)),
         "indefinite length"},
        {"a form the reader cannot read", bytes_of("abc"), "zoltin=" + in + ",inrecformat=dtext",
         input_code(code(Msg::BadRecordFormat)), "zoltin=" + in},
        {"the archive as input", {}, "zoltin=" + archive, input_code(code(Msg::InputIsArchive)),
         "Input " + archive + " is the archive file itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(in);
        if (!c.content.empty())
            testutil::write_file(in, c.content);
        testutil::write_text(archive, "EARLIER");
        testutil::EngineRun r = pack(c.items + ",mode=cx8");
        EXPECT_EQ(r.rc, c.rc) << r.log;
        EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
        EXPECT_EQ(testutil::read_text(archive), "EARLIER");
        std::vector<std::string> left = files_in(dir.path().string());
        std::erase(left, "in.dat");
        EXPECT_EQ(left, std::vector<std::string>{"a.zlt"});  // no temporary file stays
    }
}

TEST_F(CompressRequests, WrongPasswordFormsAndCipherCombinations)
{
    const std::string in = write("in.dat", bytes_of("line\n"));
    struct Case {
        std::string items;
        Msg rc;
    };
    const Case cases[] = {
        {"pax=abc", Msg::ValueTooLong},                    // an odd number of hexadecimal digits
        {"pax=4142zz", Msg::ValueTooLong},                 // not a hexadecimal digit
        {"pas=" + std::string(65, 'p'), Msg::PasswordTooLong},
        {"cryptmode=aes", Msg::WrongPassword},             // no password and no key exit
        {"mode=cx8,pas=secret", Msg::UnknownMethod},       // encryption needs ADC or NDC
        {"mode=dc8,cryptmode=zolt,pas=secret", Msg::UnknownMethod},
        {"secureinfo=yes,mode=vr8", Msg::SecureNeedsAdc},
        {"secureinfo=yes,add", Msg::SecureWithAdd},
        {"mode=aes,pas=secret,add", Msg::SecureWithAdd},   // AES archives always have trailers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        fs::remove(archive);
        testutil::EngineRun r = pack("zoltin=" + in + "," + c.items);
        EXPECT_EQ(r.rc, code(c.rc)) << r.log;
        EXPECT_NE(r.log.find(std::to_string(code(c.rc)) + ":"), std::string::npos) << r.log;
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(r.log.find("secret"), std::string::npos);
    }
}

TEST_F(CompressRequests, EveryPasswordFormOfTheRequest)
{
    // The password as ASCII, EBCDIC, hexadecimal or from a password file:
    // the archive unpacks with the same key in any other form.
    const std::string in = write("in.txt", bytes_of("locked away\n"));
    testutil::write_text(path("pafile"), "pas=Zolt\n");
    const char* forms[] = {"pas=Zolt", "pax=5a6f6c74", "pafile=PAFILE"};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        std::string items = form;
        if (items == "pafile=PAFILE")
            items = "pafile=" + path("pafile");
        for (const char* cipher : {"zolt", "aes"}) {
            testutil::EngineRun r = pack("zoltin=" + in + ",inrecdelim=0a,nopath,cryptmode=" + cipher + "," + items);
            ASSERT_EQ(r.rc, 0) << r.log;
            EXPECT_EQ(unpack(",pax=5a6f6c74"), std::vector<std::string>{"in.txt"});
            EXPECT_EQ(unpacked("in.txt"), bytes_of("locked away\n"));
        }
    }
    // pae takes the EBCDIC bytes of the typed text as the key.
    ASSERT_EQ(pack("zoltin=" + in + ",inrecdelim=0a,nopath,pae=Zolt").rc, 0);
    EXPECT_EQ(unpack(",pax=e99693a3"), std::vector<std::string>{"in.txt"});
}

TEST_F(CompressRequests, ArchiveRecordFormAndBlocks)
{
    Bytes content;
    for (const Bytes& r : sample_records(400, 31))
        content.insert(content.end(), r.begin(), r.end());
    const std::string in = write("in.dat", content);
    struct Case {
        std::string items;
        std::int32_t rc;
        std::size_t fixedLength;  // the archive file is whole records of it
    };
    const Case cases[] = {
        {"recformat=fix,recsize=512", 0, 512},
        {"recformat=variable,recsize=300", 0, 0},
        {"mode=dc8,recformat=fix,recsize=1000,blocksize=700,records_in_buffer=3", 0, 1000},
        {"mode=adc,blocksize=2000", 0, 0},
        {"recformat=text", code(Msg::BadRecordFormat), 0},  // the character form holds CX7 only
        {"recformat=fix", code(Msg::NoRecordSize), 0},
        {"organization=relative", code(Msg::BadOrganization), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        fs::remove(archive);
        testutil::EngineRun r = pack("zoltin=" + in + ",inrecformat=undefined,inrecsize=333,nopath,mode=cx8," + c.items);
        EXPECT_EQ(r.rc, c.rc) << r.log;
        if (c.rc != 0) {
            EXPECT_FALSE(fs::exists(archive));
            continue;
        }
        if (c.fixedLength > 0) {
            EXPECT_EQ(fs::file_size(archive) % c.fixedLength, 0u);
        }
        EXPECT_EQ(unpack(), std::vector<std::string>{"in.dat"});
        EXPECT_EQ(unpacked("in.dat"), content);
    }
}

TEST_F(CompressRequests, FileInformationAndHeaders)
{
    // The file information names the line end: without it (nofinfo) a text
    // member unpacks with the default line end, carriage return and line
    // feed. Members always have their header.
    const std::string in = write("in.txt", bytes_of("one\ntwo\n"));
    ASSERT_EQ(pack("zoltin=" + in + ",inrecdelim=0a,nopath").rc, 0);
    unpack();
    EXPECT_EQ(unpacked("in.txt"), bytes_of("one\ntwo\n"));
    ASSERT_EQ(pack("zoltin=" + in + ",inrecdelim=0a,nopath,nofinfo").rc, 0);
    unpack();
    EXPECT_EQ(unpacked("in.txt"), bytes_of("one\r\ntwo\r\n"));
    for (const char* items : {"noheader", "attributes=none"}) {
        fs::remove(archive);
        testutil::EngineRun r = pack("zoltin=" + in + "," + items);
        EXPECT_EQ(r.rc, code(Msg::ValueTooLong)) << r.log;
        EXPECT_FALSE(fs::exists(archive));
    }
}

TEST_F(CompressRequests, NamesListsAndPatterns)
{
    fs::create_directory(path("d"));
    write("d/b2.txt", bytes_of("two\n"));
    write("d/b1.txt", bytes_of("one\n"));
    write("d/c.dat", bytes_of("other\n"));
    write("d/.hidden.txt", bytes_of("hidden\n"));
    const std::string single = write("a.txt", bytes_of("single\n"));
    // A list of a pattern and a name: the pattern's matches sorted, hidden
    // files passed over, members named as given without the leading '/'.
    const std::string pattern = path("d/b*.txt");
    testutil::EngineRun r = pack("zoltin=(" + pattern + "," + single + "),inrecdelim=0a");
    ASSERT_EQ(r.rc, 0) << r.log;
    const std::string base = dir.path().string().substr(1);
    EXPECT_EQ(list_archive(archive).names, (std::vector<std::string>{base + "/d/b1.txt", base + "/d/b2.txt", base + "/a.txt"}));
    // nopath keeps the file names only.
    r = pack("zoltin=(" + pattern + "," + single + "),inrecdelim=0a,nopath");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(list_archive(archive).names, (std::vector<std::string>{"b1.txt", "b2.txt", "a.txt"}));
    EXPECT_EQ(unpack(), (std::vector<std::string>{"a.txt", "b1.txt", "b2.txt"}));
    EXPECT_EQ(unpacked("b1.txt"), bytes_of("one\n"));
    // One archive is written: a list or a pattern as its name is refused.
    r = testutil::run_engine("compress,zoltin=" + single + ",zoltf=(" + archive + "," + path("b.zlt") + "),show=none");
    EXPECT_EQ(r.rc, code(Msg::BadValue)) << r.log;
    r = testutil::run_engine("compress,zoltin=" + single + ",zoltf=" + path("*.zlt") + ",show=none");
    EXPECT_EQ(r.rc, code(Msg::BadValue)) << r.log;
}

TEST_F(CompressRequests, AddPutsMembersBehindThoseOfTheArchive)
{
    const std::string one = write("one.txt", bytes_of("first\n"));
    const std::string two = write("two.txt", bytes_of("second\n"));
    const std::string items = ",inrecdelim=0a,nopath";
    Bytes big;
    for (const Bytes& r : sample_records(300, 41))
        big.insert(big.end(), r.begin(), r.end());
    write("big.dat", big);
    // add to an archive that is not there yet makes it.
    for (const char* storage : {"recformat=variable", "recformat=fix,recsize=200"}) {
        SCOPED_TRACE(storage);
        fs::remove(archive);
        ASSERT_EQ(pack("zoltin=" + one + items + ",mode=cx8,add," + storage).rc, 0);
        testutil::EngineRun r = pack("zoltin=" + two + items + ",mode=vr8,add");
        ASSERT_EQ(r.rc, 0) << r.log;
        r = pack("zoltin=" + one + items + ",mode=adc,add");  // trailers are left out when adding
        ASSERT_EQ(r.rc, 0) << r.log;
        EXPECT_EQ(list_archive(archive).names, (std::vector<std::string>{"one.txt", "two.txt", "one.txt"}));
        EXPECT_EQ(list_archive(archive).rc, 2);
    }
    // The character form takes CX7 members.
    fs::remove(archive);
    ASSERT_EQ(pack("zoltin=" + one + items + ",mode=cx7").rc, 0);
    ASSERT_EQ(pack("zoltin=" + two + items + ",mode=cx7,option=append").rc, 0);
    EXPECT_EQ(unpack(), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(unpacked("two.txt"), bytes_of("second\n"));

    // What an archive cannot take leaves it as it was.
    struct Refusal {
        const char* first;
        const char* added;
        Msg rc;
    };
    const Refusal refusals[] = {
        {"mode=adc", "mode=cx8,add", Msg::SecureWithAdd},        // its trailers must stay last
        {"mode=cx8", "mode=cx7,add", Msg::AddFormMismatch},      // binary records, character-form member
        {"mode=cx7", "mode=cx8,add", Msg::AddFormMismatch},
        {"mode=cx7,zoltcode=ascii", "mode=cx7,zoltcode=ebcdic,add", Msg::AddFormMismatch},
        {"mode=cx8", "mode=adc,cryptmode=zolt,pas=secret,add", Msg::AddFormMismatch},  // one password per archive
        {"mode=adc,secureinfo=no,cryptmode=zolt,pas=secret", "mode=adc,secureinfo=no,add", Msg::AddFormMismatch},
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(std::string(f.first) + " + " + f.added);
        fs::remove(archive);
        ASSERT_EQ(pack("zoltin=" + one + items + "," + f.first).rc, 0);
        const Bytes before = testutil::read_file(archive);
        testutil::EngineRun r = pack("zoltin=" + two + items + "," + f.added);
        EXPECT_EQ(r.rc, code(f.rc)) << r.log;
        EXPECT_EQ(testutil::read_file(archive), before);
    }
    // A file that is not an archive, or one cut short, is read through to
    // its end before anything is added: refused with the reader's code.
    testutil::write_text(archive, std::string(200, 'T') + "\n");
    EXPECT_EQ(pack("zoltin=" + two + items + ",mode=cx8,add").rc, code(Msg::FormatError));
    EXPECT_EQ(testutil::read_text(archive), std::string(200, 'T') + "\n");
    ASSERT_EQ(pack("zoltin=" + path("big.dat") + ",inrecformat=undefined,mode=cx8,recsize=256").rc, 0);
    Bytes cut = testutil::read_file(archive);
    cut.resize(cut.size() / 2);
    testutil::write_file(archive, cut);
    EXPECT_EQ(pack("zoltin=" + two + items + ",mode=cx8,add").rc, code(Msg::FormatError));
    EXPECT_EQ(testutil::read_file(archive), cut);
    // Encrypted members go behind encrypted ones of the same cipher.
    fs::remove(archive);
    ASSERT_EQ(pack("zoltin=" + one + items + ",mode=adc,secureinfo=no,cryptmode=zolt,pas=secret").rc, 0);
    ASSERT_EQ(pack("zoltin=" + two + items + ",mode=ndc,cryptmode=zolt,pas=secret,add").rc, 0);
    EXPECT_EQ(unpack(",pas=secret"), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(unpacked("two.txt"), bytes_of("second\n"));
}

TEST_F(CompressRequests, InputsAreDeletedOnlyOnceTheArchiveIsInPlace)
{
    const std::string one = write("one.txt", bytes_of("first\n"));
    const std::string two = write("two.txt", bytes_of("second\n"));
    // The second input is missing: nothing is deleted, no archive written.
    testutil::EngineRun r = pack("zoltin=(" + one + "," + path("gone.txt") + "),indelete");
    EXPECT_EQ(r.rc, input_code(zc::system_error(ENOENT))) << r.log;
    EXPECT_TRUE(fs::exists(one));
    EXPECT_FALSE(fs::exists(archive));
    r = pack("zoltin=(" + one + "," + two + "," + one + "),indelete,inrecdelim=0a,nopath");  // one named twice
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
    EXPECT_EQ(list_archive(archive).names, (std::vector<std::string>{"one.txt", "two.txt", "one.txt"}));
    EXPECT_EQ(unpack(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_F(CompressRequests, CommentAndRecordsTranslated)
{
    const std::string in = write("in.txt", bytes_of("ABC abc\n"));
    // Without translation the comment is stored as given.
    ASSERT_EQ(pack("zoltin=" + in + ",inrecdelim=0a,nopath,comment=(Monthly run, part 1)").rc, 0);
    EXPECT_EQ(list_archive(archive).userData, bytes_of("Monthly run, part 1"));
    // translate=a/e: records and comment in EBCDIC, the delimiter kept.
    testutil::EngineRun r = pack("zoltin=" + in + ",inrecdelim=0a,nopath,translate=a/e,label=(ABC)");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(list_archive(archive).userData, (Bytes{0xC1, 0xC2, 0xC3}));
    EXPECT_EQ(unpack(), std::vector<std::string>{"in.txt"});
    Bytes ebcdic = bytes_of("ABC abc");
    for (auto& b : ebcdic)
        b = builtin_ascii_to_ebcdic()[b];
    ebcdic.push_back(0x0A);
    EXPECT_EQ(unpacked("in.txt"), ebcdic);
    unpack(",translate=e/a");
    EXPECT_EQ(unpacked("in.txt"), bytes_of("ABC abc\n"));
}

TEST_F(CompressRequests, ReportLinesFollowTheShowLevel)
{
    const std::string in = write("in.txt", bytes_of("report line\nand another\n"));
    struct Case {
        const char* show;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"all", {"Parameter:compress", "zoltfile=", "mode=ADC", "Member: in.txt", "inrecformat=text", "Records read:          2",
                 "Bytes read:            22", "Archive records written: 1", "Archive bytes written:", "Compression ratio:"},
         {}},
        {"attributes", {"mode=ADC", "Member: in.txt"}, {"Records read:", "Archive bytes written:"}},
        {"statistic", {"Records read:", "Archive bytes written:", "Compression ratio:"}, {"Member: in.txt"}},
        {"error", {}, {"Member:", "Records read:", "Parameter:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        testutil::EngineRun r = testutil::run_engine("compress,zoltf=" + archive + ",zoltin=" + in +
                                                     ",inrecdelim=0a,nopath,show=" + c.show);
        ASSERT_EQ(r.rc, 0) << r.log;
        for (const char* text : c.present)
            EXPECT_NE(r.log.find(text), std::string::npos) << text << "\n" << r.log;
        for (const char* text : c.absent)
            EXPECT_EQ(r.log.find(text), std::string::npos) << text << "\n" << r.log;
    }
    EXPECT_EQ(testutil::run_engine("compress,zoltf=" + archive + ",zoltin=" + in + ",inrecdelim=0a,show=none").log, "");
    // The member's header as unpacking reports it: its name, this system as
    // its origin, its record form.
    fs::create_directory(out);
    testutil::EngineRun r = testutil::run_engine("deco,zoltf=" + archive + ",zolto=[*],opath=" + out + ",show=all");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_NE(r.log.find("Member: " + in.substr(1)), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("inrecformat=text"), std::string::npos) << r.log;
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_NE(r.log.find("Written on: INTEL Pentium UNIX"), std::string::npos) << r.log;
#endif
}

TEST_F(CompressRequests, KeyExitGivesTheKeyOfANewArchive)
{
    const std::string in = write("in.txt", bytes_of("secret records\n"));
    testutil::write_text(path("key"), "exit-key\n");
    const std::string exit = std::string(",kmlib=") + ZOLT_TEST_BIN_DIR + "/zoltkme.so,kmparm=(keyfile=" + path("key") + ")";
    testutil::EngineRun r = pack("zoltin=" + in + ",inrecdelim=0a,nopath,cryptmode=aes" + exit);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(unpack(exit), std::vector<std::string>{"in.txt"});
    EXPECT_EQ(unpacked("in.txt"), bytes_of("secret records\n"));
    EXPECT_EQ(unpack(",pas=exit-key"), std::vector<std::string>{"in.txt"});
    // An exit that fails leaves no archive.
    fs::remove(archive);
    r = pack("zoltin=" + in + ",cryptmode=aes,kmlib=" + ZOLT_TEST_BIN_DIR + "/zoltkme.so,kmparm=(fail=7)");
    EXPECT_EQ(r.rc, code(Msg::KeyExitFailed)) << r.log;
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(CompressRequests, ThreadsGiveTheSameArchiveAndTheSameFailures)
{
    // Many blocks in flight: the archive file is the same for every number
    // of threads; an input that breaks off, a block refused by its encoder,
    // and both, end the run with the same code and log lines and leave no
    // archive and no temporary file.
    Bytes text;
    // Blocks of at most 4000 bytes: the last one handed to the encoders
    // before the line that breaks off is still being filled.
    constexpr std::size_t kBlockBytes = 4000;
    long lastHandedOut = 0;
    std::size_t blockFill = 0;
    for (std::size_t i = 0; i < 6000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 10007) + " of the text, part " + std::to_string(i / 50);
        if (blockFill > 0 && blockFill + line.size() > kBlockBytes)
            ++lastHandedOut, blockFill = 0;
        blockFill += line.size();
        text.insert(text.end(), line.begin(), line.end());
        text.push_back('\n');
    }
    Bytes broken = text;
    broken.insert(broken.end(), 40000, 'l');  // a line no member record can hold
    broken.push_back('\n');
    const std::string good = write("good.txt", text);
    const std::string bad = write("bad.txt", broken);
    // (Without trailers: their time stamps are the time of the run.)
    for (const char* items : {"mode=adc,cryptmode=zolt,pas=secret,secureinfo=no", "mode=dc8", "mode=cx8,blocksize=2000"}) {
        SCOPED_TRACE(items);
        Bytes one;
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            fs::remove(archive);
            const std::string request = std::string(items) + ",inrecformat=text,inrecdelim=0a,threads=" + std::to_string(threads);
            testutil::EngineRun r = pack("zoltin=" + good + "," + request);
            ASSERT_EQ(r.rc, 0) << r.log;
            const Bytes image = testutil::read_file(archive);
            if (threads == 1)
                one = image;
            EXPECT_TRUE(image == one);
        }
    }
    struct Failure {
        const char* name;
        std::string input;
        long refusedBlock;
        std::int32_t rc;
    };
    const Failure failures[] = {
        {"input breaks off", bad, 0, input_code(code(Msg::InputRecordTooLong))},
        {"block refused", good, 5, code(Msg::BadData)},
        {"block refused before the input breaks off", bad, 5, code(Msg::BadData)},
        {"last block refused before the input breaks off", bad, lastHandedOut, code(Msg::BadData)},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::string log;
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            fs::remove(archive);
            archive::pack_refuse_block_at(f.refusedBlock, code(Msg::BadData));
            testutil::EngineRun r =
                pack("zoltin=" + f.input + ",mode=adc,blocksize=" + std::to_string(kBlockBytes) +
                     ",inrecformat=text,inrecdelim=0a,threads=" + std::to_string(threads));
            archive::pack_refuse_block_at(0, 0);
            EXPECT_EQ(r.rc, f.rc) << r.log;
            if (threads == 1)
                log = without_stamps(r.log);
            EXPECT_EQ(without_stamps(r.log), log);
            EXPECT_FALSE(fs::exists(archive));
            std::vector<std::string> left = files_in(dir.path().string());
            EXPECT_EQ(left, (std::vector<std::string>{"bad.txt", "good.txt"}));
        }
    }
}

}  // namespace
