// The one contract of the block decoders, and the table of them by method.
//
// A decoder works in a work buffer of its own. The container's block reader
// puts the compressed block into the buffer's input region; the decoder
// writes the records into the output region and lists them in a record
// index: one (offset, length) pair per record, in the order the records are
// handed out. Nothing outside the context, the work buffer and the index is
// touched, so that several decoders can work on blocks side by side.
//
// Adding a method: one decoder file with the four entry points below (and
// its work layout), and one row in the table of method_decoders.cpp.
//
// The decoders spell their codes static_cast<int>(Msg::X) rather than
// code(Msg::X): the call, though constant, weighs on what the compiler
// inlines into a decoding loop (the benchmark's instruction counts show it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Where the regions of a decoder's work buffer lie.
struct WorkLayout {
    std::size_t total = 0;         // bytes the method needs
    std::size_t outputOffset = 0;  // decoded output: the records' bytes
    std::size_t outputRoom = 0;
    std::size_t inputOffset = 0;   // compressed input; the bytes before it are lead room
};

// One record of a decoded block: its bytes start `offset` bytes into the
// output region.
struct RecordSpan {
    std::uint32_t offset;
    std::uint32_t length;
};

// The records of one decoded block. The decoder lists up to `room` spans,
// each inside the output region and at most 2^31 - 1 bytes long; `end` is
// what the reader reports once they are handed out: 0 when the block ends
// there, or the code of the record that could not be listed (25 for a
// negative length, 60 for a length past the decoded data). The records after
// such a record are not delivered.
struct RecordIndex {
    RecordSpan* spans = nullptr;
    std::uint32_t room = 0;
    std::uint32_t count = 0;
    std::int32_t end = 0;
};

// A block as the container's block reader left it in the work buffer.
struct BlockInput {
    std::span<const std::uint8_t> lead;   // the work buffer in front of the block (ADC: its frame ends here)
    std::span<const std::uint8_t> block;  // from the block's first byte to the end of the work buffer
    std::size_t length = 0;               // the compressed length the block reader reported
    std::uint32_t recordCount = 0;        // records the data segment announces
    bool restoreOrder = false;            // the segment's restore-order flag
};

// Builds a decompression context for the method and character set (1 ASCII,
// 0 EBCDIC): 0 with the context, or the builder's code (-1 no memory, 26 a
// character set the builder refuses).
using DecoderCreate = int (*)(int method, int charset, void*& context);
// Decodes one block into output (the output region) and lists its records
// in index: 0, or the block's code (the index then counts for nothing).
using DecoderRun = int (*)(void* context, const BlockInput& input, std::span<std::uint8_t> output,
                           RecordIndex& index);
// Releases a context: 0, or -1 when its self pointer does not match.
using DecoderRelease = int (*)(void* context);
// The work buffer the method needs for blocks of a block size.
using DecoderLayout = WorkLayout (*)(std::size_t blockSize);

// A decoder's code that is never reported: decoded apart (see
// CarriedState), the block may use what the blocks before it left in the
// context; decoding it in order tells. Outside the catalogue's numbers and
// the system errors.
constexpr int kNeedsEarlierBlocks = 0x01000000;

// What the context of a method carries from one block to the next, for the
// methods whose blocks may use it (ADC and NDC: the phrase ring). One
// context decoding the blocks in order is what the blocks mean. Contexts
// that decode blocks side by side decode each block apart: a block that
// uses what earlier blocks left returns kNeedsEarlierBlocks and is decoded
// again in the context that decoded the blocks before it; every other block
// hands what it left over to that context. A method may return the code
// for a faulty block too (ADC: for any fault of a stream, since a phrase
// naming what the block did not write fails like one).
struct CarriedState {
    // From now on the context decodes each block apart.
    void (*decode_apart)(void* context);
    // Gives `into` what decoding the last block in `from` left in `from`, as
    // if `into` had decoded that block after its own (contexts of the same
    // method and character set).
    void (*hand_over)(const void* from, void* into);
};

struct MethodDecoder {
    int method;               // low four bits of the method word
    DecoderCreate create;
    DecoderRun decode;
    DecoderRelease release;
    DecoderLayout layout;
    std::uint32_t maxRecords;  // records one block can hold: the room of its record index
    const CarriedState* carried = nullptr;  // null: the context carries nothing from block to block
};

// The decoder of a method (low four bits of the method word), or null for a
// method the read side does not decode (anything but 0 to 4, 8 and 9).
const MethodDecoder* method_decoder(int method);

// The layout of the methods whose blocks are cut by the block size (CX8,
// CX7, VR8, DC8): output of the block size rounded up to the block-size
// table, input of one and an eighth of it.
WorkLayout block_size_layout(std::size_t blockSize);
