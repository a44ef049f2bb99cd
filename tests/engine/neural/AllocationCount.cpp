#include "AllocationCount.h"

#include <cstdlib>
#include <new>

// Every allocation in this program passes through here. The library's own operator delete
// releases both kinds with free, which is what these take memory from.
namespace
{
thread_local long allocations = 0;
}

long allocation_count::onThisThread () noexcept
{
    return allocations;
}

void* operator new (std::size_t size)
{
    ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    ++allocations;
    const auto align = static_cast<std::size_t> (alignment);

    if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}
