/*
 * Turns 44.1 kHz responses into what JUCE's convolution plays at another rate: each goes into a
 * fresh convolution, which is fed one unit impulse while its output is recorded. At 44.1 kHz the
 * responses are copied unchanged.
 */
#include "ResampledResponses.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace reference
{
    namespace
    {
        constexpr double fileRate = 44100.0;
        constexpr int blockSize = 256;

        Channels resample (const Channels& response, double sampleRate)
        {
            // Channel 0 sets the length, so the other channels must hold at least as many frames.
            const auto numFrames = static_cast<int> (response[0].size());
            juce::AudioBuffer<float> buffer (static_cast<int> (response.size()), numFrames);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < numFrames; ++i)
                    buffer.setSample (channel, i, static_cast<float> (response[static_cast<size_t> (channel)][static_cast<size_t> (i)]));

            juce::dsp::Convolution convolution;
            // Trimming could move the response's start and normalising would change its level, so
            // both stay off.
            convolution.loadImpulseResponse (std::move (buffer), fileRate, juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

            // The prepare runs the queued load itself.
            convolution.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });

            // Past the resampled length, with room to spare: what follows it is silence.
            const auto length = static_cast<int> (std::ceil (numFrames * sampleRate / fileRate)) + 64;
            Channels result (response.size());
            juce::AudioBuffer<float> block (2, blockSize);

            // The impulse goes into the first block only; the silent blocks after it push out the
            // tail. 1000 frames at 48 kHz give ceil (1088.4) + 64 = 1153 samples, taken from five
            // blocks, the last one cut short.
            for (int start = 0; start < length; start += blockSize)
            {
                block.clear();

                if (start == 0)
                    for (int channel = 0; channel < 2; ++channel)
                        block.setSample (channel, 0, 1.0f);

                juce::dsp::AudioBlock<float> audio (block);
                convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));

                for (size_t channel = 0; channel < result.size(); ++channel)
                    for (int i = 0; i < blockSize && start + i < length; ++i)
                        result[channel].push_back (block.getSample (static_cast<int> (channel), i));
            }

            return result;
        }
    }

    Responses resampledResponses (const Responses& responsesAt44100, double sampleRate)
    {
        Responses result;

        for (size_t i = 0; i < result.size(); ++i)
            result[i] = sampleRate == fileRate ? responsesAt44100[i] : resample (responsesAt44100[i], sampleRate);

        return result;
    }
}
