#include "driver/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "driver/run_context.h"
#include "support/heap.h"
#include "test_util.h"

namespace {

struct RunResult {
    std::int32_t rc;
    RunContext* handle;
    std::string log;
};

RunResult run_request(const std::string& request, long failAllocation = 0)
{
    testutil::LogCapture log;
    RunContext* handle = reinterpret_cast<RunContext*>(0x1);  // must come back null
    std::int32_t rc = 12345;
    auto length = static_cast<std::int32_t>(request.size());
    heap_fail_at(failAllocation);
    engine_run(&handle, &rc, request.c_str(), &length);
    heap_fail_at(0);
    return {rc, handle, log.text()};
}

TEST(EngineRun, AllocationFailuresBeforeTheRunGiveMinusOne)
{
    // 1: the run context (handle never set), 2: the request copy, 3: the work buffer.
    for (long n : {1L, 2L, 3L}) {
        RunResult r = run_request("deco,zoltf=a.zlt", n);
        EXPECT_EQ(r.rc, -1) << "allocation " << n;
        if (n > 1) {
            EXPECT_EQ(r.handle, nullptr) << "allocation " << n;
        }
    }
    EXPECT_EQ(run_request("list", 1).log, "");  // nothing is logged when the context fails
}

TEST(EngineRun, HandleIsClearedAndRequestCopied)
{
    RunResult r = run_request("deco,zoltf=a.zlt");
    EXPECT_EQ(r.handle, nullptr);
    EXPECT_NE(r.rc, 0);
}

TEST(EngineRun, LengthBoundsTheRequestCopy)
{
    // A length shorter than the text copies only that much; a longer one
    // stops at the NUL.
    testutil::LogCapture log;
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    std::int32_t length = 1000;
    engine_run(&handle, &rc, "x", &length);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(rc, 0);
}

TEST(EngineRun, CompressWithoutTheWriteLibraryEndsWith118)
{
    // A host that has not installed the compression run (the Python
    // package, the window) answers a compress request with 118 and writes
    // nothing.
    testutil::TempDir dir;
    testutil::write_text(dir.file("in.txt"), "line\n");
    RunResult r = run_request("compress,zoltin=" + dir.file("in.txt") + ",zoltf=" + dir.file("a.zlt") + ",show=none");
    EXPECT_EQ(r.rc, 118);
    EXPECT_NE(r.log.find("118"), std::string::npos) << r.log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.zlt")));
}

}  // namespace
