#include "engine/RTNeuralProcessor.h"

#include <RTNeural/RTNeural.h>

#include <stdexcept>
#include <string>

namespace vx
{
    namespace
    {
        std::unique_ptr<RTNeural::Model<float>> buildModel (const nlohmann::json& modelJson)
        {
            auto model = RTNeural::json_parser::parseJson<float> (modelJson, true);

            // forward () is handed one sample; a wider input would read past it.
            if (model != nullptr && model->getInSize() != 1)
                throw std::invalid_argument ("a model run on audio must read exactly one input value, not " + std::to_string (model->getInSize()));

            return model;
        }
    } // namespace

    RTNeuralProcessor::RTNeuralProcessor() = default;

    RTNeuralProcessor::~RTNeuralProcessor() = default;

    void RTNeuralProcessor::handleMessage (Message&)
    {
    }

    void RTNeuralProcessor::pathAssigned (std::vector<std::string>)
    {
    }

    void RTNeuralProcessor::prepare (juce::dsp::ProcessSpec spec)
    {
        sampleRate = static_cast<int> (spec.sampleRate);
        blockSize = static_cast<int> (spec.maximumBlockSize);

        workBuffer.setSize (2, blockSize);
        resetModels();
    }

    void RTNeuralProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int)
    {
        const auto blockChannels = buffer.getNumChannels();

        if (blockChannels == 0 || ! hasModel())
            return;

        // Keeping the allocation means a block no larger than any before allocates nothing.
        workBuffer.makeCopyOf (buffer, true);
        buffer.clear();

        const auto numSamples = workBuffer.getNumSamples();

        // A model without memory runs the whole block through one layer at a time.
        auto* left = workBuffer.getWritePointer (0);
        channel0Model->forwardBlock (left, left, numSamples);

        buffer.addFrom (0, 0, workBuffer, 0, 0, numSamples);

        if (blockChannels >= 2)
        {
            auto* right = workBuffer.getWritePointer (1);
            channel1Model->forwardBlock (right, right, numSamples);

            buffer.addFrom (1, 0, workBuffer, 1, 0, numSamples);
        }
    }

    void RTNeuralProcessor::loadModel (nlohmann::json modelJson)
    {
        // Both are built before either is replaced, so a failing load keeps the old pair.
        auto model0 = buildModel (modelJson);
        auto model1 = buildModel (modelJson);

        if (model0 == nullptr || model1 == nullptr)
        {
            model0.reset();
            model1.reset();
        }

        channel0Model = std::move (model0);
        channel1Model = std::move (model1);
        resetModels();
    }

    void RTNeuralProcessor::resetModels()
    {
        if (channel0Model != nullptr)
            channel0Model->reset();

        if (channel1Model != nullptr)
            channel1Model->reset();
    }

    bool RTNeuralProcessor::hasModel() const noexcept
    {
        return channel0Model != nullptr && channel1Model != nullptr;
    }
} // namespace vx
