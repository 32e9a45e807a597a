// Runs a fuzz target over every file of the directories (or files) given on
// the command line, so that seed corpora and regression inputs are replayed
// in every build without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

static void run_file(const fs::path& p, long& count)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
}

int main(int argc, char** argv)
{
    long count = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path p(argv[i]);
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    run_file(e.path(), count);
        } else if (fs::is_regular_file(p, ec)) {
            run_file(p, count);
        }
    }
    // Always exercise the empty input as well.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %ld inputs\n", count + 1);
    return 0;
}
