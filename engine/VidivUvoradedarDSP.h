#pragma once

#include "engine/RTNeuralProcessor.h"

namespace vx
{
    class ProcessorServer;

    // The waveshaper stage: six neural models loaded from the compiled-in model
    // texts, of which each block runs the one its mode names (1 to 6). The models
    // are members rather than children, so a processing pass runs only this
    // node's own work.
    class VidivUvoradedarDSP final : public ProcessorBase
    {
    public:
        // Parses each model text once; a text that does not parse, or a model that
        // does not build, throws from here.
        explicit VidivUvoradedarDSP (ProcessorServer* owningServer);
        ~VidivUvoradedarDSP() override;

        void handleMessage (Message& message) override;

        // Prepares the six models too, so that no block they are given grows their work buffers.
        void prepare (juce::dsp::ProcessSpec spec) override;

        // "dsp/modelselect" chooses a model until the next block's mode replaces it;
        // a value that no int holds (NaN, infinite, out of range) is ignored.
        void parameterChanged (const juce::String& id, float value) override;

        // Runs the model numbered by mode; any other mode leaves the block as it is.
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode) override;

        void resetModels();

        int getSelectedModel() const noexcept { return selectedModel; }

    private:
        static constexpr int numModels = 6;

        RTNeuralProcessor* modelNumbered (int number) noexcept;

        ProcessorServer* server;
        RTNeuralProcessor model1, model2, model3, model4, model5, model6;
        int selectedModel = 1;
        bool enabled = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VidivUvoradedarDSP)
    };
}
