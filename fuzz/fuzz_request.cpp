// Request parser, parameter files and password files on hostile text. The
// first byte picks the form: the request itself, or a parameter file or a
// password file named by a fixed request; the rest is the text. The archive
// named does not exist, so a run ends after its parameters are read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/engine.h"
#include "messages/catalogue.h"

namespace {

std::string scratch_path()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/zolt_fuzz_request_" + std::to_string(getpid()) + ".txt";
}

void start_engine_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        engine_set_program_file(self);
    // Requests may name log and output files: they land in a scratch directory.
    const char* dir = std::getenv("TMPDIR");
    std::string scratch = std::string(dir != nullptr ? dir : "/tmp") + "/zolt_fuzz_request_cwd";
    mkdir(scratch.c_str(), 0700);
    if (chdir(scratch.c_str()) != 0)
        std::abort();
    catalogue_set_language(0x09);
    engine_startup(nullptr);
}

void run(const std::string& request)
{
    RunContext* handle = nullptr;
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(request.size());
    engine_run(&handle, &rc, request.c_str(), &length);
    if (handle != nullptr)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    start_engine_once();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static const std::string path = scratch_path();
    const std::string missing = "zoltf=/nonexistent/zolt_fuzz.zlt,zolto=/nonexistent/out,show=none";
    switch (data[0] % 3) {
    case 0:
        run(text);
        break;
    default: {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        run("deco," + missing + (data[0] % 3 == 1 ? ",parfile=" : ",pafile=") + path);
        std::remove(path.c_str());
        break;
    }
    }
    return 0;
}
