#include <RTNeural/AffineKernel.h>
#include <RTNeural/AlignedArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

using RTNeural::detail::AffineKernel;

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
    std::vector<NamedKernel> kernels {
        { "scalar", { &affineScalar<float, false>, 1 }, false },
        { "scalar relu", { &affineScalar<float, true>, 1 }, true },
    };

#if RTNEURAL_SSE
    kernels.push_back ({ "sse", { &affineSse<false>, 8 }, false });
    kernels.push_back ({ "sse relu", { &affineSse<true>, 8 }, true });
#endif

#if RTNEURAL_DISPATCH
    if (getVectorUnit() != VectorUnit::sse)
    {
        kernels.push_back ({ "avx", { &affineAvx<false>, 8 }, false });
        kernels.push_back ({ "avx relu", { &affineAvx<true>, 8 }, true });
    }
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

} // namespace
