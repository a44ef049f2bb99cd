#include "processor/VirozadedAudioProcessor.h"

#include "editor/VirozadedAudioProcessorEditor.h"
#include "engine/ValueTreeStreamCheck.h"
#include "processor/ProcessorPresetManager.h"
#include "resources/impulses/ImpulseResponses.h"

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

    // A NaN counts as on, as any value other than 0 does.
    bool isOn (const std::atomic<float>& value)
    {
        return value.load() != 0.0f;
    }

    float gainFromDecibels (float decibels)
    {
        return juce::Decibels::decibelsToGain (decibels, decibelFloor);
    }

    // How the parameter state names its entries.
    const juce::Identifier parameterEntryType { "PARAM" };
    const juce::Identifier parameterIdProperty { "id" };
    const juce::Identifier parameterValueProperty { "value" };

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
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = getTotalNumInputChannels(); channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    updateFilterCoefficients (getSampleRate());

    const bool stereo = isOn (*stereoSwitch);
    const bool longResponses = isOn (*fastSlowSwitch);
    const bool bias = isOn (*biasSwitch);

    for (auto* blend : { &irBlend1, &irBlend2, &irBlend3, &irBlend4 })
        blend->setPosition (blendPosition);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.setGainLinear (gainFromDecibels (inputTrim->load() + drive->load()));
    inputGain.process (context);

    const auto filterBoth = numOutputs >= 2 && buffer.getNumChannels() >= 2;
    const auto polarity = bias ? 1.0f : -1.0f;

    if (buffer.getNumChannels() > 0)
    {
        auto* left = buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            left[i] = polarity * lowPass0.processSample (left[i]);
    }

    if (filterBoth)
    {
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            right[i] = polarity * lowPass1.processSample (right[i]);
    }

    selectBlend (stereo, longResponses).process (buffer);

    processorServer.processAll (buffer, midi, bias ? modelWhileBiasOn : modelWhileBiasOff);

    auto offset = bias ? -0.5f : 1.0f;

    if (longResponses)
        offset -= 7.5f;

    outputGain.setGainLinear (gainFromDecibels (offset + makeUp->load() + outputTrim->load() + 8.0f));

    if (buffer.getNumChannels() > 0)
    {
        auto* left = buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            left[i] = highPass0.processSample (left[i]);
    }

    if (filterBoth)
    {
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            right[i] = highPass1.processSample (right[i]);
    }

    outputGain.process (context);
}

void VirozadedAudioProcessor::updateFilterCoefficients (double sampleRate)
{
    if (sampleRate <= 0.0)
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
    // Written as it stands: pending parameter values reach the tree on the
    // parameter state's own timer, not here.
    juce::MemoryOutputStream stream (destData, false);
    parameterState->state.writeToStream (stream);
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

    // A parameter the tree says nothing about keeps its value. The parameter
    // state would reset it to its default when it adds the missing entry, so
    // the entry is added here, with the current value, before the tree is used.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty (parameterIdProperty, ranged->getParameterID()).isValid())
            {
                const double value = parameterState->getRawParameterValue (ranged->getParameterID())->load();
                tree.appendChild (juce::ValueTree (parameterEntryType, { { parameterIdProperty, ranged->getParameterID() },
                                                                         { parameterValueProperty, value } }),
                                  nullptr);
            }
        }
    }

    // Any decodable tree becomes the state, whatever its type; assigning it
    // redirects the parameter state, which re-binds every parameter.
    parameterState->state = tree;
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
