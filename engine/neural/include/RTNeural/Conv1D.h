#pragma once

#include "AffineTransform.h"
#include "Layer.h"

#include <Eigen/Core>

namespace RTNeural
{

/**
    A causal dilated convolution over time, one input frame per call.

    Kernel position k of K weighs the input (K - 1 - k) * dilation samples back, so the last
    position meets the current sample. A kernel of size 1 sees only the current sample and keeps
    no history, whatever the dilation.
*/
template <typename T>
class Conv1D final : public Layer<T>
{
public:
    Conv1D (int numInputs, int numOutputs, int kernelSizeToUse, int dilationToUse, Activation activation = Activation::none)
        : Layer<T> (numInputs, numOutputs),
          kernelSize (kernelSizeToUse),
          dilation (dilationToUse),
          transform (numInputs * kernelSizeToUse, numOutputs, activation),
          history (Matrix::Zero (numInputs, kernelSizeToUse > 1 ? (kernelSizeToUse - 1) * dilationToUse + 1 : 0)),
          taps (Vector::Zero (kernelSizeToUse > 1 ? numInputs * kernelSizeToUse : 0))
    {
    }

    std::string getName () const override                { return "conv1d"; }
    Activation getActivation () const noexcept override   { return transform.getActivation(); }

    int getKernelSize () const noexcept   { return kernelSize; }
    int getDilation () const noexcept     { return dilation; }

    void reset () noexcept override
    {
        history.setZero();
        writeFrame = 0;
    }

    const T* forward (const T* input) noexcept override
    {
        if (kernelSize == 1)
            return transform.apply (input);

        const int numInputs = this->getInSize();
        const int numFrames = static_cast<int> (history.cols());

        for (int i = 0; i < numInputs; ++i)
            history (i, writeFrame) = input[i];

        // Gather the frames the kernel meets into one contiguous column, oldest first.
        for (int k = 0; k < kernelSize; ++k)
        {
            int frame = writeFrame - (kernelSize - 1 - k) * dilation;

            if (frame < 0)
                frame += numFrames;

            for (int i = 0; i < numInputs; ++i)
                taps (k * numInputs + i) = history (i, frame);
        }

        if (++writeFrame == numFrames)
            writeFrame = 0;

        return transform.apply (taps.data());
    }

    bool canRunBlocks () const noexcept override   { return kernelSize == 1 && transform.canRunBlocks(); }

    void forwardBlock (const T* input, T* output, int stride, int numFrames) noexcept override
    {
        transform.applyBlock (input, output, stride, numFrames);
    }

    void setWeight (int kernelPosition, int input, int output, T value) noexcept
    {
        transform.getWeights() (output, kernelPosition * this->getInSize() + input) = value;
    }

    void setBias (int output, T value) noexcept   { transform.getBias() (output) = value; }

private:
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;

    int kernelSize;
    int dilation;
    AffineTransform<T> transform;
    Matrix history;   // one column per remembered input frame, used as a ring
    Vector taps;
    int writeFrame = 0;
};

} // namespace RTNeural
