// ADC/NDC block decoder: turns a block payload into a table of record
// lengths and the concatenated record data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "methods/adc_format.h"
#include "methods/method_decoders.h"

struct AdcCtx;

// Decodes one ADC or NDC block.
//   block, blockLength: the payload (length section, then data section);
//     nothing behind it is read.
//   dataLength: the block's original data length (sum of all record
//     lengths) from the block header.
//   recordCount: number of records of the block, 1..4096.
//   workArea: adc::kWorkAreaBytes bytes. Receives recordCount unsigned
//     32-bit record lengths (host order) at offset 0 and the concatenated
//     record data at offset adc::kLengthTableBytes.
// The sections share the context's phrase ring with each other and with
// the blocks decoded before in the context.
// Returns 0, -1 (bad context or work area), 60 (stream or transform data
// inconsistent), 73 (sections or lengths do not add up to the sizes), or,
// in a context that decodes blocks apart, kNeedsEarlierBlocks instead of a
// fault of a stream.
int adc_decode_block(AdcCtx* ctx, const std::uint8_t* block, std::uint32_t blockLength,
                     std::uint32_t dataLength, std::uint32_t recordCount, std::uint8_t* workArea);

// Record i's length from a decoded work area.
inline std::uint32_t adc_record_length(const std::uint8_t* workArea, std::uint32_t i)
{
    std::uint32_t length;
    std::memcpy(&length, workArea + 4 * std::size_t(i), 4);
    return length;
}

inline const std::uint8_t* adc_record_data(const std::uint8_t* workArea)
{
    return workArea + adc::kLengthTableBytes;
}

// The ADC and NDC rows of the decoder table. The work buffer: the block
// decoder's work area (record-length table, then the data) as the output,
// the compressed input behind it with the frame's 26 bytes in front of the
// payload. A block's record count comes from its data segment; its original
// length from the frame.
int adc_decoder_create(int method, int charset, void*& context);
int adc_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index);
int adc_decoder_release(void* context);
WorkLayout adc_work_layout(std::size_t blockSize);

// The phrase ring as what the context carries from block to block
// (CarriedState): a context that decodes blocks apart holds only the entries
// the current block wrote, and a block whose stream fails there (every
// phrase that names another entry fails) returns kNeedsEarlierBlocks; handing
// over copies the entries the block wrote.
void adc_decode_apart(void* context);
void adc_hand_over_ring(const void* from, void* into);
inline constexpr CarriedState kAdcCarriedState{adc_decode_apart, adc_hand_over_ring};
