/*
 * Checks the fixed facts a host reads from the processor: its descriptive answers, buses, single
 * program, latency, allocation and parameter layout. Tests build their own processor, so no state
 * passes between them; the factory test obtains its instances through createPluginFilter instead.
 * Where a later line indexes or dereferences a result, an ASSERT comes first and ends the test
 * early.
 */
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

// Declared by hand because the test calls the plug-in factory directly, as a JUCE wrapper would.
// The caller owns the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (ProcessorDeclarations, WhatTheProcessorTellsAHost)
{
    VirozadedAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Duzodu");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // The bus counts are asserted because getBus (…, 0) is dereferenced just below.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

// The one program is a name only: choosing or renaming it leaves the whole state,
// every parameter and the two preset properties as they were.
TEST (ProcessorDeclarations, ProgramsChangeNothing)
{
    VirozadedAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    // Away from the defaults and the constructed preset properties, so a reset would show.
    state.state.getChildWithProperty ("id", "predrive").setProperty ("value", -12.5, nullptr);
    // This switch starts at 0, so 1.0 is a visible change from its default.
    state.state.getChildWithProperty ("id", "biasOnOfF power").setProperty ("value", 1.0, nullptr);
    state.state.setProperty ("Current_Selected_Preset", "Lead", nullptr);
    state.state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    // Takes two views of the processor: the serialised bytes, which carry the tree with its preset
    // properties, and the normalised value of each live parameter as text. A change in either one
    // makes the pairs differ.
    const auto snapshot = [&processor]
    {
        juce::MemoryBlock bytes;
        processor.getStateInformation (bytes);
        juce::StringArray values;

        for (auto* parameter : processor.getParameters())
            values.add (juce::String (parameter->getValue()));

        return std::make_pair (bytes, values);
    };

    const auto before = snapshot();
    // Proves that the write to the tree reached the live parameter. Otherwise the comparisons
    // below would run on a default value and a reset could go unnoticed.
    ASSERT_EQ (state.getRawParameterValue ("predrive")->load(), -12.5f);

    // Only index 0 names the single program; -1, 1 and 7 lie outside the range and must be just as
    // harmless.
    for (int index : { -1, 0, 1, 7 })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());

        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Renamed");

        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
        EXPECT_EQ (snapshot(), before);
    }
}

TEST (ProcessorDeclarations, LatencyIsZeroUntilPreparedThenEight)
{
    VirozadedAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 8);
    // Releasing does not take the latency back to 0; the value set by preparing stays in place.
    processor.releaseResources();
    EXPECT_EQ (processor.getLatencySamples(), 8);
}

TEST (ProcessorDeclarations, FactoryAllocatesWith64ByteAlignment)
{
    static_assert (alignof (VirozadedAudioProcessor) >= 64);

    // Repeated because a single address could be a multiple of 64 by luck.
    for (int i = 0; i < 3; ++i)
    {
        // The unique_ptr deletes each instance through the base class at the end of its turn.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (processor.get()) % 64, 0u);
        EXPECT_NE (dynamic_cast<VirozadedAudioProcessor*> (processor.get()), nullptr);
    }
}

TEST (ProcessorDeclarations, ParameterLayout)
{
    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
        bool isSwitch;
        // In the parameter's own units, not the normalised 0 to 1 that hosts exchange.
        float minimum, maximum, step, defaultValue;
    };

    // Row order matters: row i is compared with parameters[i]. A parameter that is added, removed
    // or moved needs the same change here, and a new total also needs the count and loop bound of
    // 10 changed.
    const Expected expected[] = {
        { "highband", "HiBand", "HighBand", false, 0.0f, 1.0f, 1.0f, 1.0f },
        { "lowband", "LoBand", "LowBand", false, 0.0f, 1.0f, 1.0f, 1.0f },
        { "predrive", "PreAmp", "PreDrive", false, -30.0f, 0.0f, 0.001f, -30.0f },
        { "postgain", "Post Gain", "PostGain", false, 0.0f, 30.0f, 0.001f, 30.0f },
        { "inTrimgain", "InTrimgain Gain", "inTrimGain", false, -24.0f, 24.0f, 0.1f, 0.0f },
        { "outTrimgain", "OutTrimgain Gain", "outTrimGain", false, -24.0f, 24.0f, 0.1f, 0.0f },
        { "tStereO power", "TStereO Power", "tStereO Power", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "fastSloW power", "FastSloW Power", "fastSloW Power", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "biasOnOfF power", "BiasOnOfF Power", "biasOnOfF Power", true, 0.0f, 1.0f, 1.0f, 0.0f },
        { "linkOnOfF power", "LinkOnOfF Power", "linkOnOfF Power", true, 0.0f, 1.0f, 1.0f, 1.0f },
    };

    VirozadedAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        // getParameters() hands out base class pointers, while the ID and the range belong to
        // RangedAudioParameter, hence the cast.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label);
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, e.isSwitch);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        // The step is compared for the non-switch rows only.
        if (! e.isSwitch)
        {
            EXPECT_FLOAT_EQ (range.interval, e.step);
        }

        // getDefaultValue() is normalised, so it is mapped back first. For inTrimgain 0.5 gives
        // -24 + 0.5 * 48 = 0; for predrive 0 gives -30.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (e.id)->load(), e.defaultValue);
    }
}
