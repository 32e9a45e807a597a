// Seed archives of the read-interface fuzz target, made by the engine's
// packer. With ZOLT_WRITE_SEEDS set the test writes them into
// fuzz/corpus/read_interface; it always checks that every seed there reads
// to its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "read_util.h"

namespace {

using namespace archive;
namespace fs = std::filesystem;

const fs::path kSeedDir = fs::path(ZOLT_TEST_SOURCE_DIR) / "fuzz/corpus/read_interface";
const std::string kPassword = "Geheim-42";  // the fuzz target's password

// The name is also the file name in the corpus directory, so renaming a row means writing its file
// anew.
struct Seed {
    const char* name;
    int method;
    int charset;
    StorageForm storage;
    int encryption;
    bool security;
};

// Each method number appears once, with 4 for the stored blocks. A new row needs its file written
// with ZOLT_WRITE_SEEDS set and the count at the end of the test raised.
const Seed kSeeds[] = {
    {"cx8_prefixed_ascii.zlt", kMethodCX8, kCharsetAscii, StorageForm::LengthPrefixed, kEncryptNone, true},
    {"cx7_char_ebcdic.zlt", kMethodCX7, kCharsetEbcdic, StorageForm::CharacterLines, kEncryptNone, false},
    {"vr8_fixed_ebcdic.zlt", kMethodVR8, kCharsetEbcdic, StorageForm::FixedRecords, kEncryptNone, false},
    {"adc_prefixed_own_cipher.zlt", kMethodADC, kCharsetAscii, StorageForm::LengthPrefixed, kEncryptOwn, true},
    {"adc_fixed_aes.zlt", kMethodADC, kCharsetEbcdic, StorageForm::FixedRecords, kEncryptAes, true},
    {"ndc_prefixed_plain.zlt", 4, kCharsetAscii, StorageForm::LengthPrefixed, kEncryptNone, false},
    {"dc8_prefixed_ascii.zlt", kMethodDC8, kCharsetAscii, StorageForm::LengthPrefixed, kEncryptNone, true},
    {"dc9_fixed_ebcdic.zlt", kMethodDC8Variant, kCharsetEbcdic, StorageForm::FixedRecords, kEncryptNone, false},
};

// Builds a small archive of two members from fixed random seeds, so that the same row always feeds
// the same input to the packer.
readif::Bytes make_seed(const Seed& s)
{
    std::vector<PackMember> members(2);
    members[0].name = "SEED.ONE";
    // Method 4 gets 6 records of 40 random bytes, 240 in all, so that there is nothing to
    // compress.
    members[0].records = s.method == 4 ? readif::random_records(6, 40, 3)
                                       : readif::make_records(40, s.charset == kCharsetEbcdic, 17);
    members[0].userData = readif::bytes_of("seed");
    members[0].attributes = {0x03, 0x0D, 0x0A};
    members[1].name = "SEED.TWO";
    members[1].records = readif::make_records(8, s.charset == kCharsetEbcdic, 18);
    PackOptions o;
    o.method = s.method;
    o.charset = s.charset;
    o.storage = s.storage;
    o.encryption = s.encryption;
    o.password = s.encryption != kEncryptNone ? kPassword : "";
    o.security = s.security;
    // The longest record make_records can produce is 119 bytes of binary, which is below both
    // lengths.
    o.recordLength = s.storage == StorageForm::CharacterLines ? 200 : 256;
    o.blockBytes = 700;
    readif::Bytes image;
    EXPECT_EQ(pack_archive(o, members, image), 0);
    return image;
}

TEST(FuzzSeeds, SeedsAreMadeByThePackerAndReadToTheirEnd)
{
    // Any value of the variable turns writing on. It comes before the checks, so freshly written
    // seeds are read back in the same run.
    if (std::getenv("ZOLT_WRITE_SEEDS") != nullptr) {
        fs::create_directories(kSeedDir);
        for (const Seed& s : kSeeds)
            testutil::write_file((kSeedDir / s.name).string(), make_seed(s));
    }
    int seen = 0;
    for (const Seed& s : kSeeds) {
        SCOPED_TRACE(s.name);
        fs::path path = kSeedDir / s.name;
        ASSERT_TRUE(fs::exists(path));
        // What is read is the file on disk, and it is not compared with a new make_seed image. A
        // seed from an earlier packer passes as long as it reads to its end with two members and
        // the expected second name.
        auto r = readif::read_file(path.string(), s.encryption != kEncryptNone ? kPassword : "");
        EXPECT_EQ(r.rc, 2);
        ASSERT_EQ(r.members.size(), 2u);
        EXPECT_EQ(r.members[1].name, "SEED.TWO");
        ++seen;
    }
    EXPECT_EQ(seen, 8);
}

}  // namespace
