#pragma once

#include <type_traits>

#if defined (__GNUC__) || defined (__clang__)
 #define RTNEURAL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define RTNEURAL_ALWAYS_INLINE inline
#endif

#if defined (__SSE2__) || defined (_M_X64)
 #define RTNEURAL_SSE 1
 #include <immintrin.h>
#else
 #define RTNEURAL_SSE 0
#endif

// Wider kernels are compiled with per-function target attributes and chosen at run time, so the
// build itself stays on the baseline instruction set.
#if RTNEURAL_SSE && (defined (__GNUC__) || defined (__clang__))
 #define RTNEURAL_DISPATCH 1
#else
 #define RTNEURAL_DISPATCH 0
#endif

namespace RTNeural::detail
{

/**
    y = bias + W x for a column-major W of paddedRows rows and numColumns columns; a kernel made
    with clampAtZero also applies relu. paddedRows is a multiple of the kernel's row granule.
*/
template <typename T>
using AffineFunction = void (*) (const T* weights, const T* bias, int paddedRows, int numColumns, const T* x, T* y) noexcept;

template <typename T>
struct AffineKernel
{
    AffineFunction<T> run;
    int rowGranule;
};

constexpr int padToMultiple (int size, int granule) noexcept
{
    return (size + granule - 1) / granule * granule;
}

template <typename T, bool clampAtZero>
void affineScalar (const T* weights, const T* bias, int paddedRows, int numColumns, const T* x, T* y) noexcept
{
    for (int r = 0; r < paddedRows; ++r)
        y[r] = bias[r];

    for (int c = 0; c < numColumns; ++c)
        for (int r = 0; r < paddedRows; ++r)
            y[r] += weights[c * paddedRows + r] * x[c];

    if constexpr (clampAtZero)
        for (int r = 0; r < paddedRows; ++r)
            y[r] = y[r] > T (0) ? y[r] : T (0);
}

// The vector kernels below share one scheme. A block of rows stays in registers across all the
// columns, and the columns are dealt out over several partial sums so that the additions do not
// form one long dependency chain: a layer's latency, not its arithmetic, is what limits a model
// that runs one sample at a time. The sums are combined in a fixed order, so results do not
// depend on the data, only (in the last bits) on which kernel ran. No fused multiply-adds: the
// multiplies are the bottleneck either way, and fusing would change the rounding between kernels.

#if RTNEURAL_SSE
template <int numVectors, int partialSums, bool clampAtZero>
RTNEURAL_ALWAYS_INLINE void sseBlock (const float* weights, int stride, int numColumns, const float* bias, const float* x, float* y) noexcept
{
    __m128 sums[partialSums][numVectors];

    for (int v = 0; v < numVectors; ++v)
    {
        sums[0][v] = _mm_loadu_ps (bias + 4 * v);

        for (int p = 1; p < partialSums; ++p)
            sums[p][v] = _mm_setzero_ps();
    }

    int column = 0;

    for (; column + partialSums <= numColumns; column += partialSums)
    {
        for (int p = 0; p < partialSums; ++p)
        {
            const __m128 input = _mm_set1_ps (x[column + p]);
            const float* w = weights + (column + p) * stride;

            for (int v = 0; v < numVectors; ++v)
                sums[p][v] = _mm_add_ps (sums[p][v], _mm_mul_ps (_mm_loadu_ps (w + 4 * v), input));
        }
    }

    for (; column < numColumns; ++column)
    {
        const __m128 input = _mm_set1_ps (x[column]);
        const float* w = weights + column * stride;

        for (int v = 0; v < numVectors; ++v)
            sums[0][v] = _mm_add_ps (sums[0][v], _mm_mul_ps (_mm_loadu_ps (w + 4 * v), input));
    }

    for (int v = 0; v < numVectors; ++v)
    {
        // In column order: the later partial sums finish last, so each waits for one addition only.
        for (int p = 1; p < partialSums; ++p)
            sums[0][v] = _mm_add_ps (sums[0][v], sums[p][v]);

        if constexpr (clampAtZero)
            sums[0][v] = _mm_max_ps (sums[0][v], _mm_setzero_ps());

        _mm_storeu_ps (y + 4 * v, sums[0][v]);
    }
}

template <bool clampAtZero>
void affineSse (const float* weights, const float* bias, int paddedRows, int numColumns, const float* x, float* y) noexcept
{
    int row = 0;

    for (; row + 24 <= paddedRows; row += 24)
        sseBlock<6, 2, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);

    for (; row + 16 <= paddedRows; row += 16)
        sseBlock<4, 2, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);

    for (; row < paddedRows; row += 8)
        sseBlock<2, 4, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);
}
#endif

#if RTNEURAL_DISPATCH
template <int numVectors, int partialSums, bool clampAtZero>
__attribute__ ((target ("avx"), always_inline)) inline void avxBlock (const float* weights, int stride, int numColumns,
                                                                    const float* bias, const float* x, float* y) noexcept
{
    __m256 sums[partialSums][numVectors];

    for (int v = 0; v < numVectors; ++v)
    {
        sums[0][v] = _mm256_loadu_ps (bias + 8 * v);

        for (int p = 1; p < partialSums; ++p)
            sums[p][v] = _mm256_setzero_ps();
    }

    int column = 0;

    for (; column + partialSums <= numColumns; column += partialSums)
    {
        for (int p = 0; p < partialSums; ++p)
        {
            const __m256 input = _mm256_broadcast_ss (x + column + p);
            const float* w = weights + (column + p) * stride;

            for (int v = 0; v < numVectors; ++v)
                sums[p][v] = _mm256_add_ps (sums[p][v], _mm256_mul_ps (_mm256_loadu_ps (w + 8 * v), input));
        }
    }

    for (; column < numColumns; ++column)
    {
        const __m256 input = _mm256_broadcast_ss (x + column);
        const float* w = weights + column * stride;

        for (int v = 0; v < numVectors; ++v)
            sums[0][v] = _mm256_add_ps (sums[0][v], _mm256_mul_ps (_mm256_loadu_ps (w + 8 * v), input));
    }

    for (int v = 0; v < numVectors; ++v)
    {
        // In column order: the later partial sums finish last, so each waits for one addition only.
        for (int p = 1; p < partialSums; ++p)
            sums[0][v] = _mm256_add_ps (sums[0][v], sums[p][v]);

        if constexpr (clampAtZero)
            sums[0][v] = _mm256_max_ps (sums[0][v], _mm256_setzero_ps());

        _mm256_storeu_ps (y + 8 * v, sums[0][v]);
    }
}

template <bool clampAtZero>
__attribute__ ((target ("avx"))) void affineAvx (const float* weights, const float* bias, int paddedRows, int numColumns,
                                               const float* x, float* y) noexcept
{
    int row = 0;

    for (; row + 24 <= paddedRows; row += 24)
        avxBlock<3, 2, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);

    for (; row + 16 <= paddedRows; row += 16)
        avxBlock<2, 4, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);

    for (; row < paddedRows; row += 8)
        avxBlock<1, 4, clampAtZero> (weights + row, paddedRows, numColumns, bias + row, x, y + row);
}

enum class VectorUnit
{
    sse,
    avx
};

inline VectorUnit getVectorUnit () noexcept
{
    static const VectorUnit unit = []
    {
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx"))
            return VectorUnit::avx;

        return VectorUnit::sse;
    }();

    return unit;
}
#endif

/** The fastest kernel this processor runs; with clampAtZero it applies relu as it stores. */
template <typename T>
AffineKernel<T> selectAffineKernel (bool clampAtZero) noexcept
{
    if constexpr (std::is_same_v<T, float>)
    {
#if RTNEURAL_DISPATCH
        if (getVectorUnit() == VectorUnit::avx)
            return { clampAtZero ? &affineAvx<true> : &affineAvx<false>, 8 };
#endif

#if RTNEURAL_SSE
        return { clampAtZero ? &affineSse<true> : &affineSse<false>, 8 };
#endif
    }

    return { clampAtZero ? &affineScalar<T, true> : &affineScalar<T, false>, 1 };
}

} // namespace RTNeural::detail
