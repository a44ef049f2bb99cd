/*
 * Puts the shared affine arithmetic behind the layer interface: a single transform member owns the
 * weights, the bias and the result buffer, and the running and filling calls are handed on to it.
 * Weights and bias start at zero and are filled value by value before the layer runs.
 */
#pragma once

#include "AffineTransform.h"
#include "Layer.h"

namespace RTNeural
{

/** A fully connected layer: activation (bias + W x). */
template <typename T>
class Dense final : public Layer<T>
{
public:
    Dense (int numInputs, int numOutputs, Activation activation = Activation::none)
        : Layer<T> (numInputs, numOutputs),
          transform (numInputs, numOutputs, activation)
    {
    }

    std::string getName () const override                { return "dense"; }
    Activation getActivation () const noexcept override   { return transform.getActivation(); }

    const T* forward (const T* input) noexcept override   { return transform.apply (input); }

    bool canRunBlocks () const noexcept override   { return transform.canRunBlocks(); }

    void forwardBlock (const T* input, T* output, int stride, int numFrames) noexcept override
    {
        transform.applyBlock (input, output, stride, numFrames);
    }

    // W has one row per output, so the output index comes first.
    void setWeight (int output, int input, T value) noexcept   { transform.getWeights() (output, input) = value; }
    void setBias (int output, T value) noexcept                { transform.getBias() (output) = value; }

private:
    AffineTransform<T> transform;
};

} // namespace RTNeural
