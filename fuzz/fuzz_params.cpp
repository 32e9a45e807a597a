// Fuzz target: any byte string as a request to the parameter parser. The
// parser must answer with a code and never read or write outside its
// buffers. Runs in a private temporary directory, since requests may name
// output paths and log files.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "messages/log.h"
#include "params/parser.h"
#include "support/heap.h"

namespace {
void enter_scratch_directory()
{
    static bool entered = false;
    if (entered) return;
    entered = true;
    char dir[] = "/tmp/zolt_fuzz_params_XXXXXX";
    if (mkdtemp(dir) != nullptr && chdir(dir) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enter_scratch_directory();
    log_set_stream(nullptr);
    auto* settings = static_cast<RunSettings*>(heap_alloc(sizeof(RunSettings)));
    // The request copy as engine_run makes it: the input and a NUL.
    char* text = static_cast<char*>(heap_alloc(size + 1));
    if (size > 0) std::memcpy(text, data, size);
    parse_parameters(text, static_cast<std::int32_t>(size), *settings);
    release_settings(*settings);
    heap_free(text);
    heap_free(settings);
    return 0;
}
