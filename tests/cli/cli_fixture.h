// Archives shared by the command-line tests, made once with the packer.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "cli_util.h"

namespace cli {

// The members every test archive holds (ASCII records unless noted).
struct Members {
    std::vector<sample::Record> alpha;  // DIR/ALPHA.TXT, text
    std::vector<sample::Record> beta;   // DIR/BETA.DAT, fix 80
    std::vector<sample::Record> gamma;  // GAMMA.TXT, text
};

class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static constexpr const char* kPassword = "s3cret,with=comma)";

    static std::unique_ptr<testutil::TempDir> store;  // the archives
    static Members members;
    static std::string plain;    // ADC with trailers, no encryption
    static std::string cx8;      // CX8 without trailers: no check data
    static std::string aes;      // ADC, AES, password kPassword
    static std::string ebcdic;   // ADC, EBCDIC records
    static std::string damaged;  // plain with a changed byte inside a block
    static std::string checked;  // CX8 with check words on the archive records
    static std::string cx7;      // CX7: the character form with check characters

    testutil::TempDir work;  // the current directory of each test
    std::string path(const std::string& name) const { return work.file(name); }
};

std::vector<archive::PackMember> test_members(const Members& m, bool ebcdic);

}  // namespace cli
