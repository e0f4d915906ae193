// Blocks of a few MiB freed by one file's work are kept for the next file's
// instead of going back to the system and being faulted in again.
#include "memory_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// How many blocks have mappings of their own while a block of `bytes` is held.
std::size_t mappedWhileHolding(std::size_t bytes) {
    // Through a volatile pointer, so that the compiler cannot leave the block out.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* p = allocate(bytes);
    std::memset(p, 1, bytes);
    const std::size_t mapped = mallinfo2().hblks;
    std::free(p);
    return mapped;
}

TEST(MemoryReuse, BlocksOfAFewMebibytesComeFromTheHeapAndLargeOnesStillMapped) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator takes the place of the C library's";
#endif
    const std::size_t before = mallinfo2().hblks;
    platform::KeepFreedMemoryForReuse();
    EXPECT_EQ(mappedWhileHolding(3u << 20), before);
    EXPECT_EQ(mappedWhileHolding(16u << 20), before + 1);
}
#endif

}  // namespace
