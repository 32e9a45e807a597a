// Message catalogue and definitions loaders on hostile files: the first
// byte picks the loader, the rest is the file. A catalogue that loads has
// every text printed by every path the engine prints texts by, with the
// arguments the engine passes: a text that reads more than it is given
// would read the stack, which the sanitizers report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <utility>

#include "every_message.h"
#include "messages/catalogue.h"
#include "messages/log.h"
#include "support/startup.h"

namespace {

struct Samples {
    template <char C>
    static auto of()
    {
        if constexpr (C == 's')
            return "name";
        else if constexpr (C == 'i')
            return 7;
        else if constexpr (C == 'L')
            return 7LL;
        else
            return 7.0;
    }
};

void print_every_text()
{
    print_every_message<Samples>();
    for (int number = 0; number < 1400; ++number) {
        msg_report_bare(kMsgError, number);
        msg_plain_named(number, "name");
        msg_error_code(zc::kFlagArchive | static_cast<std::uint32_t>(number));
        (void)error_code_text(static_cast<std::uint32_t>(number));
    }
    msg_error_code(static_cast<std::uint32_t>(zc::kNoMemory));
}

std::string scratch_path()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/zolt_fuzz_loaders_" + std::to_string(getpid()) + ".dat";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    if (data[0] & 1) {
        catalogue_set_language(data[0] & 2 ? 0x07 : 0x09);
        if (catalogue_load(path.c_str()) == 0) {
            static std::FILE* sink = std::fopen("/dev/null", "w");
            std::FILE* before = log_stream();
            log_set_stream(sink);
            print_every_text();
            log_set_stream(before);
        }
        catalogue_release();
    } else {
        definitions_load(path.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
