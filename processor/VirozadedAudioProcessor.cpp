#include "processor/VirozadedAudioProcessor.h"

#include "processor/ProcessorPresetManager.h"

namespace
{
    const juce::String stateType { "Duzodu" };
    const juce::String presetFolderPath { "Devazivaz/Presets/Duzodu/" };
    const juce::String presetExtension { ".rud" };
    constexpr int reportedLatencySamples = 8;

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
    parameterState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (stateType),
                                                                           createParameterLayout());

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *parameterState, getPresetFolder(), presetExtension);
}

// Members go in reverse order: the preset manager before the parameter state it refers to.
VirozadedAudioProcessor::~VirozadedAudioProcessor() = default;

const juce::String VirozadedAudioProcessor::getName() const
{
    return "Duzodu";
}

void VirozadedAudioProcessor::prepareToPlay (double, int)
{
    setLatencySamples (reportedLatencySamples);
}

void VirozadedAudioProcessor::releaseResources()
{
}

void VirozadedAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

double VirozadedAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VirozadedAudioProcessor::acceptsMidi() const { return true; }
bool VirozadedAudioProcessor::producesMidi() const { return false; }
bool VirozadedAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VirozadedAudioProcessor::createEditor()
{
    return nullptr;
}

bool VirozadedAudioProcessor::hasEditor() const
{
    return false;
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
