// Fuzz target: any byte string as a request to the parameter parser. The
// parser must answer with a code and never read or write outside its
// buffers. Runs in a private temporary directory, since requests may name
// output paths and log files.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/run_context.h"
#include "messages/log.h"
#include "driver/run_steps.h"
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
    auto* ctx = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
    // The request copy as engine_run makes it: the input and a NUL.
    ctx->parmText = static_cast<char*>(heap_alloc(size + 1));
    if (size > 0) std::memcpy(ctx->parmText, data, size);
    ctx->parmCursor = ctx->parmText;
    ctx->parmLength = static_cast<std::int32_t>(size);
    parse_parameters(ctx);
    release_name_lists(ctx);
    heap_free(ctx->parmText);
    heap_free(ctx->commentText);
    heap_free(ctx->kmParm);
    wipe_secrets(ctx);
    heap_free(ctx);
    return 0;
}
