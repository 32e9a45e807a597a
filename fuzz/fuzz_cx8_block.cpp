// Fuzz target: the CX8 block and piece decoders on arbitrary blocks, and
// CX8 encoder -> decoder round trips of arbitrary records.
#include "cx_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return cxfuzz::run(kMethodCX8, data, size);
}
