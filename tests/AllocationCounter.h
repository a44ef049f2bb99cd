#pragma once

#include <cstddef>

namespace testing_support
{
    // Counts the heap allocations and releases that the calling thread makes while
    // the counter lives (malloc and everything built on it: operator new, JUCE's
    // heap blocks). Only where the C library lets the program stand in for malloc.
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter();
        ~ScopedAllocationCounter();

        ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
        ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

        static bool isAvailable() noexcept;

        std::size_t getCount() const noexcept { return static_cast<std::size_t> (allocations); }

        // The bytes asked for by all the counted allocations together.
        std::size_t getBytes() const noexcept { return bytes; }

        // Written by the allocator hooks on this thread only.
        long allocations = 0;
        long releases = 0;
        std::size_t bytes = 0;

    private:
        ScopedAllocationCounter* previous = nullptr;
    };
} // namespace testing_support
