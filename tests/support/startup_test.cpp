#include "support/startup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "messages/catalogue.h"
#include "support/checksums.h"
#include "support/codes.h"
#include "test_util.h"

namespace {

// Makes a zeroed image with the magic and, when all 3068 bytes fit, a little-endian checksum of
// bytes 0 to 3063 in the last four. A size of 3069 still gets a correct checksum, so only its
// length is wrong. The size must be at least 4 for the magic.
std::vector<std::uint8_t> definitions(std::size_t size = 3068)
{
    std::vector<std::uint8_t> d(size, 0);
    std::memcpy(d.data(), "ZDEF", 4);
    if (size >= 3068) {
        std::uint32_t crc = crc32_std(d.data(), 3064);
        for (int i = 0; i < 4; ++i)
            d[3064 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return d;
}

TEST(Definitions, SizeMagicAndChecksum)
{
    testutil::TempDir dir;
    std::string path = dir.file("zoltdef.dat");
    auto badCrc = definitions();
    badCrc[100] ^= 1;
    auto badMagic = definitions();
    badMagic[0] = 'X';
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int expected;
    } cases[] = {
        {"valid", definitions(), 0},
        {"3067 bytes", definitions(3067), code(Msg::BadDefinitions)},
        {"3069 bytes", definitions(3069), code(Msg::BadDefinitions)},
        {"bad checksum", badCrc, code(Msg::BadDefinitions)},
        {"bad magic", badMagic, code(Msg::BadDefinitions)},
        {"empty", {}, code(Msg::DefinitionsEmpty)},
    };
    for (const auto& c : cases) {
        testutil::write_file(path, c.bytes);
        EXPECT_EQ(definitions_load(path.c_str()), c.expected) << c.what;
    }
    EXPECT_EQ(startup_error().code, code(Msg::DefinitionsEmpty));
    EXPECT_STREQ(startup_error().name, path.c_str());
    EXPECT_EQ(definitions_load(dir.file("missing.dat").c_str()), kStartupFileError);
}

TEST(Startup, FilesBesideTheProgram)
{
    testutil::TempDir dir;
    std::string program = dir.file("zolt");
    testutil::write_text(program, "");
    ASSERT_EQ(engine_set_program_file(program.c_str()), 0);
    std::string catalogue = std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat";
    testutil::write_file(dir.file("zoltmsg.dat"), testutil::read_file(catalogue));

    // Definitions missing: a file error with the file's short name.
    EXPECT_EQ(engine_startup(nullptr), kStartupFileError);
    EXPECT_STREQ(startup_error().name, "zoltdef.dat");
    EXPECT_EQ(std::string(program_directory()), dir.path().string() + "/");

    testutil::write_file(dir.file("zoltdef.dat"), definitions());
    EXPECT_EQ(engine_startup(nullptr), 0);
    EXPECT_EQ(std::string(definitions_path()), dir.file("zoltdef.dat"));
    ASSERT_NE(definitions_record(), nullptr);
    EXPECT_EQ(std::memcmp(definitions_record(), "ZDEF", 4), 0);
    EXPECT_TRUE(catalogue_loaded());

    testutil::write_file(dir.file("zoltmsg.dat"), {1, 2, 3});
    EXPECT_EQ(engine_startup(nullptr), code(Msg::CatalogueMalformed));
    EXPECT_STREQ(startup_error().name, dir.file("zoltmsg.dat").c_str());
}

TEST(Startup, ProgramDirectoryRules)
{
    testutil::TempDir dir;
    // A name without any separator: the current directory.
    EXPECT_EQ(engine_startup("zolt"), kStartupFileError);
    EXPECT_STREQ(program_directory(), "");
    EXPECT_STREQ(catalogue_path(), "zoltmsg.dat");

    // Files found in ../share/zolt/ when they are not beside the program.
    std::filesystem::create_directories(dir.path() / "bin");
    std::filesystem::create_directories(dir.path() / "share/zolt");
    testutil::write_file(dir.file("share/zolt/zoltmsg.dat"),
                         testutil::read_file(std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat"));
    testutil::write_file(dir.file("share/zolt/zoltdef.dat"), definitions());
    EXPECT_EQ(engine_startup(dir.file("bin/zolt").c_str()), 0);
    EXPECT_EQ(std::string(program_directory()), dir.file("bin/"));
}

TEST(Startup, ProgramFileMustBeUsable)
{
    testutil::TempDir dir;
    EXPECT_EQ(engine_set_program_file(dir.file("nothing").c_str()), kStartupFileError);
    EXPECT_EQ(startup_error().code, kStartupFileError);
    EXPECT_EQ(engine_set_program_file(dir.path().c_str()), kStartupFileError);  // a directory
    EXPECT_EQ(engine_set_program_file(nullptr), 0);              // the running program
}

// The line a host writes for a start-up failure: the message with the
// file's name, or for a file that could not be used the name and the
// system's reason.
TEST(Startup, FailuresAreLoggedWithTheirReason)
{
    catalogue_set_language(0x09);
    ASSERT_EQ(catalogue_load((std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat").c_str()), 0);
    testutil::TempDir dir;
    testutil::write_file(dir.file("zoltdef.dat"), {});
    ASSERT_EQ(definitions_load(dir.file("zoltdef.dat").c_str()), code(Msg::DefinitionsEmpty));
    {
        testutil::LogCapture log;
        log_startup_error(startup_error().code, startup_error().name);
        EXPECT_EQ(log.text(), "Definitions file " + dir.file("zoltdef.dat") + " is empty\n");
    }
    ASSERT_EQ(engine_set_program_file(dir.file("nothing").c_str()), kStartupFileError);
    {
        testutil::LogCapture log;
        log_startup_error(startup_error().code, startup_error().name);
        EXPECT_EQ(log.text(), dir.file("nothing") + ": No such file or directory\n");
    }
    catalogue_release();
    catalogue_set_language(0);
}

}  // namespace
