#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the in-process and the hosted tests run the plug-in against the reference,
// so both hold it to the same tolerances.
namespace reference::run
{
    constexpr double sampleRate = 44100.0;
    constexpr int maximumBlockSize = 1024;

    // The plug-in's float chain against the double reference, relative to the output's peak.
    constexpr double settledTolerance = 1.0e-4;
    constexpr double rampTolerance = 1.0e-3;

    // Float rounding of a ramp lingers in the convolution and the high-pass for a while after it ends.
    constexpr int settleSamples = 2205;

    inline juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return layout;
    }
}
