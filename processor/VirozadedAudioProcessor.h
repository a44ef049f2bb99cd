#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ProcessorPresetManager;

// The plug-in's processor: one per instance. Over-aligned so that the engine's
// message queue it holds keeps its cache-line layout.
class alignas (64) VirozadedAudioProcessor final : public juce::AudioProcessor,
                                                   public juce::ValueTree::Listener
{
public:
    VirozadedAudioProcessor();
    ~VirozadedAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();
    juce::File getPresetFolder() const;
    void editorChanged();

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirozadedAudioProcessor)
};
