// Decodes any byte string as a DC8 block in both character sets, walks the
// records of what decodes, and runs the input through the encoder and back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "methods/dc8_decoder.h"
#include "encoders/dc8_encoder.h"

namespace {

// The decoders are indexed by character set. The encoder uses set 1, so its blocks must go back
// through decoders[1].
struct Contexts {
    Dc8Ctx* decoders[2] = {dc8_ctx_create(kDc8ModeDecompress, 0), dc8_ctx_create(kDc8ModeDecompress, 1)};
    Dc8Ctx* encoder = dc8_ctx_create(kDc8ModeCompress, 1);
};

void walk_records(std::span<const std::uint8_t> decoded)
{
    Dc8RecordCursor cursor;
    if (dc8_records_open(decoded, &cursor) != 0)
        return;
    std::span<const std::uint8_t> record;
    // Volatile, so the compiler cannot drop the reads and a record span outside the buffer is
    // really touched.
    volatile std::uint8_t sink = 0;
    while (dc8_records_next(&cursor, &record) == 0)
        for (std::uint8_t b : record)
            sink = sink ^ b;
}

void decode_as_block(Dc8Ctx* ctx, std::span<const std::uint8_t> input)
{
    std::vector<std::uint8_t> out(65535);
    std::uint32_t length = 0;
    // Only 0 and BadData are accepted, so a block that does not fit the 65535 bytes must also give
    // BadData.
    int rc = dc8_decode_block(ctx, input, out, &length);
    if (rc != 0 && rc != code(Msg::BadData))
        std::abort();
    if (rc != 0)
        return;
    // Again with exactly the room the block asks for: same result.
    std::vector<std::uint8_t> exact(length);
    std::uint32_t again = 0;
    // The length test keeps memcmp away from the possibly null data() of empty vectors.
    if (dc8_decode_block(ctx, input, exact, &again) != 0 || again != length ||
        (length && std::memcmp(exact.data(), out.data(), length) != 0))
        std::abort();
    // Walks the copy without spare room, where a read past the decoded data leaves the allocation.
    walk_records(exact);
}

void encode_and_decode(const Contexts& ctx, std::span<const std::uint8_t> input)
{
    std::span<const std::uint8_t> data = input.first(std::min(input.size(), kDc8MaxDecodedLength));
    // The encoder may add at most 16 bytes: 100 bytes of input get room for 116, and any failure
    // aborts.
    std::vector<std::uint8_t> block(data.size() + 16);
    std::size_t size = 0;
    if (dc8_encode_data(ctx.encoder, data, block, &size) != 0)
        std::abort();
    block.resize(size);
    std::vector<std::uint8_t> out(data.size());
    std::uint32_t length = 0;
    if (dc8_decode_block(ctx.decoders[1], block, out, &length) != 0 || length != data.size() ||
        (length && std::memcmp(out.data(), data.data(), length) != 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first call and reused for every later input.
    static const Contexts ctx;
    std::span<const std::uint8_t> input(data, size);
    for (Dc8Ctx* decoder : ctx.decoders)
        decode_as_block(decoder, input);
    encode_and_decode(ctx, input);
    return 0;
}
