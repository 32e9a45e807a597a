#include "support/heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Each block carries a small header so that heap_size can tell the block's
// size and recognise pointers that are not blocks of this heap.
struct BlockHeader {
    std::uint64_t magic;
    std::size_t size;
};
constexpr std::uint64_t kMagic = 0x5A4F4C5448454150ull;  // "ZOLTHEAP"
constexpr std::uint64_t kFreed = 0x46524545444D454Dull;

// Atomic: threads that read archives side by side allocate at the same time.
std::atomic<long> g_failAt = 0;
std::atomic<long> g_allocCount = 0;

BlockHeader* header_of(const void* block)
{
    return reinterpret_cast<BlockHeader*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - sizeof(BlockHeader));
}

}  // namespace

void heap_fail_at(long n) { g_failAt = n; }
long heap_alloc_count() { return g_allocCount; }

void* heap_alloc(std::size_t size)
{
    ++g_allocCount;
    if (g_failAt.load(std::memory_order_relaxed) > 0 && --g_failAt == 0)
        return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!h)
        return nullptr;
    h->magic = kMagic;
    h->size = size;
    return h + 1;
}

char* heap_strdup(const char* text)
{
    if (!text)
        return nullptr;
    std::size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(heap_alloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

void heap_free(void* block)
{
    if (!block)
        return;
    BlockHeader* h = header_of(block);
    if (h->magic != kMagic)
        return;  // not ours (or freed twice): leave it alone
    h->magic = kFreed;
    std::free(h);
}

long heap_size(const void* block)
{
    if (!block)
        return 0;
    const BlockHeader* h = header_of(block);
    if (h->magic != kMagic)
        return -1;
    return static_cast<long>(h->size);
}
