#pragma once

#include <cstddef>

namespace testing_support
{
    // Heap allocations made so far by the calling thread. Counts operator new and,
    // with glibc, also malloc, calloc and realloc, which JUCE's buffers call directly.
    // Other threads (such as JUCE's convolution loader) are not counted.
    std::size_t allocationCountOnThisThread() noexcept;

    // Allocations made by the calling thread since this object was created.
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter() noexcept
            : start (allocationCountOnThisThread())
        {
        }

        std::size_t getCount() const noexcept { return allocationCountOnThisThread() - start; }

    private:
        std::size_t start;
    };
} // namespace testing_support
