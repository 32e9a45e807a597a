// Unpacking through engine_run: every method, both character sets, the
// storage forms and the encryption kinds, byte-exact outputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_util.h"
#include "support/ebcdic.h"

namespace {

using namespace archive;

struct Combo {
    int method;
    int charset;
    StorageForm storage;
    int encryption;
};

std::string describe(const Combo& c)
{
    return "method " + std::to_string(c.method) + " charset " + std::to_string(c.charset) + " storage " +
           std::to_string(static_cast<int>(c.storage)) + " encryption " + std::to_string(c.encryption);
}

// Gives 30 combinations: CX7 with one storage form and two character sets makes 2, ADC with its
// three encryption kinds 12, and the other four methods 4 each.
std::vector<Combo> all_combinations()
{
    std::vector<Combo> out;
    for (int method : {kMethodCX8, kMethodCX7, kMethodVR8, kMethodADC, kMethodDC8, kMethodDC8Variant})
        for (int charset : {kCharsetAscii, kCharsetEbcdic})
            for (StorageForm storage : {StorageForm::LengthPrefixed, StorageForm::FixedRecords}) {
                if (method == kMethodCX7 && storage == StorageForm::FixedRecords)
                    continue;  // CX7 lives in the character form only
                for (int encryption : {kEncryptNone, kEncryptOwn, kEncryptAes})
                    if (encryption == kEncryptNone || method == kMethodADC)
                        out.push_back({method, charset, storage, encryption});
            }
    return out;
}

TEST(Unpack, EveryMethodCharsetFormAndEncryption)
{
    testutil::TempDir dir;
    for (const Combo& c : all_combinations()) {
        bool ebcdic = c.charset == kCharsetEbcdic;
        PackMember m;
        m.name = "DATA";
        m.records = sample::customer_records(700, 90, ebcdic);
        m.recordFormat = 3;
        PackOptions o;
        o.method = c.method;
        o.charset = c.charset;
        o.storage = c.storage;
        o.encryption = c.encryption;
        o.password = c.encryption ? "Geheim-42" : "";
        std::string archivePath = dir.file("a.zlt"), out = dir.file("out.txt");
        e2e::pack(archivePath, o, {m});
        std::string request = "deco,zoltf=" + archivePath + ",zolto=" + out + ",orecf=text,show=error";
        if (c.encryption)
            request += ",pas=Geheim-42";
        if (ebcdic)
            request += ",translate=e/a";
        e2e::RunResult r = e2e::run(request);
        // The archive and output paths are the same for every combination. ASSERT ends the test at
        // the first bad code, before a file left by an earlier combination could be compared.
        ASSERT_EQ(r.rc, 0) << describe(c) << "\n" << r.log;
        // translated takes the records by value, so m keeps its EBCDIC bytes. The builtin table
        // has to agree with what translate=e/a does in the run.
        auto expected = ebcdic ? e2e::translated(m.records, builtin_ebcdic_to_ascii()) : m.records;
        EXPECT_EQ(testutil::read_text(out), e2e::as_text(expected)) << describe(c);
    }
}

TEST(Unpack, OutputRecordFormats)
{
    testutil::TempDir dir;
    PackMember m;
    m.name = "REC";
    // Lengths 3, 0 and 5 give a record to pad, an empty one and one to cut when the fixed size is
    // 4.
    m.records = {{'a', 'b', 'c'}, {}, {'x', 'y', 'z', '1', '2'}};
    PackOptions o;
    std::string archivePath = dir.file("f.zlt");
    e2e::pack(archivePath, o, {m});
    // With var_2b the two length bytes count themselves, so 3 bytes give 5 and the empty record
    // gives 2. In the fixed form abc gets one dot, the empty record becomes four dots and xyz12
    // loses its 2. The undefined form just joins the bytes, so the empty record leaves no trace;
    // as text it is a lone line end.
    struct Case {
        const char* options;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"orecf=var_2b", {0, 5, 'a', 'b', 'c', 0, 2, 0, 7, 'x', 'y', 'z', '1', '2'}},
        {"orecf=fix,orecsize=4,padchar=2e", {'a', 'b', 'c', '.', '.', '.', '.', '.', 'x', 'y', 'z', '1'}},
        {"orecf=undefined", {'a', 'b', 'c', 'x', 'y', 'z', '1', '2'}},
        {"orecf=text,orecdelim=0a", {'a', 'b', 'c', '\n', '\n', 'x', 'y', 'z', '1', '2', '\n'}},
    };
    for (const auto& c : cases) {
        std::string out = dir.file("out.bin");
        // The cases share one output name, so the old file goes first; otherwise a run that wrote
        // nothing would be compared with the previous output.
        std::filesystem::remove(out);
        e2e::RunResult r = e2e::run("deco,zoltf=" + archivePath + ",zolto=" + out + "," + c.options + ",show=none,cut");
        EXPECT_EQ(r.rc, 0) << c.options << "\n" << r.log;
        EXPECT_EQ(testutil::read_file(out), c.expected) << c.options;
    }
}

TEST(Unpack, WrongOrMissingPasswordIs29)
{
    testutil::TempDir dir;
    PackMember m;
    m.name = "SECRET";
    m.records = sample::customer_records(50, 80, false);
    for (int encryption : {kEncryptOwn, kEncryptAes}) {
        PackOptions o;
        o.encryption = encryption;
        o.password = "right";
        // The file names must contain neither password: a log that names the archive would then
        // match the searches below.
        std::string archivePath = dir.file("s.zlt");
        e2e::pack(archivePath, o, {m});
        std::string base = "deco,zoltf=" + archivePath + ",zolto=" + dir.file("o.txt");
        e2e::RunResult wrong = e2e::run(base + ",pas=wrong");
        EXPECT_EQ(wrong.rc, 29) << encryption;
        EXPECT_EQ(wrong.log.find("right"), std::string::npos);
        EXPECT_EQ(wrong.log.find("wrong"), std::string::npos);  // the password never reaches the log
        EXPECT_EQ(e2e::run(base).rc, 29) << encryption;
        // The right password on the same archive shows that both 29s came from the key and not
        // from a damaged archive.
        EXPECT_EQ(e2e::run(base + ",pas=right").rc, 0) << encryption;
    }
}

}  // namespace

namespace {

// Full blocks of binary records of many lengths: the blocks the packer cuts
// must fit the reader's work area for every record method.
TEST(Unpack, BinaryRecordsInFullBlocks)
{
    testutil::TempDir dir;
    PackMember m;
    m.name = "BIN";
    m.records = sample::binary_mix(2000);
    std::vector<std::uint8_t> expected;
    // Builds the var_2b form by hand: the length counts its own two bytes and goes high byte
    // first, so a record of 300 bytes starts with 302, that is 0x01 0x2E. A record may have at
    // most 65533 bytes before this length overflows.
    for (const auto& r : m.records) {
        std::size_t n = r.size() + 2;
        expected.push_back(static_cast<std::uint8_t>(n >> 8));
        expected.push_back(static_cast<std::uint8_t>(n));
        expected.insert(expected.end(), r.begin(), r.end());
    }
    for (int method : {kMethodCX8, kMethodVR8, kMethodDC8}) {
        PackOptions o;
        o.method = method;
        std::string archivePath = dir.file("bin.zlt"), out = dir.file("bin.out");
        e2e::pack(archivePath, o, {m});
        e2e::RunResult r = e2e::run("deco,zoltf=" + archivePath + ",zolto=" + out + ",orecf=var_2b,show=error");
        ASSERT_EQ(r.rc, 0) << "method " << method << "\n" << r.log;
        EXPECT_EQ(testutil::read_file(out), expected) << "method " << method;
    }
}

}  // namespace
