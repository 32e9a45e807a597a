// Progress reports of a run: the archive's size, bytes read rising to the
// end of the archive, and every member named.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "e2e_util.h"
#include "support/progress.h"

namespace {

using namespace archive;

struct Seen {
    std::vector<RunProgress> reports;
    std::vector<std::string> members;
};

// Keeps every report, but adds a name only when it differs from the last one kept. Reports M0, M0,
// M1 give M0, M1, and a name that came back after another one would be listed twice.
void collect(const RunProgress& p, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    seen->reports.push_back(p);
    if (seen->members.empty() || seen->members.back() != p.memberName)
        seen->members.emplace_back(p.memberName);
}

TEST(Progress, ReportsBytesUpToTheArchiveSizeAndEveryMember)
{
    testutil::TempDir dir;
    std::vector<PackMember> members(3);
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = "M" + std::to_string(i);
        members[i].records = sample::customer_records(4000, 90, false);
    }
    PackOptions o;
    o.method = kMethodCX8;
    o.charset = kCharsetAscii;
    std::string archivePath = dir.file("p.zlt");
    e2e::pack(archivePath, o, members);
    auto size = std::filesystem::file_size(archivePath);

    Seen seen;
    engine_set_progress(collect, &seen);
    e2e::RunResult r = e2e::run("deco,zoltf=" + archivePath + ",zolto=[*],opath=" + dir.file("out") + ",show=error");
    // Unregistered before the first fatal assertion can leave the test, because the registration
    // holds a pointer to the local seen.
    engine_set_progress(nullptr, nullptr);
    ASSERT_EQ(r.rc, 0) << r.log;

    ASSERT_GE(seen.reports.size(), 3u);
    EXPECT_EQ(seen.reports.front().archiveBytesRead, 0u);
    // Equal neighbours pass: a report need not mean that more bytes were read.
    for (std::size_t i = 1; i < seen.reports.size(); ++i)
        EXPECT_LE(seen.reports[i - 1].archiveBytesRead, seen.reports[i].archiveBytesRead);
    for (const RunProgress& p : seen.reports)
        EXPECT_EQ(p.archiveBytesTotal, size);
    EXPECT_EQ(seen.reports.back().archiveBytesRead, size);  // the whole archive was read
    // The empty name comes from reports made before the first member. Comparing the whole list
    // also checks the order and that no name returns.
    EXPECT_EQ(seen.members, (std::vector<std::string>{"", "M0", "M1", "M2"}));
}

TEST(Progress, NothingIsReportedWithoutACallback)
{
    // A callback registered on another thread does not see this thread's run.
    Seen seen;
    // The join makes sure the registration is complete before the run starts, so an empty list
    // cannot be a matter of timing.
    std::thread([&] { engine_set_progress(collect, &seen); }).join();
    testutil::TempDir dir;
    PackMember m;
    m.name = "X";
    m.records = {{'a'}};
    e2e::pack(dir.file("a.zlt"), PackOptions{}, {m});
    e2e::RunResult r = e2e::run("deco,zoltf=" + dir.file("a.zlt") + ",zolto=" + dir.file("x") + ",show=error");
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_TRUE(seen.reports.empty());
}

}  // namespace
