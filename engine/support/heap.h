// Engine heap: zero-filled blocks, string copies and release.
// Every engine allocation goes through here so that tests can make any
// allocation fail and so that the run's −1 / 999 codes are reachable.
#pragma once
#include <cstddef>
#include <memory>

void* heap_alloc(std::size_t size);
char* heap_strdup(const char* text);
void heap_free(void* block);
long heap_size(const void* block);

template <class T>
void heap_free_clear(T*& block)
{
    heap_free(const_cast<void*>(static_cast<const void*>(block)));
    block = nullptr;
}

template <class T>
T* heap_alloc_array(std::size_t count)
{
    return static_cast<T*>(heap_alloc(count * sizeof(T)));
}

// Owning pointer for a heap block.
struct HeapDeleter {
    void operator()(void* block) const { heap_free(block); }
};
template <class T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

// Test seam: heap_fail_at(n) makes the n-th allocation from now (1 = the
// next one) come back empty; 0 switches failures off. heap_alloc_count()
// counts allocations since start, for tests that walk every allocation.
void heap_fail_at(long n);
long heap_alloc_count();
