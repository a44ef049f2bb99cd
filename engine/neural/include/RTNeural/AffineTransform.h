#pragma once

#include "Activation.h"
#include "AffineKernel.h"
#include "AlignedArray.h"

#include <Eigen/Core>

namespace RTNeural
{

/**
    bias + W x followed by an activation, the arithmetic that dense and convolution layers share.

    W is stored column-major with its rows padded with zeros to a multiple of the kernel's row
    granule, so that every column is a run of whole vector registers and no kernel needs a tail.
*/
template <typename T>
class AffineTransform
{
public:
    AffineTransform (int numInputs, int numOutputs, Activation activationToUse)
        : inputs (numInputs),
          outputs (numOutputs),
          activation (activationToUse),
          kernel (detail::selectAffineKernel<T> (activationToUse == Activation::relu)),
          separateActivation (activationToUse == Activation::relu ? Activation::none : activationToUse),
          paddedOutputs (detail::padToMultiple (numOutputs, kernel.rowGranule)),
          weightStorage (static_cast<size_t> (paddedOutputs) * static_cast<size_t> (numInputs)),
          biasStorage (static_cast<size_t> (paddedOutputs)),
          result (static_cast<size_t> (paddedOutputs))
    {
    }

    int getNumInputs () const noexcept           { return inputs; }
    int getNumOutputs () const noexcept          { return outputs; }
    Activation getActivation () const noexcept   { return activation; }

    /** W as a matrix of getNumOutputs () rows and getNumInputs () columns. */
    auto getWeights () noexcept         { return Eigen::Map<Matrix, 0, Eigen::OuterStride<>> (weightStorage.data(), outputs, inputs, Eigen::OuterStride<> (paddedOutputs)); }
    auto getWeights () const noexcept   { return Eigen::Map<const Matrix, 0, Eigen::OuterStride<>> (weightStorage.data(), outputs, inputs, Eigen::OuterStride<> (paddedOutputs)); }

    auto getBias () noexcept         { return Eigen::Map<Vector> (biasStorage.data(), outputs); }
    auto getBias () const noexcept   { return Eigen::Map<const Vector> (biasStorage.data(), outputs); }

    bool canRunBlocks () const noexcept   { return kernel.runBlock != nullptr; }

    /**
        apply () for numFrames frames at once, planar: x holds getNumInputs () rows and y
        getNumOutputs () rows, each stride values apart. numFrames is a multiple of
        detail::blockFrameGranule and at most stride; needs canRunBlocks (). Gives the same bits as
        apply () frame by frame.
    */
    void applyBlock (const T* x, T* y, int stride, int numFrames) const noexcept
    {
        kernel.runBlock (weightStorage.data(), biasStorage.data(), paddedOutputs, outputs, inputs, x, y, stride, numFrames);

        for (int r = 0; r < outputs; ++r)
            applyActivation (separateActivation, y + r * stride, numFrames);
    }

    /** Returns the outputs, which stay valid until the next call. */
    const T* apply (const T* input) noexcept
    {
        kernel.run (weightStorage.data(), biasStorage.data(), paddedOutputs, inputs, input, result.data());
        applyActivation (separateActivation, result.data(), outputs);
        return result.data();
    }

private:
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;

    int inputs;
    int outputs;
    Activation activation;
    detail::AffineKernel<T> kernel;
    Activation separateActivation;   // what the kernel leaves to do; relu it does itself
    int paddedOutputs;
    AlignedArray<T> weightStorage;   // column-major, paddedOutputs rows, zero in the padding
    AlignedArray<T> biasStorage;
    AlignedArray<T> result;
};

} // namespace RTNeural
