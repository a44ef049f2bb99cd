/*
 * Runs the affine kernels, which compute bias plus matrix times vector with an optional clamp at
 * zero, on random data over many matrix sizes. The one-frame kernels are compared within a
 * tolerance with a double precision sum. The block kernels are then compared bit for bit with the
 * one-frame kernel of the same entry, so the first test anchors the second. Both tests take their
 * candidates from one list built for the processor at hand.
 */
#include <RTNeural/AffineKernel.h>
#include <RTNeural/AlignedArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using RTNeural::detail::AffineKernel;

// A kernel with the name used in failure messages. clampsAtZero has to agree with the template
// argument of the functions, because the expected values are clamped according to it.
struct NamedKernel
{
    std::string name;
    AffineKernel<float> kernel;
    bool clampsAtZero;
};

// Every kernel this processor can run, not only the one the loader picks here.
std::vector<NamedKernel> getRunnableKernels ()
{
    using namespace RTNeural::detail;
    // The scalar pair has a row granule of 1, so its rows need no padding. The vector kernels
    // below use 8.
    std::vector<NamedKernel> kernels {
        { "scalar", { &affineScalar<float, false>, 1, &affineBlockScalar<float, false> }, false },
        { "scalar relu", { &affineScalar<float, true>, 1, &affineBlockScalar<float, true> }, true },
    };

#if RTNEURAL_DISPATCH
    kernels.push_back ({ "sse", { &affineSse<false>, 8, &affineBlockSse<false> }, false });
    kernels.push_back ({ "sse relu", { &affineSse<true>, 8, &affineBlockSse<true> }, true });

    // The processor is asked before each wider set is added, since running a kernel whose
    // instructions it lacks would end the program.
    if (getVectorUnit() != VectorUnit::sse)
    {
        kernels.push_back ({ "avx", { &affineAvx<false>, 8, &affineBlockAvx<false> }, false });
        kernels.push_back ({ "avx relu", { &affineAvx<true>, 8, &affineBlockAvx<true> }, true });

        if (__builtin_cpu_supports ("avx512f"))
        {
            // Only the block function differs from the AVX entry. The one-frame function is the
            // same, so the wider blocks must reproduce the bits of the AVX frames.
            kernels.push_back ({ "avx with avx-512 blocks", { &affineAvx<false>, 8, &affineBlockAvx512<false> }, false });
            kernels.push_back ({ "avx relu with avx-512 blocks", { &affineAvx<true>, 8, &affineBlockAvx512<true> }, true });
        }
    }
#elif RTNEURAL_SSE
    // Without a block function these entries take part in the first test only.
    kernels.push_back ({ "sse", { &affineSse<false>, 8, nullptr }, false });
    kernels.push_back ({ "sse relu", { &affineSse<true>, 8, nullptr }, true });
#endif

    return kernels;
}

TEST (AffineKernel, EveryKernelMatchesTheMatrixProductForEverySize)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& k : getRunnableKernels())
    {
        for (const int rows : { 1, 5, 8, 9, 16, 23, 24, 25, 40, 64, 70 })
        {
            for (const int columns : { 1, 2, 3, 5, 24, 31 })
            {
                // Kernels work on whole groups of rows, so 5 rows become 8 and 70 become 72 with a
                // granule of 8. Weights are stored column by column with paddedRows as the
                // distance between columns, and bias and output need the padded length too.
                const int paddedRows = RTNeural::detail::padToMultiple (rows, k.kernel.rowGranule);
                RTNeural::AlignedArray<float> weights ((size_t) (paddedRows * columns));
                RTNeural::AlignedArray<float> bias ((size_t) paddedRows);
                RTNeural::AlignedArray<float> y ((size_t) paddedRows);
                std::vector<float> x ((size_t) columns);

                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r)
                        weights[(size_t) (c * paddedRows + r)] = value (random);

                for (int r = 0; r < rows; ++r)
                    bias[(size_t) r] = value (random);

                for (auto& input : x)
                    input = value (random);

                k.kernel.run (weights.data(), bias.data(), paddedRows, columns, x.data(), y.data());

                // The padding rows are compared as well, because the kernel is told to produce
                // paddedRows outputs.
                for (int r = 0; r < paddedRows; ++r)
                {
                    double expected = bias[(size_t) r];

                    for (int c = 0; c < columns; ++c)
                        expected += (double) weights[(size_t) (c * paddedRows + r)] * (double) x[(size_t) c];

                    if (k.clampsAtZero)
                        expected = std::max (expected, 0.0);

                    // Float sums of up to 32 products of magnitude below 1.
                    ASSERT_NEAR (y[(size_t) r], expected, 1.0e-5)
                        << k.name << ", " << rows << " x " << columns << ", row " << r;
                }
            }
        }
    }
}

// The block path must not change a single output sample, so its kernels are held to the
// one-frame kernels' bits, not to a tolerance. The inputs include zeros of both signs, values
// whose products round differently in another order, and a NaN.
TEST (AffineKernel, EveryBlockKernelGivesTheOneFrameBitsForEverySize)
{
    std::mt19937 random (12);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    const float specials[] = { 0.0f, -0.0f, 1.0e30f, -1.0e30f, 1.0e-30f, std::numeric_limits<float>::quiet_NaN() };

    for (const auto& k : getRunnableKernels())
    {
        if (k.kernel.runBlock == nullptr)
            continue;

        for (const int rows : { 1, 5, 8, 9, 16, 23, 24, 25, 40, 64, 70 })
        {
            for (const int columns : { 1, 2, 3, 5, 24, 31 })
            {
                const int paddedRows = RTNeural::detail::padToMultiple (rows, k.kernel.rowGranule);
                // The frame count is a whole number of granules. The stride is 16 longer, so a
                // kernel that takes one for the other reads or writes the wrong places.
                constexpr int numFrames = 5 * RTNeural::detail::blockFrameGranule;
                constexpr int stride = numFrames + 16;
                RTNeural::AlignedArray<float> weights ((size_t) (paddedRows * columns));
                RTNeural::AlignedArray<float> bias ((size_t) paddedRows);
                RTNeural::AlignedArray<float> frame ((size_t) paddedRows);
                std::vector<float> planarInput ((size_t) (columns * stride));
                // Holds only the real rows, unlike frame. That is why runBlock receives both
                // paddedRows, to step through the weights, and rows, to know how many outputs to
                // write.
                std::vector<float> planarOutput ((size_t) (rows * stride));
                std::vector<float> x ((size_t) columns);

                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r)
                        weights[(size_t) (c * paddedRows + r)] = value (random);

                // A negative zero in the first row makes the starting value of the sum visible:
                // -0.0 plus -0.0 stays -0.0, while a sum begun at +0.0 would lose the sign.
                for (int r = 0; r < rows; ++r)
                    bias[(size_t) r] = r == 0 ? -0.0f : value (random);

                // About one input in 16 is a special value, and the rest are ordinary ones.
                for (auto& input : planarInput)
                    input = random() % 16 == 0 ? specials[random() % std::size (specials)] : value (random);

                k.kernel.runBlock (weights.data(), bias.data(), paddedRows, rows, columns, planarInput.data(), planarOutput.data(),
                                   stride, numFrames);

                for (int f = 0; f < numFrames; ++f)
                {
                    // Collects one frame from the planar layout, where sample f of channel c sits
                    // at c * stride + f. With stride 56, frame 3 of channel 2 is at 115.
                    for (int c = 0; c < columns; ++c)
                        x[(size_t) c] = planarInput[(size_t) (c * stride + f)];

                    k.kernel.run (weights.data(), bias.data(), paddedRows, columns, x.data(), frame.data());

                    // Bytes are compared because == would accept 0.0 for -0.0 and reject a NaN
                    // that matches itself.
                    for (int r = 0; r < rows; ++r)
                        ASSERT_EQ (std::memcmp (&planarOutput[(size_t) (r * stride + f)], &frame[(size_t) r], sizeof (float)), 0)
                            << k.name << ", " << rows << " x " << columns << ", row " << r << ", frame " << f << ": "
                            << planarOutput[(size_t) (r * stride + f)] << " instead of " << frame[(size_t) r];
                }
            }
        }
    }
}

} // namespace
