/*
 * Runs audio through an input gain, a low-pass per channel, one of four impulse-response blends,
 * the engine behind processorServer, a high-pass and an output gain. prepareToPlay readies these
 * stages; processBlock then reads the parameters once and hands the buffer to processPiece in
 * pieces no longer than the prepared size. The parameter state links the two sides: the audio code
 * reads its atomics, while saving, restoring and the preset manager work on its tree.
 */
#pragma once

#include "engine/ProcessorServer.h"
#include "engine/VidivUvoradedarDSP.h"
#include "processor/GainReductionMeterTask.h"
#include "processor/ImpulseResponseBlend.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

class ProcessorPresetManager;

// The plug-in's processor: one per instance. Over-aligned so that the engine's
// message queue it holds keeps its cache-line layout.
class alignas (64) VirozadedAudioProcessor final : public juce::AudioProcessor,
                                                   public juce::ValueTree::Listener
{
public:
    VirozadedAudioProcessor();
    // Defined in the .cpp, where ProcessorPresetManager is a complete type; the unique_ptr below
    // cannot delete a type that is only forward-declared.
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

    // The ids given here must match those the constructor looks up: an unknown id yields a null
    // pointer, which processBlock would dereference.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();
    juce::File getPresetFolder() const;
    void editorChanged();

    // Averages every channel of the source into one channel of the scratch buffer,
    // which must already be large enough.
    void mixChannelsToScratch (int channel, const juce::AudioBuffer<float>& source);

private:
    // The parameter values that act on the sound, as one block reads them.
    struct ChainSettings
    {
        // processBlock fills this struct by position, so reordering fields of the same type still
        // compiles but swaps their meaning.
        bool stereo, longResponses, bias;
        float inputTrim, outputTrim, drive, makeUp;
    };

    // Input gain is trim plus drive in decibels. Output gain adds make-up, trim, 8 and an offset:
    // with bias and longResponses on, the offset is -0.5 - 7.5 = -8, leaving just make-up plus
    // trim.
    void processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const ChainSettings& settings);
    static void runFilter (juce::dsp::IIR::Filter<float>& filter, float* samples, int numSamples, float polarity);
    // Writes through the coefficient objects the constructor allocated, so those must exist first.
    // At 32 kHz the low-pass cut-off becomes 0.49 * 32000 = 15680 Hz.
    void updateFilterCoefficients (double sampleRate);
    // longResponses picks the pair 3 and 4 over 1 and 2, and stereo picks the second of the pair;
    // all four stay prepared, so switching loads nothing.
    ImpulseResponseBlend& selectBlend (bool stereo, bool longResponses);

    vx::ProcessorServer processorServer;
    // Each filter holds one channel's history, so channels 0 and 1 need their own; channels past
    // the second are not filtered.
    juce::dsp::IIR::Filter<float> highPass0, highPass1;
    juce::dsp::IIR::Filter<float> lowPass0, lowPass1;
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;
    ImpulseResponseBlend irBlend1, irBlend2, irBlend3, irBlend4;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    vx::VidivUvoradedarDSP neuralBank { &processorServer };
    juce::dsp::Gain<float> inputGain, outputGain;
    GainReductionMeter::BackgroundTask gainReductionTask { "Gain Reduction Meter Background Task" };
    juce::AudioBuffer<float> scratchBuffer;

    // The parameters the chain reads, looked up once.
    std::atomic<float>* stereoSwitch = nullptr;
    // Feeds ChainSettings::longResponses. Like its neighbours it points into parameterState, which
    // owns the value.
    std::atomic<float>* fastSlowSwitch = nullptr;
    std::atomic<float>* biasSwitch = nullptr;
    std::atomic<float>* inputTrim = nullptr;
    std::atomic<float>* outputTrim = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* makeUp = nullptr;

    // With 512 prepared, a block of 1200 samples runs as 512, 512 and 176; while this is 0, a
    // block runs whole.
    int preparedBlockSize = 0; // 0 until the first prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirozadedAudioProcessor)
};
