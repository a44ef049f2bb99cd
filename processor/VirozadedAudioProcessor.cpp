#include "processor/VirozadedAudioProcessor.h"

#include "editor/VirozadedAudioProcessorEditor.h"
#include "engine/RestoredState.h"
#include "engine/ValueTreeStreamCheck.h"
#include "processor/ProcessorPresetManager.h"
#include "resources/impulses/ImpulseResponses.h"

#include <cmath>

namespace
{
    const juce::String stateType { "Duzodu" };
    const juce::String presetFolderPath { "Devazivaz/Presets/Duzodu/" };
    const juce::String presetExtension { ".rud" };
    constexpr int reportedLatencySamples = 8;

    constexpr float highPassFrequency = 20.0f;
    constexpr float lowPassFrequency = 20000.0f;
    constexpr double gainRampSeconds = 0.1;
    constexpr float decibelFloor = -100.0f;
    constexpr float blendPosition = 1.0f;
    constexpr int modelWhileBiasOn = 4;
    constexpr int modelWhileBiasOff = 5;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    // Below 40 kHz a 20 kHz first-order low-pass has no stable design; keep its
    // cut-off under half the rate there. From 44.1 kHz up it is exactly 20 kHz.
    float lowPassFrequencyFor (double sampleRate)
    {
        return juce::jmin (lowPassFrequency, static_cast<float> (0.49 * sampleRate));
    }

    bool isUsableRate (double sampleRate)
    {
        return sampleRate > 0.0 && std::isfinite (sampleRate);
    }

    // A NaN counts as on, as any value other than 0 does.
    bool isOn (const std::atomic<float>& value)
    {
        return value.load() != 0.0f;
    }

    float gainFromDecibels (float decibels)
    {
        return juce::Decibels::decibelsToGain (decibels, decibelFloor);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, const char* label,
                                                          float minimum, float maximum, float step, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 },
                                                            name,
                                                            juce::NormalisableRange<float> { minimum, maximum, step, 1.0f },
                                                            defaultValue,
                                                            juce::AudioParameterFloatAttributes()
                                                                .withLabel (label)
                                                                .withCategory (juce::AudioProcessorParameter::genericParameter));
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, const char* label, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 },
                                                           name,
                                                           defaultValue,
                                                           juce::AudioParameterBoolAttributes()
                                                               .withLabel (label)
                                                               .withCategory (juce::AudioProcessorParameter::genericParameter));
    }
}

VirozadedAudioProcessor::VirozadedAudioProcessor()
{
    // Every filter owns a first-order coefficient object that each block updates
    // in place, so the audio thread never allocates one.
    for (auto* filter : { &highPass0, &highPass1 })
        filter->coefficients = new Coefficients (ArrayCoefficients::makeFirstOrderHighPass (44100.0, highPassFrequency));

    for (auto* filter : { &lowPass0, &lowPass1 })
        filter->coefficients = new Coefficients (ArrayCoefficients::makeFirstOrderLowPass (44100.0, lowPassFrequency));

    parameterState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (stateType),
                                                                           createParameterLayout());

    stereoSwitch = parameterState->getRawParameterValue ("tStereO power");
    fastSlowSwitch = parameterState->getRawParameterValue ("fastSloW power");
    biasSwitch = parameterState->getRawParameterValue ("biasOnOfF power");
    inputTrim = parameterState->getRawParameterValue ("inTrimgain");
    outputTrim = parameterState->getRawParameterValue ("outTrimgain");
    drive = parameterState->getRawParameterValue ("predrive");
    makeUp = parameterState->getRawParameterValue ("postgain");

    processorServer.setProcessor (this);
    processorServer.addComponent (&neuralBank, "dsp");

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *parameterState, getPresetFolder(), presetExtension);

    using namespace resources;
    irBlend1.addSlotFromMemory (irMono487Wav, irMono487WavSize, 1.0f, 0.0f);
    irBlend2.addSlotFromMemory (irStereo487Wav, irStereo487WavSize, 1.0f, 0.0f);
    irBlend3.addSlotFromMemory (irMono582Wav, irMono582WavSize, 1.0f, 0.0f);
    irBlend4.addSlotFromMemory (irStereo582Wav, irStereo582WavSize, 1.0f, 0.0f);
}

// Members go in reverse order: the preset manager before the parameter state it refers to.
VirozadedAudioProcessor::~VirozadedAudioProcessor() = default;

const juce::String VirozadedAudioProcessor::getName() const
{
    return "Duzodu";
}

void VirozadedAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Nothing can be prepared for a rate or a block size that is not positive (JUCE's
    // convolution would never return, or divide by zero). The processor stays as it
    // was, which processes safely: unprepared, the convolutions pass their input on.
    if (! isUsableRate (sampleRate) || maximumExpectedSamplesPerBlock <= 0)
        return;

    // With one input and two outputs the blocks still carry two channels, and
    // the blends and the engine must be ready for every channel they are given.
    const auto numChannels = juce::jmax (getMainBusNumInputChannels(), getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (maximumExpectedSamplesPerBlock),
                                        static_cast<juce::uint32> (numChannels) };

    for (auto* blend : { &irBlend1, &irBlend2, &irBlend3, &irBlend4 })
        blend->prepare (sampleRate, maximumExpectedSamplesPerBlock, numChannels, 0.0f);

    processorServer.prepareAll (spec);

    updateFilterCoefficients (sampleRate);

    for (auto* filter : { &highPass0, &highPass1, &lowPass0, &lowPass1 })
    {
        filter->prepare (spec);
        filter->reset();
    }

    for (auto* gain : { &inputGain, &outputGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    preparedBlockSize = maximumExpectedSamplesPerBlock;
    setLatencySamples (reportedLatencySamples);
}

void VirozadedAudioProcessor::releaseResources()
{
    for (auto* filter : { &highPass0, &highPass1, &lowPass0, &lowPass1 })
        filter->reset();
}

void VirozadedAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    updateFilterCoefficients (getSampleRate());

    // Read once, so that every part of the block hears the values of one moment.
    const ChainSettings settings { isOn (*stereoSwitch), isOn (*fastSlowSwitch), isOn (*biasSwitch),
                                   inputTrim->load(), outputTrim->load(), drive->load(), makeUp->load() };

    for (auto* blend : { &irBlend1, &irBlend2, &irBlend3, &irBlend4 })
        blend->setPosition (blendPosition);

    // Every stage is prepared for blocks of at most the prepared size (JUCE's gain
    // keeps a value per sample on the stack), so a longer block goes through in
    // pieces of that size, as the host could have sent it. A block of no samples
    // still sets the gains' targets.
    const auto pieceSize = preparedBlockSize > 0 ? preparedBlockSize : juce::jmax (1, numSamples);
    auto* const* channels = buffer.getArrayOfWritePointers();
    int start = 0;

    do
    {
        juce::AudioBuffer<float> piece (channels, buffer.getNumChannels(), start, juce::jmin (pieceSize, numSamples - start));
        processPiece (piece, midi, settings);
        start += piece.getNumSamples();
    }
    while (start < numSamples);
}

void VirozadedAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const ChainSettings& settings)
{
    const auto numSamples = buffer.getNumSamples();
    const auto filterBoth = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.setGainLinear (gainFromDecibels (settings.inputTrim + settings.drive));
    inputGain.process (context);

    const auto polarity = settings.bias ? 1.0f : -1.0f;

    if (buffer.getNumChannels() > 0)
        runFilter (lowPass0, buffer.getWritePointer (0), numSamples, polarity);

    if (filterBoth)
        runFilter (lowPass1, buffer.getWritePointer (1), numSamples, polarity);

    selectBlend (settings.stereo, settings.longResponses).process (buffer);

    processorServer.processAll (buffer, midi, settings.bias ? modelWhileBiasOn : modelWhileBiasOff);

    auto offset = settings.bias ? -0.5f : 1.0f;

    if (settings.longResponses)
        offset -= 7.5f;

    outputGain.setGainLinear (gainFromDecibels (offset + settings.makeUp + settings.outputTrim + 8.0f));

    if (buffer.getNumChannels() > 0)
        runFilter (highPass0, buffer.getWritePointer (0), numSamples, 1.0f);

    if (filterBoth)
        runFilter (highPass1, buffer.getWritePointer (1), numSamples, 1.0f);

    outputGain.process (context);
}

void VirozadedAudioProcessor::runFilter (juce::dsp::IIR::Filter<float>& filter, float* samples, int numSamples, float polarity)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = polarity * filter.processSample (samples[i]);

    // A sample that is not finite leaves the filter's state so, and every later
    // output with it; the last output shows it. Start the filter afresh.
    if (numSamples > 0 && ! std::isfinite (samples[numSamples - 1]))
        filter.reset();
}

void VirozadedAudioProcessor::updateFilterCoefficients (double sampleRate)
{
    // The wrappers set the rate before they prepare, so a rate that prepareToPlay
    // refused still reaches every block here: the filters keep what they had.
    if (! isUsableRate (sampleRate))
        return;

    // Assigning coefficient values reuses each object's storage.
    const auto highPass = ArrayCoefficients::makeFirstOrderHighPass (sampleRate, highPassFrequency);
    const auto lowPass = ArrayCoefficients::makeFirstOrderLowPass (sampleRate, lowPassFrequencyFor (sampleRate));

    *highPass0.coefficients = highPass;
    *highPass1.coefficients = highPass;
    *lowPass0.coefficients = lowPass;
    *lowPass1.coefficients = lowPass;
}

ImpulseResponseBlend& VirozadedAudioProcessor::selectBlend (bool stereo, bool longResponses)
{
    if (longResponses)
        return stereo ? irBlend4 : irBlend3;

    return stereo ? irBlend2 : irBlend1;
}

void VirozadedAudioProcessor::mixChannelsToScratch (int channel, const juce::AudioBuffer<float>& source)
{
    const auto numChannels = source.getNumChannels();
    const auto numSamples = source.getNumSamples();

    if (numChannels == 0)
        return;

    scratchBuffer.copyFrom (channel, 0, source, 0, 0, numSamples);

    for (int c = 1; c < numChannels; ++c)
        scratchBuffer.addFrom (channel, 0, source, c, 0, numSamples);

    if (numChannels > 1)
        scratchBuffer.applyGain (channel, 0, numSamples, 1.0f / static_cast<float> (numChannels));
}

double VirozadedAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VirozadedAudioProcessor::acceptsMidi() const { return true; }
bool VirozadedAudioProcessor::producesMidi() const { return false; }
bool VirozadedAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VirozadedAudioProcessor::createEditor()
{
    return new VirozadedAudioProcessorEditor (*this);
}

bool VirozadedAudioProcessor::hasEditor() const
{
    return true;
}

int VirozadedAudioProcessor::getNumPrograms() { return 1; }
int VirozadedAudioProcessor::getCurrentProgram() { return 0; }
void VirozadedAudioProcessor::setCurrentProgram (int) {}
const juce::String VirozadedAudioProcessor::getProgramName (int) { return {}; }
void VirozadedAudioProcessor::changeProgramName (int, const juce::String&) {}

void VirozadedAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the parameter state's lock, after the values still
    // waiting for its timer have gone into the tree, so a host may ask on any thread
    // and gets a value set a moment before.
    juce::MemoryOutputStream stream (destData, false);
    parameterState->copyState().writeToStream (stream);
}

void VirozadedAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // JUCE's reader trusts the bytes; refused bytes are handled like bytes that yield no tree.
    if (! vx::ValueTreeStreamCheck::accepts (data, static_cast<size_t> (sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    if (! tree.isValid())
        return;

    // A parameter the tree says nothing about keeps its value; one whose value is
    // not a finite number takes its default.
    vx::prepareRestoredState (tree, *parameterState);

    // Any decodable tree becomes the state, whatever its type. It is assigned under
    // the parameter state's lock, and redirects it, which re-binds every parameter.
    parameterState->replaceState (tree);
}

void VirozadedAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
}

juce::AudioProcessorValueTreeState::ParameterLayout VirozadedAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("highband", "HiBand", "HighBand", 0.0f, 1.0f, 1.0f, 1.0f),
                makeFloat ("lowband", "LoBand", "LowBand", 0.0f, 1.0f, 1.0f, 1.0f),
                makeFloat ("predrive", "PreAmp", "PreDrive", -30.0f, 0.0f, 0.001f, -30.0f),
                makeFloat ("postgain", "Post Gain", "PostGain", 0.0f, 30.0f, 0.001f, 30.0f),
                makeFloat ("inTrimgain", "InTrimgain Gain", "inTrimGain", -24.0f, 24.0f, 0.1f, 0.0f),
                makeFloat ("outTrimgain", "OutTrimgain Gain", "outTrimGain", -24.0f, 24.0f, 0.1f, 0.0f),
                makeBool ("tStereO power", "TStereO Power", "tStereO Power", false),
                makeBool ("fastSloW power", "FastSloW Power", "fastSloW Power", false),
                makeBool ("biasOnOfF power", "BiasOnOfF Power", "biasOnOfF Power", false),
                makeBool ("linkOnOfF power", "LinkOnOfF Power", "linkOnOfF Power", true));

    return layout;
}

juce::AudioProcessorValueTreeState& VirozadedAudioProcessor::getValueTreeState()
{
    return *parameterState;
}

ProcessorPresetManager& VirozadedAudioProcessor::getPresetManager()
{
    return *presetManager;
}

juce::File VirozadedAudioProcessor::getPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (presetFolderPath);
}

void VirozadedAudioProcessor::editorChanged()
{
}
