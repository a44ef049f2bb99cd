#pragma once

#include "AffineKernel.h"
#include "AlignedArray.h"
#include "Layer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace RTNeural
{

/** A chain of layers run one input frame at a time. */
template <typename T>
class Model
{
public:
    explicit Model (int numInputs)
        : inSize (numInputs)
    {
    }

    /** Appends a layer; its input size must be the current output size. */
    void addLayer (std::unique_ptr<Layer<T>> layer)
    {
        if (layer == nullptr)
            throw std::invalid_argument ("RTNeural: cannot add an empty layer");

        if (layer->getInSize() != getOutSize())
            throw std::invalid_argument ("RTNeural: a " + layer->getName() + " layer reading " + std::to_string (layer->getInSize())
                                         + " values cannot follow one giving " + std::to_string (getOutSize()));

        layers.push_back (std::move (layer));
        prepareBlocks();
    }

    void reset () noexcept
    {
        for (auto& layer : layers)
            layer->reset();
    }

    /** Runs getInSize() values through every layer and returns the last layer's first output. Never allocates. */
    T forward (const T* input) noexcept
    {
        outputs = input;

        for (auto& layer : layers)
            outputs = layer->forward (outputs);

        return outputs[0];
    }

    /** True when forwardBlock () runs each layer over many frames at once: no layer remembers earlier frames. */
    bool canRunBlocks () const noexcept   { return blockBuffers[0].getSize() > 0; }

    /**
        forward () for numFrames frames of getInSize () values each, one after the other in input,
        writing each frame's result to output, which may be input itself. Gives the same bits as
        calling forward () frame by frame; a model that cannot run blocks is run exactly so. Never
        allocates.
    */
    void forwardBlock (const T* input, T* output, int numFrames) noexcept
    {
        if (! canRunBlocks())
        {
            for (int f = 0; f < numFrames; ++f)
                output[f] = forward (input + f * inSize);

            return;
        }

        for (int start = 0; start < numFrames; start += blockFrames)
        {
            const int count = std::min (blockFrames, numFrames - start);
            T* in = blockBuffers[0].data();
            T* out = blockBuffers[1].data();

            for (int f = 0; f < count; ++f)
                for (int i = 0; i < inSize; ++i)
                    in[i * blockFrames + f] = input[(start + f) * inSize + i];

            // Frames past count hold what an earlier chunk left there; their results are not used.
            const int paddedCount = detail::padToMultiple (count, detail::blockFrameGranule);

            for (auto& layer : layers)
            {
                layer->forwardBlock (in, out, blockFrames, paddedCount);
                std::swap (in, out);
            }

            std::copy (in, in + count, output + start);
        }
    }

    /** The last layer's outputs from the latest forward (), or its input for a model without layers. */
    const T* getOutputs () const noexcept   { return outputs; }

    int getInSize () const noexcept    { return inSize; }
    int getOutSize () const noexcept   { return layers.empty() ? inSize : layers.back()->getOutSize(); }

    int getNumLayers () const noexcept               { return static_cast<int> (layers.size()); }
    const Layer<T>& getLayer (int index) const       { return *layers.at (static_cast<size_t> (index)); }

private:
    // Frames per chunk: the planar buffers of a chunk stay in the first-level cache for the
    // shipped layer sizes. Wider layers run frame by frame rather than hold large buffers.
    static constexpr int blockFrames = 64;
    static constexpr int maxBlockRows = 1024;
    static_assert (blockFrames % detail::blockFrameGranule == 0);

    void prepareBlocks ()
    {
        int rows = inSize;
        bool memoryless = true;

        for (auto& layer : layers)
        {
            rows = std::max (rows, layer->getOutSize());
            memoryless = memoryless && layer->canRunBlocks();
        }

        const auto size = memoryless && rows <= maxBlockRows ? static_cast<size_t> (rows) * blockFrames : size_t { 0 };

        if (size != blockBuffers[0].getSize())
            for (auto& buffer : blockBuffers)
                buffer = AlignedArray<T> (size);
    }

    int inSize;
    std::vector<std::unique_ptr<Layer<T>>> layers;
    const T* outputs = nullptr;
    AlignedArray<T> blockBuffers[2] { AlignedArray<T> (0), AlignedArray<T> (0) };   // a chunk's inputs and outputs, planar
};

} // namespace RTNeural
