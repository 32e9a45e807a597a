// Fuzz target: the VR8 block and piece decoders on arbitrary blocks, and
// VR8 encoder -> decoder round trips of arbitrary records.
#include "cx_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return cxfuzz::run(kMethodVR8, data, size);
}
