#pragma once

#include "Layer.h"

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

    /** The last layer's outputs from the latest forward (), or its input for a model without layers. */
    const T* getOutputs () const noexcept   { return outputs; }

    int getInSize () const noexcept    { return inSize; }
    int getOutSize () const noexcept   { return layers.empty() ? inSize : layers.back()->getOutSize(); }

    int getNumLayers () const noexcept               { return static_cast<int> (layers.size()); }
    const Layer<T>& getLayer (int index) const       { return *layers.at (static_cast<size_t> (index)); }

private:
    int inSize;
    std::vector<std::unique_ptr<Layer<T>>> layers;
    const T* outputs = nullptr;
};

} // namespace RTNeural
