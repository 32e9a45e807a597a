// Steps whose subsystems are not part of this build yet.
#include "driver/run_context.h"
#include "driver/run_steps.h"

void decompress_run(RunContext* ctx) { ctx->rc = 2; }
void end_wildcard_search(RunContext*) {}
