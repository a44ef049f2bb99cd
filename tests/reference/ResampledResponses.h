#pragma once

#include "ChainReference.h"

// What JUCE's convolution makes of a 44.1 kHz response at another rate, read off a
// plain juce::dsp::Convolution fed a unit impulse. It is the one part of the reference
// that is not written from the maths: the resampling belongs to JUCE, not to the
// code under test, which must only hand its response over and add no delay.
namespace reference
{
    Responses resampledResponses (const Responses& responsesAt44100, double sampleRate);
}
