#pragma once

#include <algorithm>
#include <cstring>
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

/**
    The same map over many frames at once, for the numRows real rows of W: x holds numColumns rows
    and y numRows rows of frames, each row stride values apart (planar). numFrames is a multiple of
    blockFrameGranule, and stride at least numFrames. Every value it writes equals, bit for bit, the
    one that the kernel's one-frame function gives for that frame.
*/
template <typename T>
using AffineBlockFunction = void (*) (const T* weights, const T* bias, int paddedRows, int numRows, int numColumns,
                                      const T* x, T* y, int stride, int numFrames) noexcept;

template <typename T>
struct AffineKernel
{
    AffineFunction<T> run;
    int rowGranule;
    AffineBlockFunction<T> runBlock;
};

constexpr int blockFrameGranule = 16;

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

template <typename T, bool clampAtZero>
void affineBlockScalar (const T* weights, const T* bias, int paddedRows, int numRows, int numColumns,
                        const T* x, T* y, int stride, int numFrames) noexcept
{
    for (int r = 0; r < numRows; ++r)
    {
        for (int f = 0; f < numFrames; ++f)
        {
            T sum = bias[r];

            for (int c = 0; c < numColumns; ++c)
                sum += weights[c * paddedRows + r] * x[c * stride + f];

            if constexpr (clampAtZero)
                sum = sum > T (0) ? sum : T (0);

            y[r * stride + f] = sum;
        }
    }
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

#if RTNEURAL_DISPATCH
// The block kernels lay frames along the vector lanes instead of rows, so no row is padded and
// every lane does useful work, and many frames are in flight to hide the additions' latency. Each
// row keeps the partial sums that the one-frame kernel of the same vector unit gives it, combined
// in the same order, so every frame's result is the same to the last bit.
#define RTNEURAL_UNROLL _Pragma ("GCC unroll 16")

typedef float FloatVector4 __attribute__ ((vector_size (16)));
typedef float FloatVector8 __attribute__ ((vector_size (32)));
typedef float FloatVector16 __attribute__ ((vector_size (64)));

// The same vectors read from and written to any float address.
template <typename Vector>
struct UnalignedVector;

template <>
struct UnalignedVector<FloatVector4>
{
    typedef float type __attribute__ ((vector_size (16), aligned (4), may_alias));
};

template <>
struct UnalignedVector<FloatVector8>
{
    typedef float type __attribute__ ((vector_size (32), aligned (4), may_alias));
};

template <>
struct UnalignedVector<FloatVector16>
{
    typedef float type __attribute__ ((vector_size (64), aligned (4), may_alias));
};

/**
    Keeps a product from being fused with the addition that follows it: where the target has
    fused multiply-adds (every AVX-512 one does), the compiler may otherwise contract the two, and
    the one-frame kernels round the product first. GCC contracts across statements, so the product
    passes through an empty asm; clang is told not to contract where the sums are made.
*/
#if defined (__clang__)
 #define RTNEURAL_NO_CONTRACTION _Pragma ("clang fp contract(off)")

template <typename Vector>
RTNEURAL_ALWAYS_INLINE Vector& unfused (Vector& product) noexcept
{
    return product;
}
#else
 #define RTNEURAL_NO_CONTRACTION

template <typename Vector>
RTNEURAL_ALWAYS_INLINE Vector& unfused (Vector& product) noexcept
{
    __asm__ ("" : "+v" (product));
    return product;
}
#endif

template <typename Vector>
RTNEURAL_ALWAYS_INLINE const typename UnalignedVector<Vector>::type& vectorAt (const float* source) noexcept
{
    return *reinterpret_cast<const typename UnalignedVector<Vector>::type*> (source);
}

// GCC 12 takes the broadcasts that set the sums below for reads of the sums themselves.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

/**
    numRows rows of y over numVectors vectors of frames; every pointer is at the tile's first row and
    frame. A value is spread over the lanes as value - {}, which keeps every value as it is, -0 and
    NaN included (0 + value would turn -0 into +0).
*/
template <typename Vector, int partialSums, bool clampAtZero, int numRows, int numVectors>
RTNEURAL_ALWAYS_INLINE void planarTile (const float* weights, int paddedRows, int numColumns, const float* bias,
                                        const float* x, float* y, int stride) noexcept
{
    RTNEURAL_NO_CONTRACTION
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    Vector sums[numRows][partialSums][numVectors];

    RTNEURAL_UNROLL
    for (int r = 0; r < numRows; ++r)
    {
        RTNEURAL_UNROLL
        for (int v = 0; v < numVectors; ++v)
        {
            sums[r][0][v] = bias[r] - Vector {};

            RTNEURAL_UNROLL
            for (int p = 1; p < partialSums; ++p)
                sums[r][p][v] = Vector {};
        }
    }

    // Column c goes to partial sum c % partialSums, and the columns past the last whole group to
    // the first, as in the one-frame kernels.
    int column = 0;

    for (; column + partialSums <= numColumns; column += partialSums)
    {
        RTNEURAL_UNROLL
        for (int p = 0; p < partialSums; ++p)
        {
            const float* inputs = x + (column + p) * stride;

            RTNEURAL_UNROLL
            for (int r = 0; r < numRows; ++r)
            {
                const Vector weight = weights[(column + p) * paddedRows + r] - Vector {};

                RTNEURAL_UNROLL
                for (int v = 0; v < numVectors; ++v)
                {
                    Vector product = weight * vectorAt<Vector> (inputs + v * lanes);
                    sums[r][p][v] = sums[r][p][v] + unfused (product);
                }
            }
        }
    }

    for (; column < numColumns; ++column)
    {
        const float* inputs = x + column * stride;

        RTNEURAL_UNROLL
        for (int r = 0; r < numRows; ++r)
        {
            const Vector weight = weights[column * paddedRows + r] - Vector {};

            RTNEURAL_UNROLL
            for (int v = 0; v < numVectors; ++v)
            {
                Vector product = weight * vectorAt<Vector> (inputs + v * lanes);
                sums[r][0][v] = sums[r][0][v] + unfused (product);
            }
        }
    }

    RTNEURAL_UNROLL
    for (int r = 0; r < numRows; ++r)
    {
        RTNEURAL_UNROLL
        for (int v = 0; v < numVectors; ++v)
        {
            auto sum = sums[r][0][v];

            RTNEURAL_UNROLL
            for (int p = 1; p < partialSums; ++p)
                sum = sum + sums[r][p][v];

            if constexpr (clampAtZero)
                sum = sum > Vector {} ? sum : Vector {};

            *reinterpret_cast<typename UnalignedVector<Vector>::type*> (y + r * stride + v * lanes) = sum;
        }
    }
}

#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif

template <typename Vector, int partialSums, bool clampAtZero, int numRows>
RTNEURAL_ALWAYS_INLINE void planarRowTile (const float* weights, int paddedRows, int numColumns, const float* bias,
                                           const float* x, float* y, int stride, int numFrames) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int sumsInRegisters = sizeof (Vector) == 64 ? 24 : 12;
    constexpr int numVectors = sumsInRegisters / (numRows * partialSums) > 0 ? sumsInRegisters / (numRows * partialSums) : 1;
    int frame = 0;

    for (; frame + numVectors * lanes <= numFrames; frame += numVectors * lanes)
        planarTile<Vector, partialSums, clampAtZero, numRows, numVectors> (weights, paddedRows, numColumns, bias, x + frame, y + frame, stride);

    // Short blocks still keep two vectors of frames in flight where they can.
    if constexpr (numVectors > 2)
        for (; frame + 2 * lanes <= numFrames; frame += 2 * lanes)
            planarTile<Vector, partialSums, clampAtZero, numRows, 2> (weights, paddedRows, numColumns, bias, x + frame, y + frame, stride);

    for (; frame < numFrames; frame += lanes)
        planarTile<Vector, partialSums, clampAtZero, numRows, 1> (weights, paddedRows, numColumns, bias, x + frame, y + frame, stride);
}

/** Rows rowBegin to rowEnd, each summed over partialSums partial sums. */
template <typename Vector, int partialSums, bool clampAtZero>
RTNEURAL_ALWAYS_INLINE void planarRows (const float* weights, const float* bias, int paddedRows, int rowBegin, int rowEnd,
                                        int numColumns, const float* x, float* y, int stride, int numFrames) noexcept
{
    constexpr int tileRows = partialSums == 2 ? (sizeof (Vector) == 64 ? 4 : 3) : 1;
    int row = rowBegin;

    for (; row + tileRows <= rowEnd; row += tileRows)
        planarRowTile<Vector, partialSums, clampAtZero, tileRows> (weights + row, paddedRows, numColumns, bias + row, x,
                                                                  y + row * stride, stride, numFrames);

    for (; row < rowEnd; ++row)
        planarRowTile<Vector, partialSums, clampAtZero, 1> (weights + row, paddedRows, numColumns, bias + row, x,
                                                           y + row * stride, stride, numFrames);
}

/** The rows below twoSumRows over two partial sums, the rest over four, as the one-frame kernel sums them. */
template <typename Vector, bool clampAtZero>
RTNEURAL_ALWAYS_INLINE void planarAffine (int twoSumRows, const float* weights, const float* bias, int paddedRows, int numRows,
                                          int numColumns, const float* x, float* y, int stride, int numFrames) noexcept
{
    twoSumRows = std::min (twoSumRows, numRows);
    planarRows<Vector, 2, clampAtZero> (weights, bias, paddedRows, 0, twoSumRows, numColumns, x, y, stride, numFrames);
    planarRows<Vector, 4, clampAtZero> (weights, bias, paddedRows, twoSumRows, numRows, numColumns, x, y, stride, numFrames);
}

template <bool clampAtZero>
void affineBlockSse (const float* weights, const float* bias, int paddedRows, int numRows, int numColumns,
                     const float* x, float* y, int stride, int numFrames) noexcept
{
    // affineSse: blocks of 24 rows and then one of 16 over two partial sums, the last 8 over four.
    auto twoSumRows = paddedRows / 24 * 24;

    if (paddedRows - twoSumRows >= 16)
        twoSumRows += 16;

    planarAffine<FloatVector4, clampAtZero> (twoSumRows, weights, bias, paddedRows, numRows, numColumns, x, y, stride, numFrames);
}

// affineAvx, the one-frame kernel wherever AVX is, sums blocks of 24 rows over two partial sums
// and the rest over four; the AVX-512 block kernel follows it too.
template <bool clampAtZero>
__attribute__ ((target ("avx"))) void affineBlockAvx (const float* weights, const float* bias, int paddedRows, int numRows,
                                                    int numColumns, const float* x, float* y, int stride, int numFrames) noexcept
{
    planarAffine<FloatVector8, clampAtZero> (paddedRows / 24 * 24, weights, bias, paddedRows, numRows, numColumns, x, y, stride, numFrames);
}

template <bool clampAtZero>
__attribute__ ((target ("avx512f"))) void affineBlockAvx512 (const float* weights, const float* bias, int paddedRows, int numRows,
                                                           int numColumns, const float* x, float* y, int stride, int numFrames) noexcept
{
    planarAffine<FloatVector16, clampAtZero> (paddedRows / 24 * 24, weights, bias, paddedRows, numRows, numColumns, x, y, stride, numFrames);
}
#endif

/**
    The fastest kernel this processor runs; with clampAtZero it applies relu as it stores. Its
    runBlock is null where no block kernel matches the one-frame kernel bit for bit.
*/
template <typename T>
AffineKernel<T> selectAffineKernel (bool clampAtZero) noexcept
{
    if constexpr (std::is_same_v<T, float>)
    {
#if RTNEURAL_DISPATCH
        if (getVectorUnit() == VectorUnit::avx)
        {
            if (__builtin_cpu_supports ("avx512f"))
                return { clampAtZero ? &affineAvx<true> : &affineAvx<false>, 8,
                         clampAtZero ? &affineBlockAvx512<true> : &affineBlockAvx512<false> };

            return { clampAtZero ? &affineAvx<true> : &affineAvx<false>, 8,
                     clampAtZero ? &affineBlockAvx<true> : &affineBlockAvx<false> };
        }

        return { clampAtZero ? &affineSse<true> : &affineSse<false>, 8,
                 clampAtZero ? &affineBlockSse<true> : &affineBlockSse<false> };
#elif RTNEURAL_SSE
        return { clampAtZero ? &affineSse<true> : &affineSse<false>, 8, nullptr };
#endif
    }

    return { clampAtZero ? &affineScalar<T, true> : &affineScalar<T, false>, 1,
             clampAtZero ? &affineBlockScalar<T, true> : &affineBlockScalar<T, false> };
}

} // namespace RTNeural::detail
