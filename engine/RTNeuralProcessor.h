#pragma once

#include "engine/ProcessorBase.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace RTNeural
{
    template <typename T>
    class Model;
}

namespace vx
{
    // Runs one neural network on audio, sample by sample: two independent copies of
    // the model, one for channel 0 and one for channel 1, each with its own state.
    // Channels above 1 come out silent.
    class RTNeuralProcessor : public virtual ProcessorBase
    {
    public:
        RTNeuralProcessor();
        ~RTNeuralProcessor() override;

        void handleMessage (Message& message) override;
        void pathAssigned (std::vector<std::string> newPath) override;
        void prepare (juce::dsp::ProcessSpec spec) override;

        // Before a model is loaded the block passes through unchanged.
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode) override;

        // Builds both channel models from one model description and resets them.
        // Throws what the model loader throws, and std::invalid_argument for a model
        // that does not read exactly one input value; either way the models held
        // before stay. When the loader gives no model, the processor holds none.
        void loadModel (nlohmann::json modelJson);

        void resetModels();

        bool hasModel() const noexcept;

    private:
        std::unique_ptr<RTNeural::Model<float>> channel0Model;
        std::unique_ptr<RTNeural::Model<float>> channel1Model;
        juce::AudioBuffer<float> workBuffer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTNeuralProcessor)
    };
} // namespace vx
