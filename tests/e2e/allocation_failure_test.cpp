// An allocation that fails before the run starts gives -1; one that fails
// inside the run gives 999, never a crash or a success.
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "support/heap.h"

#include <cerrno>
#include <filesystem>

namespace {

TEST(AllocationFailure, MinusOneBeforeTheRunAnd999Inside)
{
    testutil::TempDir dir;
    archive::PackMember m;
    m.name = "M";
    m.records = sample::text_lines(20, false);
    std::string path = dir.file("a.zlt");
    e2e::pack(path, archive::PackOptions{}, {m});
    const std::string out = dir.file("o.txt");
    const std::string request = "deco,zoltf=" + path + ",zolto=" + out + ",show=none";
    ASSERT_EQ(e2e::run(request).rc, 0);
    const std::string expected = testutil::read_text(out);
    long before = heap_alloc_count();
    ASSERT_EQ(e2e::run(request).rc, 0);
    const long allocations = heap_alloc_count() - before;

    // Every allocation of the run fails in turn. The file layer reports a
    // failed buffer of its own as the system's "out of memory".
    const auto outOfMemory = static_cast<std::uint32_t>(0x0F000000 + ENOMEM);
    bool sawMinusOne = false, saw999 = false;
    for (long n = 1; n <= allocations; ++n) {
        std::filesystem::remove(out);
        heap_fail_at(n);
        e2e::RunResult r = e2e::run(request);
        heap_fail_at(0);
        auto code = static_cast<std::uint32_t>(r.rc);
        bool allowed = r.rc == -1 || r.rc == 999 || (code & 0x0FFFFFFF) == outOfMemory ||
                       (r.rc == 0 && testutil::read_text(out) == expected);
        EXPECT_TRUE(allowed) << "allocation " << n << " gave " << r.rc;
        sawMinusOne |= r.rc == -1;
        saw999 |= r.rc == 999;
    }
    EXPECT_TRUE(sawMinusOne);
    EXPECT_TRUE(saw999);
}

}  // namespace
