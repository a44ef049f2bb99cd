/*
 * Replaces glibc's malloc family so that each call is forwarded and then noted in the calling
 * thread's active counter, if it has one. Constructing a counter makes it active, and destroying
 * it puts back the one before, so counters must end in reverse order on the thread that made them.
 * While an inner counter lives, the outer one stands still.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace
{
    // Plain static thread-local storage: reading it never allocates.
    thread_local testing_support::ScopedAllocationCounter* activeCounter = nullptr;

    void countAllocation (const void* result, std::size_t size) noexcept
    {
        // A failed request returns null and is not counted.
        if (result != nullptr && activeCounter != nullptr)
        {
            ++activeCounter->allocations;
            activeCounter->bytes += size;
        }
    }

    void countRelease (const void* pointer) noexcept
    {
        if (pointer != nullptr && activeCounter != nullptr)
            ++activeCounter->releases;
    }
} // namespace

namespace testing_support
{
    ScopedAllocationCounter::ScopedAllocationCounter()
        : previous (activeCounter)
    {
        activeCounter = this;
    }

    ScopedAllocationCounter::~ScopedAllocationCounter()
    {
        activeCounter = previous;
    }

    bool ScopedAllocationCounter::isAvailable() noexcept
    {
#if defined(__GLIBC__)
        return true;
#else
        return false;
#endif
    }
} // namespace testing_support

#if defined(__GLIBC__)
// glibc lets a program replace malloc and its family; these hand every call on to
// glibc's own allocator and count it on the way.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void __libc_free (void* pointer);
    void* __libc_memalign (std::size_t alignment, std::size_t size);

    void* malloc (std::size_t size) noexcept
    {
        auto* result = __libc_malloc (size);
        countAllocation (result, size);
        return result;
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        auto* result = __libc_calloc (count, size);
        // If the product overflows, calloc returns null, so the wrapped size is never added.
        countAllocation (result, count * size);
        return result;
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        auto* result = __libc_realloc (pointer, size);

        // Growing a block to 64 bytes counts one release, one allocation and 64 bytes, even if it
        // stays in place. A null pointer makes it a plain malloc, and size 0 frees the block. When
        // growing fails the old block still stands, so nothing is counted.
        if (pointer == nullptr)
        {
            countAllocation (result, size);
        }
        else if (size == 0)
        {
            countRelease (pointer);
        }
        else if (result != nullptr)
        {
            countRelease (pointer);
            countAllocation (result, size);
        }

        return result;
    }

    void free (void* pointer) noexcept
    {
        countRelease (pointer);
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        auto* result = __libc_memalign (alignment, size);
        countAllocation (result, size);
        return result;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        // Counted once, inside memalign; posix_memalign relies on the same.
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two has a single bit set: 16 & 15 is 0, but 24 & 23 is 16, so 24 is refused.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif
