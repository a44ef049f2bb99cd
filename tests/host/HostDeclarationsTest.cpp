/*
 * Checks what a host learns about the plug-in apart from its sound: scan description, parameters,
 * channel layouts, latency and saved state. The first test only scans the bundle; the others each
 * load their own instance, so values changed in one do not reach another. Parameters are mostly
 * addressed by index, which makes their order part of what is checked.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a layout with one bus on each side. The canonical set for 1 channel is mono, for 2
    // stereo and for 6 a 5.1 layout.
    juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return layout;
    }

    // Returns the first parameter whose name matches exactly, or null when there is none. The 100
    // is the longest name asked for, well above the names used here.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }
}

TEST (Host, DescriptionAsAHostScansIt)
{
    const auto description = host::describe();

    EXPECT_EQ (description.name, "Duzodu");
    EXPECT_EQ (description.manufacturerName, "Devazivaz");
    EXPECT_EQ (description.version, "1.2");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (Host, ParametersInOrderWithTheirNamesDefaultsAndLabelsThenTheWrappersBypass)
{
    struct Expected
    {
        const char* name;
        float normalisedDefault;
        const char* label;
    };

    const Expected expected[] = {
        { "HiBand", 1.0f, "HighBand" },
        { "LoBand", 1.0f, "LowBand" },
        { "PreAmp", 0.0f, "PreDrive" },
        { "Post Gain", 1.0f, "PostGain" },
        { "InTrimgain Gain", 0.5f, "inTrimGain" },
        { "OutTrimgain Gain", 0.5f, "outTrimGain" },
        { "TStereO Power", 0.0f, "tStereO Power" },
        { "FastSloW Power", 0.0f, "fastSloW Power" },
        { "BiasOnOfF Power", 0.0f, "biasOnOfF Power" },
        { "LinkOnOfF Power", 1.0f, "linkOnOfF Power" },
    };

    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // Ten declared parameters plus Bypass make 11. This is an assertion because the code below
    // indexes up to 10 and must not run on a shorter list.
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameters[i]->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), expected[i].normalisedDefault);
        // A fresh instance must also start at its defaults, not just report them.
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), expected[i].normalisedDefault);
        EXPECT_EQ (parameters[i]->getLabel(), expected[i].label);
    }

    EXPECT_EQ (parameters[10]->getName (100), "Bypass");
    EXPECT_FLOAT_EQ (parameters[10]->getValue(), 0.0f);
}

TEST (Host, AcceptsOnlyTheThreeChannelConfigurations)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    const struct
    {
        int inputs, outputs;
        bool accepted;
    } cases[] = { { 2, 2, true }, { 1, 1, true }, { 1, 2, true }, { 2, 1, false }, { 6, 6, false }, { 1, 6, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        // This only asks whether a layout would be accepted and does not apply it, so the instance
        // should still be stereo after the loop.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.inputs, c.outputs)), c.accepted);
    }

    EXPECT_EQ (instance->getBusesLayout(), layoutOf (2, 2));
}

TEST (Host, LatencyIsZeroBeforePreparingAndEightAfter)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getLatencySamples(), 0);

    instance->prepareToPlay (44100.0, 512);
    // The latency change can reach the host side through the message loop, so reading it without
    // pumping could still give the old value.
    host::pumpMessages();
    EXPECT_EQ (instance->getLatencySamples(), 8);
    instance->releaseResources();
}

TEST (Host, StateRestoresEveryParameter)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    auto& parameters = instance->getParameters();
    // Normalised values that every parameter's step can hold exactly.
    const std::vector<float> changed { 0.0f, 0.0f, 0.5f, 0.3f, 0.25f, 0.75f, 1.0f, 1.0f, 1.0f, 0.0f };

    // All ten values differ from their defaults, such as Post Gain at 0.3 against 1.0, so a
    // parameter missing from the state would be noticed after the restore.
    for (int i = 0; i < 10; ++i)
        parameters[i]->setValueNotifyingHost (changed[static_cast<size_t> (i)]);

    // At once: the values need not wait for the parameter state's timer to reach the bytes.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // Returns the parameters to their defaults, so that the final values can only come from the
    // saved state. Bypass is not among the ten checked and is left alone.
    for (auto* parameter : parameters)
        if (parameter != findParameter (*instance, "Bypass"))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Lets notices of the reset arrive before the restore, so that a late one does not mix with
    // the restored values.
    host::pumpMessages (100);
    instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    host::pumpMessages (100);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (100));
        EXPECT_NEAR (parameters[i]->getValue(), changed[static_cast<size_t> (i)], 1.0e-3);
    }
}
