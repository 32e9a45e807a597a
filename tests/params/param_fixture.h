// Fixture of the parameter tests: a run context whose settings a request
// fills, the shipped definitions record, a log captured in a temporary file
// and a scratch directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/run_context.h"
#include "files/code_tables.h"
#include "messages/catalogue.h"
#include "messages/log.h"
#include "params/definitions_record.h"
#include "params/parser.h"
#include "driver/run_steps.h"
#include "support/codes.h"
#include "support/heap.h"

// Reads the definitions file built next to the programs.
inline bool load_shipped_definitions(DefinitionsRecord& out)
{
    // Read in binary so that no byte of the record is converted. If the file cannot be opened,
    // bytes stays empty and goes through the same check.
    std::ifstream in(std::string(ZOLT_TEST_BIN_DIR) + "/zoltdef.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The copy below takes sizeof out bytes without looking at the length, so it depends on this
    // check having accepted the size.
    if (!definitions_valid(bytes.data(), bytes.size())) return false;
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

class ParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        catalogue_set_language(0x09);
        ASSERT_EQ(catalogue_load((std::string(ZOLT_TEST_BIN_DIR) + "/zoltmsg.dat").c_str()), 0);
        ASSERT_TRUE(load_shipped_definitions(defs_));
        definitions_set_loaded(&defs_);
        logFile_ = std::tmpfile();
        log_set_stream(logFile_);
        dir_ = std::filesystem::temp_directory_path() /
               ("zolt_params_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ctx_ = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
    }
    void TearDown() override
    {
        release();
        heap_free(ctx_);
        log_set_stream(nullptr);
        std::fclose(logFile_);
        definitions_set_loaded(nullptr);
        release_code_table();
        std::filesystem::remove_all(dir_);
    }
    // What engine_run releases after a run.
    void release()
    {
        release_settings(ctx_->settings);
        heap_free_clear(ctx_->request.parmText);
    }
    // Parses a request into the settings of a fresh run context.
    int parse(const std::string& request)
    {
        release();
        std::memset(static_cast<void*>(ctx_), 0, sizeof(RunContext));
        ctx_->request.parmText = heap_strdup(request.c_str());
        ctx_->request.parmLength = static_cast<std::int32_t>(request.size());
        return parse_parameters(ctx_->request.parmText, ctx_->request.parmLength, ctx_->settings);
    }
    std::string log() const
    {
        std::fflush(logFile_);
        std::rewind(logFile_);
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, logFile_)) > 0) text.append(buf, n);
        std::fseek(logFile_, 0, SEEK_END);
        return text;
    }
    std::string file(const std::string& name, const std::string& content) const
    {
        const auto path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string text_of(const LName& name) const { return std::string(name.view()); }
    std::string password() const
    {
        const RunSettings& s = ctx_->settings;
        return std::string(reinterpret_cast<const char*>(s.password), static_cast<std::size_t>(s.passwordLen));
    }

    DefinitionsRecord defs_{};
    RunContext* ctx_ = nullptr;
    std::FILE* logFile_ = nullptr;
    std::filesystem::path dir_;
};
