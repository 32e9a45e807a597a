/*
 * Lets a test drive the engine within its own process. pack builds an archive image in memory and
 * writes it to disk; run hands a request to engine_run and returns the code with the captured log.
 * The engine is started by the first run and then stays up. as_text and translated build the
 * output to compare with.
 */
#include "e2e_util.h"

#include <gtest/gtest.h>

#include "driver/engine.h"
#include "messages/catalogue.h"

namespace e2e {

namespace {
void start_engine_once()
{
    static bool started = false;
    if (started)
        return;
    // Set before the steps that can fail, so a failed start is reported once and later runs do not
    // repeat it.
    started = true;
    catalogue_set_language(0x09);
    std::string program = std::string(ZOLT_TEST_BIN_DIR) + "/zolt";
    ASSERT_EQ(engine_set_program_file(program.c_str()), 0);
    ASSERT_EQ(engine_startup(nullptr), 0);
}
}  // namespace

RunResult run(const std::string& request)
{
    start_engine_once();
    testutil::LogCapture log;
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(request.size());
    engine_run(&handle, &rc, request.c_str(), &length);
    EXPECT_EQ(handle, nullptr);
    return {rc, log.text()};
}

void pack(const std::string& path, const archive::PackOptions& options, const std::vector<archive::PackMember>& members)
{
    std::vector<std::uint8_t> image;
    ASSERT_EQ(archive::pack_archive(options, members, image), 0);
    testutil::write_file(path, image);
}

std::string as_text(const std::vector<sample::Record>& records, const std::string& delimiter)
{
    std::string out;
    for (const auto& r : records)
        out.append(r.begin(), r.end()).append(delimiter);
    return out;
}

std::vector<sample::Record> translated(std::vector<sample::Record> records, const std::uint8_t* table)
{
    for (auto& r : records)
        for (auto& b : r)
            b = table[b];
    return records;
}

}  // namespace e2e
