// The compression run lives in the archive-writing library (zoltwrite),
// which the decompression path does not link. A host that links it installs
// the run here once (engine_enable_compress, compress/compress.h); without
// it a compress request ends with Msg::NoArchiveWriting.
#pragma once
#include <cstdint>

struct RunContext;

// Runs a parsed compress request; returns the run's code.
using CompressRunner = std::int32_t (*)(RunContext* ctx);

void install_compress_runner(CompressRunner runner);
// The installed run, or null.
CompressRunner compress_runner();
