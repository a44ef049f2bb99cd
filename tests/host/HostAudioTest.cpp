/*
 * Plays one generated signal through the plug-in, loaded as a VST3 host loads it, and through a
 * reference chain, then compares the two outputs. Both sides carry state from block to block, so
 * they get the same blocks in the same order and take new settings before the same block. Errors
 * are gathered over the whole run and judged at the end, relative to the recorded peak.
 */
#include "PluginHost.h"
#include "reference/ChainReference.h"
#include "reference/ReferenceRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
    using namespace reference::run;

    // A host reaches the parameters by index, in the order the plug-in declares them.
    enum ParameterIndex
    {
        // Indices 0, 1 and 9 are left out because this test does not set them. A reordered
        // parameter list would still compile but set the wrong parameters.
        predrive = 2,
        postgain = 3,
        inTrimgain = 4,
        outTrimgain = 5,
        stereo = 6,
        fastSlow = 7,
        bias = 8
    };

    struct Case
    {
        const char* name;
        int inputs, outputs;
        bool changeSettings;
    };

    // GoogleTest prints a case through this operator; without it a failure would show the struct's
    // raw bytes.
    std::ostream& operator<< (std::ostream& stream, const Case& c) { return stream << c.name; }

    // Normalised values whose plain values every parameter's step holds exactly.
    struct Setting
    {
        ParameterIndex index;
        float normalised;
    };

    const Setting otherSettings[] = {
        { stereo, 1.0f }, { fastSlow, 0.0f }, { bias, 1.0f }, { predrive, 0.5f }, { postgain, 0.25f }, { inTrimgain, 0.75f }, { outTrimgain, 0.25f }
    };

    // The same settings in their own ranges, as the reference takes them.
    reference::ChainParameters otherParameters()
    {
        reference::ChainParameters p;
        p.stereo = true;
        p.bias = true;
        // Each value must be the plain counterpart of the normalised one in otherSettings, so
        // change both together. For the trims, 0.75 pairs with 12 and 0.25 with -12, which on a
        // straight line puts 0 at 0.5.
        p.predrive = -15.0f;
        p.postgain = 7.5f;
        p.inTrimgain = 12.0f;
        p.outTrimgain = -12.0f;
        return p;
    }
}

class HostAudio : public ::testing::TestWithParam<Case>
{
};

TEST_P (HostAudio, SamplesEqualTheReference)
{
    const auto& c = GetParam();
    auto instance = host::load (sampleRate, maximumBlockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.inputs, c.outputs)));

    reference::ChainReference chain (reference::resourcesFolder() + "/impulses", reference::resourcesFolder() + "/models",
                                     sampleRate, c.inputs, c.outputs);
    reference::Comparison comparison (settleSamplesAt (sampleRate));

    instance->prepareToPlay (sampleRate, maximumBlockSize);

    // Processing happens in place, so the buffer needs room for the larger side: one input and two
    // outputs take two channels.
    const int numChannels = std::max (c.inputs, c.outputs);
    // Uneven sizes, down to a single sample, cross block boundaries at varying places. None may
    // exceed the maximum given to prepareToPlay.
    const int blockSizes[] = { 512, 1, 333, 1024, 64, 777, 128 };
    juce::AudioBuffer<float> buffer (numChannels, maximumBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (99);
    juce::int64 position = 0;

    for (int block = 0; position < static_cast<juce::int64> (2.0 * sampleRate); ++block)
    {
        // The change lands mid-run, so its ramps are compared as well.
        if (c.changeSettings && block == 30)
        {
            // Seven sizes add up to 2839 samples, so block 30 starts at sample 4 * 2839 + 512 + 1
            // = 11869.
            for (const auto& setting : otherSettings)
                instance->getParameters()[setting.index]->setValueNotifyingHost (setting.normalised);

            chain.setParameters (otherParameters());
        }

        const int numSamples = blockSizes[block % std::size (blockSizes)];
        // The last argument reuses the memory already allocated. Old contents are not kept, so the
        // loop below fills every channel.
        buffer.setSize (numChannels, numSamples, false, false, true);

        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const double t = static_cast<double> (position) / sampleRate;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                // Channels get different tones, 150 Hz and 247 Hz, so swapped channels would show.
                // The noise adds at most 0.2 either way, and its fixed seed makes runs repeatable.
                const double sine = 0.5 * std::sin (juce::MathConstants<double>::twoPi * (150.0 + 97.0 * channel) * t);
                buffer.setSample (channel, i, static_cast<float> (sine + 0.4 * (random.nextFloat() - 0.5f)));
            }
        }

        reference::Channels expected (static_cast<size_t> (numChannels));
        std::vector<const float*> output;

        // The input is copied first because processBlock overwrites the buffer with its output.
        for (int channel = 0; channel < numChannels; ++channel)
            expected[static_cast<size_t> (channel)].assign (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + numSamples);

        chain.process (expected);
        instance->processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            output.push_back (buffer.getReadPointer (channel));

        comparison.add (output, expected, chain.rampingInLastBlock());
    }

    instance->releaseResources();

    const auto tolerances = tolerancesAt (sampleRate);
    // Two silent outputs would agree perfectly, with an error of 0 against a limit of 0, so a real
    // signal is required.
    EXPECT_GT (comparison.peak, 1.0e-3);
    EXPECT_LE (comparison.worstSettled.error, tolerances.settled * comparison.peak)
        << "settled: worst at sample " << comparison.worstSettled.sample << ", channel " << comparison.worstSettled.channel;
    EXPECT_LE (comparison.worstRamping.error, tolerances.ramping * comparison.peak)
        << "ramping: worst at sample " << comparison.worstRamping.sample << ", channel " << comparison.worstRamping.channel;
}

INSTANTIATE_TEST_SUITE_P (Host,
                          HostAudio,
                          ::testing::Values (Case { "DefaultsStereo", 2, 2, false },
                                             Case { "DefaultsMonoToStereo", 1, 2, false },
                                             Case { "OtherSettingsStereo", 2, 2, true },
                                             Case { "OtherSettingsMonoToStereo", 1, 2, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
