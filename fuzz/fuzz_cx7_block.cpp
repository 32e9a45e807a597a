// Fuzz target: the CX7 block and piece decoders on arbitrary blocks, and
// CX7 encoder -> decoder round trips of arbitrary records.
#include "cx_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return cxfuzz::run(kMethodCX7, data, size);
}
