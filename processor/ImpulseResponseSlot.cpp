#include "processor/ImpulseResponseSlot.h"

#include <cmath>

namespace
{
    constexpr double weightRampSeconds = 0.05;

    bool endsFinite (const juce::AudioBuffer<float>& buffer)
    {
        const auto last = buffer.getNumSamples() - 1;

        for (int channel = 0; channel < buffer.getNumChannels() && last >= 0; ++channel)
            if (! std::isfinite (buffer.getSample (channel, last)))
                return false;

        return true;
    }
}

ImpulseResponseSlot::ImpulseResponseSlot (float keyToUse, float gainDb)
    : key (keyToUse)
    , gain (juce::Decibels::decibelsToGain (gainDb))
    , convolution (std::make_unique<juce::dsp::Convolution> (messageQueue.get()))
{
}

ImpulseResponseSlot::ImpulseResponseSlot (const void* data, int sizeInBytes, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    convolution->loadImpulseResponse (data,
                                      (size_t) juce::jmax (0, sizeInBytes),
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::ImpulseResponseSlot (const juce::File& file, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    convolution->loadImpulseResponse (file,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::ImpulseResponseSlot (juce::AudioBuffer<float>&& buffer, double sampleRate, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    convolution->loadImpulseResponse (std::move (buffer),
                                      sampleRate,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::~ImpulseResponseSlot() = default;

void ImpulseResponseSlot::setWeight (float weight) noexcept
{
    weightRamp.setGainLinear (weight * gain);
}

void ImpulseResponseSlot::prepare (const juce::dsp::ProcessSpec& spec)
{
    convolution->prepare (spec);
    workBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    weightRamp.prepare (spec);
    weightRamp.setRampDurationSeconds (weightRampSeconds);
    isActive = false;
}

void ImpulseResponseSlot::process (const juce::AudioBuffer<float>& input)
{
    // Keeping the prepared capacity means a shorter block costs no allocation.
    workBuffer.makeCopyOf (input, true);

    if (! weightRamp.isSmoothing() && weightRamp.getGainLinear() == 0.0f)
    {
        // Reset once on going silent, so a later fade-in starts without the old tail.
        if (isActive)
        {
            isActive = false;
            convolution->reset();
        }

        workBuffer.clear();
        return;
    }

    isActive = true;

    juce::dsp::AudioBlock<float> block (workBuffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    convolution->process (context);

    // A sample that is not finite stays in JUCE's convolution for good, and every
    // later output is NaN; the last output shows it. Start the convolution afresh.
    if (! endsFinite (workBuffer))
        convolution->reset();

    weightRamp.process (context);
}
