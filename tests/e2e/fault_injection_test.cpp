// Allocation failures: every allocation an unpacking run makes fails in
// turn. Each such run must end with -1 or 999, never crash, never leak
// (LeakSanitizer checks at exit in the sanitizer build), and never report
// success; a clean run afterwards still unpacks the archive byte-exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_util.h"
#include "support/ebcdic.h"
#include "support/heap.h"

namespace {

using namespace archive;

std::string text_of(const std::string& path)
{
    std::vector<std::uint8_t> bytes = testutil::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

struct FaultCase {
    const char* label;
    int method;
    int encryption;
};

// Small archives, so walking every allocation stays quick.
constexpr FaultCase kCases[] = {
    {"ADC with AES", kMethodADC, kEncryptAes},
    {"ADC with own cipher", kMethodADC, kEncryptOwn},
    {"CX8", kMethodCX8, kEncryptNone},
    {"DC8", kMethodDC8, kEncryptNone},
};

TEST(FaultInjection, EveryAllocationFailsInTurn)
{
    testutil::TempDir dir;
    // One thread, and blocks decoded on worker threads.
    for (const char* threads : {"1", "2"}) {
        for (const FaultCase& c : kCases) {
            SCOPED_TRACE(std::string(c.label) + ", threads=" + threads);
            std::vector<PackMember> members(2);
            members[0].name = "KUNDEN";
            members[0].records = sample::customer_records(40, 120, true);
            members[0].recordFormat = 1;
            members[0].recordSize = 120;
            members[1].name = "BRIEF";
            members[1].records = sample::text_lines(30, true);
            members[1].recordFormat = 0;
            PackOptions o;
            o.method = c.method;
            o.charset = kCharsetEbcdic;
            o.encryption = c.encryption;
            o.password = c.encryption ? "Geheim-42" : "";
            const std::string archivePath = dir.file("a.zlt");
            e2e::pack(archivePath, o, members);
            const std::string outDir = dir.file("out");
            std::string request = "deco,zoltf=" + archivePath + ",zolto=[*],opath=" + outDir +
                                  ",orecf=text,orecdelim=0a,translate=e/a,show=error,threads=" + threads;
            if (c.encryption)
                request += ",pas=Geheim-42";
            const std::string expected = e2e::as_text(e2e::translated(members[0].records, builtin_ebcdic_to_ascii()), "\n");

            auto clean_run = [&] {
                std::filesystem::remove_all(outDir);
                std::filesystem::create_directories(outDir);
                return e2e::run(request);
            };
            // The clean run counts the allocations to walk.
            e2e::run(request);  // first call loads catalogue and definitions once
            const long before = heap_alloc_count();
            ASSERT_EQ(clean_run().rc, 0);
            const long allocations = heap_alloc_count() - before;
            ASSERT_GT(allocations, 0);
            ASSERT_EQ(text_of(outDir + "/KUNDEN"), expected);

            int failedRuns = 0;
            for (long n = 1; n <= allocations; ++n) {
                std::filesystem::remove_all(outDir);
                std::filesystem::create_directories(outDir);
                heap_fail_at(n);
                e2e::RunResult r = e2e::run(request);
                heap_fail_at(0);
                EXPECT_TRUE(r.rc == -1 || r.rc == 999) << "allocation " << n << " of " << allocations << ": rc " << r.rc;
                failedRuns += r.rc != 0;
                for (const auto& e : std::filesystem::directory_iterator(outDir))
                    EXPECT_NE(e.path().filename().string().rfind(".zolt-", 0), 0u)
                        << "allocation " << n << ": temporary file left: " << e.path();
            }
            EXPECT_EQ(failedRuns, allocations);
            // Nothing stays broken: the next clean run unpacks everything again.
            ASSERT_EQ(clean_run().rc, 0);
            EXPECT_EQ(text_of(outDir + "/KUNDEN"), expected);
        }
    }
}

}  // namespace
