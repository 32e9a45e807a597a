#include "driver/compress_hook.h"

#include <atomic>

namespace {
std::atomic<CompressRunner> installed{nullptr};
}  // namespace

void install_compress_runner(CompressRunner runner) { installed.store(runner); }

CompressRunner compress_runner() { return installed.load(); }
