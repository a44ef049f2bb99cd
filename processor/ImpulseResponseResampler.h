#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Brings an impulse response to another sample rate, band-limited at the lower of
// the two Nyquist frequencies and flat to 0.46 of the lower rate (20 kHz from 44.1 kHz).
//
// The kernel is the minimum-phase counterpart of a Kaiser-windowed sinc. A linear-phase
// sinc would need the response to ring before its first sample; a causal response
// cannot hold that, and dropping it bends the top of the band by several dB for a
// response that starts at once. The minimum-phase kernel keeps the magnitude and
// costs about two samples of the lower rate in group delay at low frequencies.
//
// Like JUCE's convolution, the result is scaled by sourceRate / destinationRate, so
// the response keeps its level on the same signal at the new rate.
class ImpulseResponseResampler
{
public:
    ImpulseResponseResampler (double sourceRate, double destinationRate);

    // Long enough for the kernel to ring out after the last input sample; at equal
    // rates the input's own length.
    int getOutputLength (int inputLength) const noexcept;

    // Every channel of input; at equal rates an exact copy. Computed in double precision.
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input) const;

private:
    double sourceRate;
    double destinationRate;
    double step;        // source samples per destination sample
    double kernelScale; // kernel time units (samples of the lower rate) per source sample
};
