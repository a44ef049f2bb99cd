#include "processor/ImpulseResponseSlot.h"
#include "processor/ImpulseResponseResampler.h"

#include <limits>

namespace
{
    constexpr double weightRampSeconds = 0.05;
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
    keepDecodedResponse (std::make_unique<juce::MemoryInputStream> (data, (size_t) juce::jmax (0, sizeInBytes), false));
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
    keepDecodedResponse (std::make_unique<juce::FileInputStream> (file));
    convolution->loadImpulseResponse (file,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::ImpulseResponseSlot (juce::AudioBuffer<float>&& buffer, double sampleRate, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    keepResponse (buffer, sampleRate);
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
    // Queued before the convolution's prepare, which runs every waiting load itself,
    // so the first block already plays the response at this rate and JUCE, finding
    // the rates equal, leaves it as it is.
    if (spec.sampleRate > 0.0 && spec.sampleRate != loadedRate)
    {
        convolution->loadImpulseResponse (makeResponseFor (spec.sampleRate),
                                          spec.sampleRate,
                                          juce::dsp::Convolution::Stereo::yes,
                                          juce::dsp::Convolution::Trim::no,
                                          juce::dsp::Convolution::Normalise::no);
        loadedRate = spec.sampleRate;
    }

    convolution->prepare (spec);
    workBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    weightRamp.prepare (spec);
    weightRamp.setRampDurationSeconds (weightRampSeconds);
    isActive = false;
}

void ImpulseResponseSlot::keepDecodedResponse (std::unique_ptr<juce::InputStream> stream)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return;

    responseRate = reader->sampleRate;
    loadedRate = responseRate;

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return;

    response.setSize (juce::jlimit (1, 2, (int) reader->numChannels), (int) reader->lengthInSamples);
    reader->read (response.getArrayOfWritePointers(), response.getNumChannels(), 0, response.getNumSamples());
}

void ImpulseResponseSlot::keepResponse (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    responseRate = sampleRate;
    loadedRate = responseRate;

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    response.setSize (juce::jmin (2, buffer.getNumChannels()), buffer.getNumSamples());

    for (int channel = 0; channel < response.getNumChannels(); ++channel)
        response.copyFrom (channel, 0, buffer, channel, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> ImpulseResponseSlot::makeResponseFor (double sampleRate) const
{
    // Where nothing usable was read, JUCE's convolution plays a unit impulse: the same at every rate.
    if (response.getNumSamples() == 0 || ! (responseRate > 0.0))
    {
        juce::AudioBuffer<float> unitImpulse (1, 1);
        unitImpulse.setSample (0, 0, 1.0f);
        return unitImpulse;
    }

    return ImpulseResponseResampler (responseRate, sampleRate).process (response);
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
    weightRamp.process (context);
}
