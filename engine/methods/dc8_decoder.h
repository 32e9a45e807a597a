// DC8 block decoder and the walk over the records of a decoded block.
//
// A DC8 block as the archive layer hands it over: a big-endian 16-bit length
// n, then n bytes: a 14-byte header (byte 1 the stored/compressed marker,
// bytes 10..11 the decoded length, bytes 12..13 the payload length) and the
// payload. The decoded block holds the records back to back, then one
// big-endian 32-bit length per record (the last record's first, the first
// record's just before the count) and a big-endian 32-bit record count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "methods/dc8_context.h"
#include "methods/method_decoders.h"
#include "support/codes.h"

// Decodes one block (methods 8 and 9 alike). block starts at the 2-byte
// length word; out is the room for the decoded data. Returns 0, −1 (ctx is
// not a valid decompression context) or 60 (unknown marker, a block that
// does not hold what its header says, a decoded length above out.size(), or
// compressed data that does not produce exactly the decoded length). The
// decoded length from header bytes 10..11 is stored whenever the header
// could be read.
int dc8_decode_block(Dc8Ctx* ctx, std::span<const std::uint8_t> block, std::span<std::uint8_t> out,
                     std::uint32_t* decoded_length);

// Walks the records of a decoded block in record order.
struct Dc8RecordCursor {
    const std::uint8_t* data;      // start of the decoded block
    std::uint32_t data_end;        // end of the record data (start of the length table)
    std::uint32_t count;           // records in the block
    std::uint32_t delivered;       // records handed out so far
    std::uint32_t position;        // offset of the next record's data
};

// Reads the record count from the end of the decoded block: 0, or 60 when
// the block is shorter than its count and length table.
int dc8_records_open(std::span<const std::uint8_t> decoded, Dc8RecordCursor* cursor);

// The next record: 0 and the record, 2 when all records were delivered,
// 25 for a negative length, 60 for a length that runs past the record data.
int dc8_records_next(Dc8RecordCursor* cursor, std::span<const std::uint8_t>* record);

// The DC8 rows of the decoder table (methods 8 and 9; method_decoders.h).
// The block reader keeps the block's 2-byte length word in front of the
// bytes it reports; the record count comes from the decoded block. The work
// buffer is the one of block_size_layout.
int dc8_decoder_create(int method, int charset, void*& context);
int dc8_decode_records(void* context, const BlockInput& input, std::span<std::uint8_t> output, RecordIndex& index);
int dc8_decoder_release(void* context);

// Records one block can hold: the decoded length is 16 bits, and every
// record takes a length word besides the count.
constexpr std::uint32_t kDc8MaxRecords = (0xFFFF - 4) / 4;
