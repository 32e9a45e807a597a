// Engine heap: zero-filled blocks, string copies and release.
// Every engine allocation goes through here so that tests can make any
// allocation fail and so that the run's −1 / 999 codes are reachable.
#pragma once
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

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

// A zero-filled array of count elements; null when count * sizeof(T) does
// not fit a size_t, as for any failed allocation.
template <class T>
T* heap_alloc_array(std::size_t count)
{
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return static_cast<T*>(heap_alloc(count * sizeof(T)));
}

// Owning pointer for a heap block of plain bytes or trivial records.
struct HeapDeleter {
    void operator()(void* block) const { heap_free(block); }
};
template <class T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

// Owning pointer for an object built in a heap block: the deleter runs the
// destructor, then releases the block.
struct HeapObjectDeleter {
    template <class T>
    void operator()(T* object) const
    {
        object->~T();
        heap_free(object);
    }
};
template <class T>
using HeapObject = std::unique_ptr<T, HeapObjectDeleter>;

// Builds a T in a zero-filled heap block; empty when the allocation fails.
template <class T, class... Args>
HeapObject<T> heap_new(Args&&... args)
{
    void* block = heap_alloc(sizeof(T));
    if (block == nullptr)
        return HeapObject<T>();
    return HeapObject<T>(new (block) T(std::forward<Args>(args)...));
}

// Test seam: heap_fail_at(n) makes the n-th allocation from now (1 = the
// next one) come back empty; 0 switches failures off. heap_alloc_count()
// counts allocations since start, for tests that walk every allocation.
void heap_fail_at(long n);
long heap_alloc_count();
