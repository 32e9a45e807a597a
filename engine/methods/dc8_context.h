// The DC8 method context: one small heap record per open archive (or per
// compression run) with the character set, the block signature in that
// character set and the working buffers of the mode.
#pragma once
#include <cstddef>
#include <cstdint>

// Sizes of the working buffers. Decompression keeps three phrase tables of
// 65535 unsigned 16-bit entries; compression keeps a large and a small area.
constexpr std::size_t kDc8DecodeBufferSize = 131070;
constexpr std::size_t kDc8EncodeLargeSize = 1048560;
constexpr std::size_t kDc8EncodeSmallSize = 262144;

constexpr std::uint32_t kDc8ModeDecompress = 0;
constexpr std::uint32_t kDc8ModeCompress = 1;

// Index of the buffers in Dc8Ctx::buffers.
enum Dc8Buffer : int {
    kDc8EncodeLarge = 0,   // compression: 1048560 bytes
    kDc8EncodeSmall = 1,   // compression: 262144 bytes
    kDc8PhraseLength = 2,  // decompression: phrase lengths by slot
    kDc8PhraseOffset = 3,  // decompression: phrase offsets by slot
    kDc8PhraseSlot = 4,    // decompression: allocated with the other two; the
                           // decoder keeps each phrase in its slot's entries
                           // and leaves this one spare
};

struct Dc8Ctx {
    Dc8Ctx* self;                // points to this record while it is valid
    std::uint32_t mode;          // 0 decompress, any other value compress
    std::uint32_t charset;       // 1 ASCII, otherwise EBCDIC
    std::uint8_t signature[7];   // "B0DZOLT" in the archive's character set
    std::uint8_t* buffers[5];    // see Dc8Buffer
};

// Signature characters: [1] marks a stored block, [2] a compressed one.
constexpr int kDc8StoredMarker = 1;
constexpr int kDc8CompressedMarker = 2;

// Builds a context for the mode and character set; nullptr when memory runs
// out (nothing stays allocated then).
Dc8Ctx* dc8_ctx_create(int mode, int charset);

// Frees the buffers and the record: 0, or −1 when ctx is not a valid context.
int dc8_ctx_release(Dc8Ctx* ctx);

// True when ctx points to a valid context.
inline bool dc8_ctx_valid(const Dc8Ctx* ctx) { return ctx != nullptr && ctx->self == ctx; }
