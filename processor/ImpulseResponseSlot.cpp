#include "processor/ImpulseResponseSlot.h"

#include <algorithm>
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

    // JUCE's loader believes a response file's header: it allocates the length that
    // the header claims, and its prepare resamples from the rate that the header
    // claims, so a few bytes can ask for gigabytes and minutes. A response below
    // the lowest rate audio is recorded at, or claiming more samples than its bytes
    // hold, is refused, and JUCE's convolution keeps its unit impulse.
    constexpr double lowestResponseRate = 8000.0;

    // Past this, JUCE's WAV reader names the channels of a WAVE_FORMAT_EXTENSIBLE
    // file with values outside its channel-type enumeration (undefined behaviour).
    constexpr int mostWavChannels = 128;

    bool isUsableRate (double sampleRate)
    {
        return sampleRate >= lowestResponseRate;
    }

    int chunkName (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    // Walks the chunks of a RIFF or RF64 WAVE file as JUCE's WAV reader does, before
    // that reader sees them: true for a format chunk with too many channels, and for
    // an RF64 data size that the stream cannot hold.
    bool hasWavHeaderJuceCannotRead (juce::InputStream& stream)
    {
        const auto container = stream.readInt();
        const auto isRF64 = container == chunkName ("RF64");

        if (! isRF64 && container != chunkName ("RIFF"))
            return false;

        stream.skipNextBytes (4);

        if (stream.readInt() != chunkName ("WAVE"))
            return false;

        juce::int64 rf64DataSize = 0;

        // As JUCE reads it: an RF64 file's first chunk is taken for its size chunk.
        if (isRF64 && stream.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) stream.readInt();
            const auto chunkEnd = stream.getPosition() + length + (length & 1);
            stream.skipNextBytes (8);
            rf64DataSize = stream.readInt64();
            stream.setPosition (chunkEnd);

            if (rf64DataSize > stream.getTotalLength())
                return true;
        }

        while (! stream.isExhausted())
        {
            const auto type = stream.readInt();
            const auto length = (juce::uint32) stream.readInt();
            auto chunkEnd = stream.getPosition() + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                stream.skipNextBytes (2);

                if ((juce::uint16) stream.readShort() > mostWavChannels)
                    return true;
            }
            else if (type == chunkName ("data") && isRF64 && rf64DataSize > 0)
            {
                chunkEnd = stream.getPosition() + rf64DataSize + (rf64DataSize & 1);
            }

            stream.setPosition (chunkEnd);
        }

        return false;
    }

    // What JUCE cannot read at all it loads as no response, so only what it would
    // read is held to the rules above.
    bool isSafeToLoad (std::unique_ptr<juce::InputStream> stream)
    {
        const auto totalLength = stream->getTotalLength();

        if (hasWavHeaderJuceCannotRead (*stream))
            return false;

        stream->setPosition (0);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return true;

        const auto bytesPerFrame = std::max<juce::int64> (1, reader->numChannels * reader->bitsPerSample / 8);
        return isUsableRate (reader->sampleRate) && reader->lengthInSamples <= totalLength / bytesPerFrame;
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
    const auto size = (size_t) juce::jmax (0, sizeInBytes);

    if (! isSafeToLoad (std::make_unique<juce::MemoryInputStream> (data, size, false)))
        return;

    convolution->loadImpulseResponse (data,
                                      size,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::ImpulseResponseSlot (const juce::File& file, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    if (! isSafeToLoad (std::make_unique<juce::FileInputStream> (file)))
        return;

    convolution->loadImpulseResponse (file,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

ImpulseResponseSlot::ImpulseResponseSlot (juce::AudioBuffer<float>&& buffer, double sampleRate, float keyToUse, float gainDb)
    : ImpulseResponseSlot (keyToUse, gainDb)
{
    if (! isUsableRate (sampleRate))
        return;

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
