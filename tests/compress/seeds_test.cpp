// Seed archives of the fuzz targets written by compress requests. With
// ZOLT_WRITE_SEEDS set the test writes them into fuzz/corpus/read_interface
// and fuzz/corpus/archive_parse; it always checks that every one of them
// unpacks, two members, with the password its target tries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "compress_util.h"

namespace {

using namespace compress_test;
namespace fs = std::filesystem;

struct Seed {
    const char* target;
    const char* name;
    const char* items;
    const char* password;  // the one the fuzz target installs
};

const Seed kSeeds[] = {
    {"read_interface", "compress_adc_aes_text.zlt", "mode=aes,zoltcode=ascii", "Geheim-42"},
    {"read_interface", "compress_cx7_ebcdic.zlt", "mode=cx7,zoltcode=ebcdic,recsize=120", ""},
    {"read_interface", "compress_dc8_fixed.zlt", "mode=dc8,recformat=fix,recsize=300", ""},
    {"archive_parse", "compress_adc_own_cipher.zlt", "mode=adc,cryptmode=zolt,zoltcode=ebcdic", "fuzz"},
    {"archive_parse", "compress_vr8_checked.zlt", "mode=vr8,recsize=200", ""},
    {"archive_parse", "compress_ndc_aes.zlt", "mode=ndc,cryptmode=aes", "fuzz"},
};

class CompressSeeds : public ::testing::Test {
protected:
    testutil::TempDir dir;

    // Packs two text files, one member each.
    void make(const Seed& s, const std::string& path)
    {
        testutil::write_text(dir.file("lines.txt"), "seed line one\nseed line two   \n\nlast line\n");
        std::string records;
        for (int i = 0; i < 12; ++i)
            records += "RECORD " + std::to_string(i * 37) + std::string(static_cast<std::size_t>(i % 5), ' ') + "EUR\n";
        testutil::write_text(dir.file("records.dat"), records);
        const std::string secret = *s.password != 0 ? std::string(",pas=") + s.password : "";
        testutil::EngineRun r = testutil::run_engine("compress,zoltin=(" + dir.file("lines.txt") + "," + dir.file("records.dat") +
                                                     "),zoltf=" + path + ",nopath,inrecdelim=0a,show=none," + s.items + secret);
        ASSERT_EQ(r.rc, 0) << r.log;
    }
};

TEST_F(CompressSeeds, SeedsAreWrittenByCompressAndUnpack)
{
    const fs::path corpus = fs::path(ZOLT_TEST_SOURCE_DIR) / "fuzz/corpus";
    for (const Seed& s : kSeeds) {
        SCOPED_TRACE(s.name);
        const fs::path path = corpus / s.target / s.name;
        if (std::getenv("ZOLT_WRITE_SEEDS") != nullptr)
            make(s, path.string());
        ASSERT_TRUE(fs::exists(path));
        EXPECT_LT(fs::file_size(path), 4096u);  // seeds stay small
        const std::string out = dir.file(std::string("out-") + s.name);
        fs::create_directory(out);
        std::string secret = *s.password != 0 ? std::string(",pas=") + s.password : "";
        testutil::EngineRun r =
            testutil::run_engine("deco,zoltf=" + path.string() + ",zolto=[*],opath=" + out + ",show=none" + secret);
        EXPECT_EQ(r.rc, 0) << r.log;
        EXPECT_EQ(files_in(out), (std::vector<std::string>{"lines.txt", "records.dat"}));
    }
}

}  // namespace
