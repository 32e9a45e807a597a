// The table of block decoders by method.
#include "methods/method_decoders.h"

#include "archive/format.h"
#include "methods/adc_block_decoder.h"
#include "methods/cx_decoders.h"
#include "methods/dc8_decoder.h"

namespace {

// The context travels as a bare void pointer, so create, decode and release in one row must belong
// to the same decoder. Rows that stop at the record limit leave carried null, which declares their
// blocks independent of each other.
constexpr MethodDecoder kDecoders[] = {
    {archive::kMethodCX8, cx_decoder_create, cx8_decode_records, cx_decoder_release, block_size_layout,
     kCxMaxRecords},
    {archive::kMethodCX7, cx_decoder_create, cx7_decode_records, cx_decoder_release, block_size_layout,
     kCxMaxRecords},
    {archive::kMethodVR8, cx_decoder_create, cx8_decode_records, cx_decoder_release, block_size_layout,
     kCxMaxRecords},
    {archive::kMethodADC, adc_decoder_create, adc_decode_records, adc_decoder_release, adc_work_layout,
     adc::kMaxRecords, &kAdcCarriedState},
    {archive::kMethodNDC, adc_decoder_create, adc_decode_records, adc_decoder_release, adc_work_layout,
     adc::kMaxRecords, &kAdcCarriedState},
    {archive::kMethodDC8, dc8_decoder_create, dc8_decode_records, dc8_decoder_release, block_size_layout,
     kDc8MaxRecords},
    {archive::kMethodDC8Variant, dc8_decoder_create, dc8_decode_records, dc8_decoder_release, block_size_layout,
     kDc8MaxRecords},
};

}  // namespace

const MethodDecoder* method_decoder(int method)
{
    // The comparison is exact, so the caller must already have masked the method word down to its
    // low four bits.
    for (const MethodDecoder& d : kDecoders)
        if (d.method == method)
            return &d;
    return nullptr;
}

WorkLayout block_size_layout(std::size_t blockSize)
{
    const std::size_t size = archive::block_size_rounded(static_cast<long>(blockSize));
    // Input follows output directly, with no lead room of its own: a rounded size of 32768 gives
    // 69632 bytes in total, output at 0 and 36864 bytes for input from 32768 on.
    return {2 * size + size / 8, 0, size, size};
}
