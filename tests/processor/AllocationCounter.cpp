/*
 * Counts heap allocations per thread by replacing the program's allocation functions: the malloc
 * family with glibc, operator new elsewhere. The counter rises before the request is passed on, so
 * failed requests count too. Freeing does not lower it, so a caller measures a stretch of code by
 * the difference between two readings.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Constant-initialised, so reading it from inside malloc never allocates.
    thread_local std::size_t allocations = 0;
} // namespace

std::size_t testing_support::allocationCountOnThisThread() noexcept
{
    return allocations;
}

#if defined(__GLIBC__)

// glibc lets a program replace malloc and its family; these count and hand on to
// glibc's own allocator. Operator new reaches malloc, so it is counted as well.
extern "C"
{
    // The replacements need these names to reach the real allocator; calling malloc from inside
    // malloc would recurse without end.
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void __libc_free (void* pointer);

    void* malloc (std::size_t size) noexcept
    {
        ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        ++allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // Counts one per call, whether the block grows, shrinks or stays in place.
        ++allocations;
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        __libc_free (pointer);
    }
}

#else

namespace
{
    // A size of 0 becomes 1, because malloc (0) may return null, which would be mistaken for
    // running out of memory.
    void* countedAllocation (std::size_t size)
    {
        ++allocations;

        if (auto* pointer = std::malloc (size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }

// The nothrow forms report failure by returning null, so they cannot share countedAllocation,
// which throws.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}

// Memory from the operators above comes from std::malloc, so each form of delete must hand it to
// std::free.
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }

#endif
