#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the in-process and the hosted tests run the plug-in against the reference,
// so both hold it to the same tolerances.
namespace reference::run
{
    constexpr double sampleRate = 44100.0;
    constexpr int maximumBlockSize = 1024;

    // The plug-in's float chain against the double reference, relative to the output's peak,
    // where the gains have settled and where they ramp.
    struct Tolerances
    {
        double settled, ramping;
    };

    // About ten times the largest difference that the chain tests reach at each rate
    // (settled, ramping): 6.2e-6 and 9.0e-5 at 44.1 kHz, 1.3e-6 and 1.0e-4 at 48 kHz,
    // 2.2e-6 and 1.9e-4 at 96 kHz; ramps last more steps at higher rates, and the float
    // rounding of each step adds up. A rate not listed has no tolerance yet, so every
    // comparison at it fails until it is measured.
    inline Tolerances tolerancesAt (double rate)
    {
        if (rate == 44100.0) return { 6.0e-5, 1.0e-3 };
        if (rate == 48000.0) return { 1.5e-5, 1.0e-3 };
        if (rate == 96000.0) return { 2.5e-5, 2.0e-3 };

        return { 0.0, 0.0 };
    }

    // Float rounding of a ramp lingers in the convolution and the high-pass for a while after it ends.
    inline int settleSamplesAt (double rate)
    {
        return static_cast<int> (0.05 * rate);
    }

    inline juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return layout;
    }
}
