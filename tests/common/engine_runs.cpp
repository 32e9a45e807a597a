/*
 * Passes one request to engine_run and returns its code and log; the first call also starts the
 * engine.
 */
#include "engine_runs.h"

#include <gtest/gtest.h>

#include "compress/compress.h"
#include "driver/engine.h"
#include "messages/catalogue.h"
#include "test_util.h"

namespace testutil {

namespace {
void start_engine_once()
{
    static bool started = false;
    if (started)
        return;
    // Set first: a failed ASSERT leaves this function, and the start is not tried again.
    started = true;
    catalogue_set_language(0x09);
    const std::string program = std::string(ZOLT_TEST_BIN_DIR) + "/zolt";
    ASSERT_EQ(engine_set_program_file(program.c_str()), 0);
    ASSERT_EQ(engine_startup(nullptr), 0);
    engine_enable_compress();
}
}  // namespace

EngineRun run_engine(const std::string& request)
{
    start_engine_once();
    // Begun after the start, whose messages so stay out of the captured log.
    LogCapture log;
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(request.size());
    engine_run(&handle, &rc, request.c_str(), &length);
    EXPECT_EQ(handle, nullptr);
    return {rc, log.text()};
}

}  // namespace testutil
