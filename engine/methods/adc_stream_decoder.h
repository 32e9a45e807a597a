// ADC stream decoder: one call decodes one section of an ADC block from its
// bit stream up to the stream's end code.
#pragma once
#include <cstdint>

struct AdcCtx;

// Decodes the stream at input (inputLength bytes may be read) into output
// (room for outputCapacity bytes; at most 65536 are used).
// Returns 0 on the end code, with *used = input bytes the stream occupied and
// *produced = bytes written; 60 on a format error or when the stream would
// need more input or more output room than given (output written so far is
// left in place); -1 for a bad context. In a context that decodes blocks
// apart a stream fault is kNeedsEarlierBlocks: the stream may have named a
// ring entry that no section of the current block wrote, which fails the
// phrase.
// State lives in the context; the phrase ring carries over from the previous
// call on the same context; in a context that decodes blocks apart the call
// adds the entries it writes to the block's (AdcCtx::blockRingEnd).
int adc_decode_stream(AdcCtx* ctx, const std::uint8_t* input, std::uint32_t inputLength,
                      std::uint8_t* output, std::uint32_t outputCapacity,
                      std::uint32_t* used, std::uint32_t* produced);
