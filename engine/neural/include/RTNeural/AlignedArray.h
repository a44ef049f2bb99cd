#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace RTNeural
{

/**
    A fixed-size, zero-filled array on a cache-line boundary.

    The kernels' vector loads must not straddle cache lines, which the default heap alignment
    (16 bytes) would make half of the 256-bit ones do.
*/
template <typename T>
class AlignedArray
{
public:
    static constexpr std::size_t alignment = 64;

    explicit AlignedArray (std::size_t numElements)
        : size (numElements),
          elements (static_cast<T*> (::operator new (std::max<std::size_t> (numElements, 1) * sizeof (T), std::align_val_t { alignment })))
    {
        std::fill (elements.get(), elements.get() + size, T (0));
    }

    T* data () noexcept               { return elements.get(); }
    const T* data () const noexcept   { return elements.get(); }
    std::size_t getSize () const noexcept { return size; }

    T& operator[] (std::size_t index) noexcept               { return elements[index]; }
    const T& operator[] (std::size_t index) const noexcept   { return elements[index]; }

private:
    struct Release
    {
        void operator() (T* pointer) const noexcept { ::operator delete (pointer, std::align_val_t { alignment }); }
    };

    std::size_t size;
    std::unique_ptr<T[], Release> elements;
};

} // namespace RTNeural
