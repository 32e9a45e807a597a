// Compress requests packed and unpacked again, byte for byte: every method
// with both character sets and every cipher it takes, each with every input
// record form the reader knows. The unpacking writes each member in its own
// form (no output format given), which the member's header and file
// information describe.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/read/read_interface.h"
#include "compress_util.h"

namespace {

using namespace compress_test;

// Every entry runs with both character sets. takesCipher adds the zolt and aes runs to the one
// without a cipher, so adc and ndc give 2 * 3 = 6 cases per input form and the other four methods
// give 2 each: 12 + 8 = 20.
struct Method {
    const char* mode;
    bool takesCipher;  // ADC and NDC
};
constexpr Method kMethods[] = {{"adc", true}, {"ndc", true}, {"cx8", false}, {"cx7", false}, {"vr8", false}, {"dc8", false}};
constexpr const char* kCharsets[] = {"ascii", "ebcdic"};
constexpr const char* kCiphers[] = {"", "zolt", "aes"};
constexpr const char* kPassword = "Pack-Test,1";

// Returns request items with their leading comma, or nothing for the empty cipher, so the result
// can be appended to either request as it is. The quotes are needed because kPassword holds a
// comma, the character that separates request items.
std::string password_items(const std::string& cipher)
{
    return cipher.empty() ? std::string() : ",cryptmode=" + cipher + ",pas=\"" + kPassword + "\"";
}

class CompressRoundTrip : public ::testing::Test {
protected:
    // Must stay ahead of the three paths: members are initialised in declaration order, and their
    // initialisers call dir.file.
    testutil::TempDir dir;
    std::string input = dir.file("in.dat");
    std::string archive = dir.file("a.zlt");
    std::string out = dir.file("out");

    // Expects the caller to have written form.content to input. A failed ASSERT leaves only this
    // function, so the caller's loops go on with the next combination and still count it.
    void round_trip(const InputForm& form, const Method& m, const char* charset, const std::string& cipher)
    {
        SCOPED_TRACE(std::string(form.name) + ", " + m.mode + ", " + charset + (cipher.empty() ? "" : ", " + cipher));
        // All combinations unpack into the same path. Without a fresh directory, an in.dat left by
        // the previous one could hide a deco run that wrote nothing.
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        const std::string secret = password_items(cipher);
        testutil::EngineRun packed = testutil::run_engine("compress,zoltin=" + input + ",zoltf=" + archive + ",nopath,mode=" +
                                                          m.mode + ",zoltcode=" + charset + ",show=none," + form.items + secret);
        ASSERT_EQ(packed.rc, 0) << packed.log;
        testutil::EngineRun unpacked =
            testutil::run_engine("deco,zoltf=" + archive + ",zolto=[*],opath=" + out + ",show=none" + secret);
        ASSERT_EQ(unpacked.rc, 0) << unpacked.log;
        ASSERT_EQ(files_in(out), std::vector<std::string>{"in.dat"});
        EXPECT_EQ(testutil::read_file(out + "/in.dat"), form.content);
    }
};

TEST_F(CompressRoundTrip, EveryMethodCharacterSetCipherAndInputForm)
{
    int cases = 0;
    for (const InputForm& form : input_forms()) {
        testutil::write_file(input, form.content);
        for (const Method& m : kMethods)
            for (const char* charset : kCharsets)
                for (const char* cipher : kCiphers)
                    if (*cipher == 0 || m.takesCipher) {
                        round_trip(form, m, charset, cipher);
                        ++cases;
                    }
    }
    // Notices combinations that drop out of the loops: 18 input forms times 20 combinations make
    // 360. Adding a form, method, character set or cipher changes this number.
    EXPECT_EQ(cases, 18 * 20);
}

Bytes fixed_content()
{
    Bytes out;
    for (Bytes r : sample_records(300, 21)) {
        // Shorter records are filled with blanks and longer ones cut. No delimiter is added, so
        // the file divides evenly at inrecsize=100.
        r.resize(100, ' ');
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// What the read interface verified of a member read to its end.
std::int32_t checks_of(const std::string& path, const std::string& password)
{
    ArchiveHandle* h = nullptr;
    EXPECT_EQ(archive_begin(&h, 0, path.c_str(), 0), 0);
    ArchiveFileAttributes attrs{0, 256, 0, 0, 0, 0, 0};
    char name[300] = {};
    std::int32_t nameLength = 255;
    EXPECT_EQ(archive_open_file(h, &attrs, name, &nameLength), 0);
    ArchiveOpenInfo info{};
    EXPECT_EQ(archive_open(h, &info), 0);
    // The password goes in after archive_open and before the header is read. An empty one skips
    // the call, which is how members without encryption are read.
    if (!password.empty()) {
        EXPECT_EQ(archive_set_password(h, static_cast<std::int32_t>(password.size()),
                                       reinterpret_cast<const unsigned char*>(password.data())),
                  0);
    }
    MemberHeaderInfo header{};
    // Set again because archive_open_file was given a pointer to the same variable and may have
    // changed it.
    nameLength = 255;
    EXPECT_EQ(archive_get_header(h, &nameLength, name, &header), 0);
    std::int32_t rc = 0;
    // Reads until a call returns something other than 0. The bound stops a reader that never
    // reports an end; rc is then still 0 and the comparison with 2 fails.
    for (int calls = 0; calls < 100000 && rc == 0; ++calls) {
        std::int32_t length = 0;
        unsigned char* record = nullptr;
        rc = archive_get_record(h, &length, &record);
    }
    EXPECT_EQ(rc, 2);
    std::int32_t checks = 0;
    // Asked for after the last record, so that checks made at the end of the member count too, and
    // before archive_close, which takes the handle.
    EXPECT_EQ(archive_get_value(h, value_request::kMemberChecks, &checks), 0);
    ArchiveCloseCounts counts{};
    EXPECT_EQ(archive_close(&h, &counts), 0);
    return checks;
}

TEST_F(CompressRoundTrip, ArchivesCarryEveryCheckTheirFormHas)
{
    // Check words on every binary record, check characters in the
    // character form, block CRCs and trailers on ADC and NDC, AES tags.
    using namespace member_check;
    struct Case {
        const char* items;
        std::int32_t checks;
    };
    const Case cases[] = {
        {"mode=adc", kRecordWords | kBlockCrc | kTrailer},
        {"mode=ndc", kRecordWords | kBlockCrc | kTrailer},
        {"mode=adc,secureinfo=no", kRecordWords | kBlockCrc},
        {"mode=aes", kRecordWords | kBlockCrc | kTrailer | kAesTags},
        {"mode=adc,cryptmode=zolt", kRecordWords | kBlockCrc | kTrailer},
        {"mode=cx8", kRecordWords},
        {"mode=vr8,recformat=fix,recsize=512", kRecordWords},
        {"mode=dc8", kRecordWords},
        {"mode=cx7", kCharacters},
    };
    testutil::write_file(input, fixed_content());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        // The password follows from the item text, so a new row containing aes or zolt for another
        // reason, such as zoltcode=ascii, would be given one as well.
        const bool encrypted = std::string(c.items).find("aes") != std::string::npos ||
                               std::string(c.items).find("zolt") != std::string::npos;
        testutil::EngineRun r = testutil::run_engine("compress,zoltin=" + input + ",zoltf=" + archive +
                                                     ",inrecformat=fix,inrecsize=100,show=none," + c.items +
                                                     (encrypted ? std::string(",pas=") + "secret" : ""));
        ASSERT_EQ(r.rc, 0) << r.log;
        // The whole mask is compared: a check that was not expected fails the case just as a
        // missing one does.
        EXPECT_EQ(checks_of(archive, encrypted ? "secret" : ""), c.checks);
    }
}

}  // namespace
