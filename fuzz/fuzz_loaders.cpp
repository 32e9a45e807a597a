// Message catalogue and definitions loaders on hostile files: the first
// byte picks the loader, the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "messages/catalogue.h"
#include "support/startup.h"

namespace {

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
            // Every message the catalogue answers for must be a readable string.
            for (int number = 0; number < 1000; ++number)
                if (const char* text = message_text(number); text != nullptr)
                    (void)std::string(text).size();
        }
        catalogue_release();
    } else {
        definitions_load(path.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
