#pragma once

#include "Activation.h"

#include <string>

namespace RTNeural
{

/** One layer of a model: a map from the previous layer's outputs to its own. */
template <typename T>
class Layer
{
public:
    Layer (int numInputs, int numOutputs) noexcept
        : inSize (numInputs), outSize (numOutputs)
    {
    }

    virtual ~Layer() = default;

    /** The layer's type as a model file names it. */
    virtual std::string getName () const = 0;

    virtual Activation getActivation () const noexcept = 0;

    /** Clears whatever the layer remembers of earlier samples. */
    virtual void reset () noexcept {}

    /** Reads getInSize() values and returns getOutSize() values, valid until the next call. Never allocates. */
    virtual const T* forward (const T* input) noexcept = 0;

    /** True when a block of frames can go through at once: the output depends on the current input alone. */
    virtual bool canRunBlocks () const noexcept   { return false; }

    /**
        For a layer that canRunBlocks (): numFrames frames at once, planar, each of the getInSize ()
        rows of input and the getOutSize () rows of output stride values apart. numFrames is a
        multiple of detail::blockFrameGranule and at most stride. Gives the same bits as forward ()
        frame by frame. Never allocates.
    */
    virtual void forwardBlock (const T* /*input*/, T* /*output*/, int /*stride*/, int /*numFrames*/) noexcept {}

    int getInSize () const noexcept    { return inSize; }
    int getOutSize () const noexcept   { return outSize; }

private:
    int inSize;
    int outSize;
};

} // namespace RTNeural
