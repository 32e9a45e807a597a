// The steps engine_run and the decompression run drive, gathered from the
// driver's files.
#pragma once
#include <cstdint>

#include "driver/report.h"

struct RunContext;
struct LName;

// The run's state as the settings start it: the archive's method, cipher
// and character set, the comment, the member attributes of the compression
// side and the output attributes.
void start_run_state(RunContext* ctx);
// The decompression run over every archive name; returns its code.
std::int32_t decompress_run(RunContext* ctx);

// Output file of the run (plain-file writer under the name "=ZOLTOUT").
std::int32_t output_open(RunContext* ctx, std::int32_t openMode);
std::int32_t output_write(RunContext* ctx, const unsigned char* record, std::int32_t length);
// keep false abandons the output: nothing of it is put in place.
std::int32_t output_close(RunContext* ctx, bool keep);
// The open output goes straight to a stream or device (cannot be taken back).
bool output_is_direct(const RunContext* ctx);

// Wildcard expansion of an archive name: 0 with the next match in out,
// EndOfData when no (more) files match, or an error. end_wildcard_search
// ends an open search; the next wildcard_next starts a new one.
std::int32_t wildcard_next(RunContext* ctx, const LName& pattern, LName* out);
void end_wildcard_search(RunContext* ctx);
