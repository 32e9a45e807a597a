#include "support/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Heap, BlocksAreZeroFilledAndSized)
{
    auto* p = static_cast<unsigned char*>(heap_alloc(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(heap_size(p), 100);
    EXPECT_EQ(heap_size(nullptr), 0);
    EXPECT_EQ(heap_size(p + 48), -1);  // inside a block, not a block of the heap
    heap_free_clear(p);
    EXPECT_EQ(p, nullptr);
    heap_free(nullptr);
    // p is already null here, so clearing twice must do no harm.
    heap_free_clear(p);
}

TEST(Heap, StrdupCopies)
{
    char* copy = heap_strdup("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    // Three letters and the terminating zero.
    EXPECT_EQ(heap_size(copy), 4);
    heap_free(copy);
    EXPECT_EQ(heap_strdup(nullptr), nullptr);
}

TEST(Heap, FailAtTheNthAllocation)
{
    // Counting starts with this call, so c is the third allocation.
    heap_fail_at(3);
    void* a = heap_alloc(1);
    void* b = heap_alloc(1);
    void* c = heap_alloc(1);
    void* d = heap_alloc(1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);  // only the one allocation fails
    for (void* p : {a, b, d})
        heap_free(p);
    heap_fail_at(1);
    EXPECT_EQ(heap_strdup("x"), nullptr);
    // The setting outlives the test, so it goes back to 0.
    heap_fail_at(0);
}

TEST(Heap, ArrayWhoseSizeOverflowsIsRefused)
{
    const long before = heap_alloc_count();
    EXPECT_EQ(heap_alloc_array<std::uint64_t>(SIZE_MAX / 4), nullptr);
    EXPECT_EQ(heap_alloc_count(), before);  // refused before any allocation
    std::uint64_t* small = heap_alloc_array<std::uint64_t>(3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(heap_size(small), 24);
    heap_free(small);
}

TEST(Heap, ObjectsRunTheirDestructorOnRelease)
{
    struct Counted {
        explicit Counted(int& released) : released_(released) {}
        ~Counted() { ++released_; }
        int& released_;
    };
    int released = 0;
    {
        HeapObject<Counted> object = heap_new<Counted>(released);
        ASSERT_TRUE(object);
        EXPECT_EQ(heap_size(object.get()), static_cast<long>(sizeof(Counted)));
    }
    EXPECT_EQ(released, 1);
    heap_fail_at(1);
    EXPECT_FALSE(heap_new<Counted>(released));
    heap_fail_at(0);
    EXPECT_EQ(released, 1);
}
