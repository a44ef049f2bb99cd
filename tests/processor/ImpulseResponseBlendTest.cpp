#include "processor/ImpulseResponseBlend.h"
#include "AllocationCounter.h"
#include "resources/impulses/ImpulseResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int rampSamples = 2205;

    // A response that is a unit impulse delayed by `delay` samples, times `scale`.
    juce::AudioBuffer<float> makeDelta (int delay, float scale = 1.0f)
    {
        juce::AudioBuffer<float> response (1, delay + 1);
        response.clear();
        response.setSample (0, delay, scale);
        return response;
    }

    juce::AudioBuffer<float> makeBlock (int numChannels, int numSamples, float value = 0.0f)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), value, numSamples);

        return block;
    }

    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < numSamples; ++n)
                block.setSample (c, n, 2.0f * random.nextFloat() - 1.0f);

        return block;
    }

    struct WeightCase
    {
        std::vector<float> keys;
        float position;
        std::vector<float> weights;
    };

    std::ostream& operator<< (std::ostream& out, const WeightCase& c)
    {
        out << "keys";

        for (auto key : c.keys)
            out << ' ' << key;

        return out << " at " << c.position;
    }

    class BlendWeights : public ::testing::TestWithParam<WeightCase>
    {
    };

    // The magnitude of a blend's impulse response on one channel at frequency f.
    std::vector<double> measureMagnitudes (ImpulseResponseBlend& blend, double rate, int channel, const std::vector<double>& frequencies)
    {
        constexpr int blockSize = 512;
        blend.prepare (rate, blockSize, 2, 1.0f);

        std::vector<double> response;

        for (int block = 0; block < 4; ++block)
        {
            auto chunk = makeBlock (2, blockSize);

            if (block == 0)
            {
                chunk.setSample (0, 0, 1.0f);
                chunk.setSample (1, 0, 1.0f);
            }

            blend.process (chunk);

            for (int n = 0; n < blockSize; ++n)
                response.push_back (chunk.getSample (channel, n));
        }

        std::vector<double> magnitudes;

        for (auto f : frequencies)
        {
            std::complex<double> sum;

            for (size_t n = 0; n < response.size(); ++n)
                sum += response[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) n / rate);

            magnitudes.push_back (std::abs (sum));
        }

        return magnitudes;
    }

    struct NamedResource
    {
        const char* name;
        const char* data;
        int size;
    };
} // namespace

// Slot i answers with an impulse delayed by i samples, so one processed impulse
// shows every slot's level at its own sample.
TEST_P (BlendWeights, shareTheBlockBetweenTheKeysAroundThePosition)
{
    const auto& param = GetParam();
    const auto numSlots = (int) param.keys.size();

    for (const auto viaPrepare : { true, false })
    {
        SCOPED_TRACE (viaPrepare ? "position given to prepare" : "position set after prepare");
        ImpulseResponseBlend blend;

        for (int i = 0; i < numSlots; ++i)
            blend.addSlotFromBuffer (makeDelta (i), sampleRate, param.keys[(size_t) i], 0.0f);

        if (viaPrepare)
        {
            blend.prepare (sampleRate, 512, 1, param.position);
        }
        else
        {
            // From elsewhere on the axis, then let the ramps settle.
            blend.prepare (sampleRate, 512, 1, 1000.0f);
            blend.setPosition (param.position);

            for (int block = 0; block < 5; ++block)
            {
                auto silence = makeBlock (1, 512);
                blend.process (silence);
            }
        }

        auto block = makeBlock (1, 512);
        block.setSample (0, 0, 1.0f);
        blend.process (block);

        for (int i = 0; i < numSlots; ++i)
            EXPECT_NEAR (block.getSample (0, i), param.weights[(size_t) i], 1.0e-5) << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    ImpulseResponseBlend,
    BlendWeights,
    ::testing::Values (
        // A single slot plays at weight 1 wherever the position is.
        WeightCase{ { 1.0f }, 1.0f, { 1.0f } },
        WeightCase{ { 1.0f }, 0.0f, { 1.0f } },
        WeightCase{ { 1.0f }, -3.0f, { 1.0f } },
        WeightCase{ { 1.0f }, 7.0f, { 1.0f } },
        // Two keys: linear between them, clamped outside.
        WeightCase{ { 0.0f, 1.0f }, 0.25f, { 0.75f, 0.25f } },
        WeightCase{ { 0.0f, 1.0f }, 0.5f, { 0.5f, 0.5f } },
        WeightCase{ { 0.0f, 1.0f }, 1.0f, { 0.0f, 1.0f } },
        WeightCase{ { 0.0f, 1.0f }, -3.0f, { 1.0f, 0.0f } },
        WeightCase{ { 0.0f, 1.0f }, 3.0f, { 0.0f, 1.0f } },
        // Three keys: equal distances keep the order of adding; a position on a key takes it alone.
        WeightCase{ { 0.0f, 1.0f, 2.0f }, 1.5f, { 0.0f, 0.5f, 0.5f } },
        WeightCase{ { 0.0f, 1.0f, 2.0f }, 1.0f, { 0.0f, 1.0f, 0.0f } },
        WeightCase{ { 0.0f, 1.0f, 2.0f }, 0.2f, { 0.8f, 0.2f, 0.0f } },
        WeightCase{ { 2.0f, 0.0f, 1.0f }, 0.5f, { 0.0f, 0.5f, 0.5f } },
        // Unequal intervals: the two nearest (1 and 1.1) do not enclose 0.6; the keys that do share it.
        WeightCase{ { 0.0f, 1.0f, 1.1f }, 0.6f, { 0.4f, 0.6f, 0.0f } },
        // Two slots on one key: the first added takes that key's share, with no division by zero.
        WeightCase{ { 0.0f, 1.0f, 1.0f }, 0.75f, { 0.25f, 0.75f, 0.0f } },
        WeightCase{ { 0.0f, 1.0f, 1.0f }, 0.5f, { 0.5f, 0.5f, 0.0f } }));

TEST (ImpulseResponseBlend, withoutSlotsOrWithSilentSlotsLeavesSilenceMarkedClear)
{
    ImpulseResponseBlend empty;
    empty.setPosition (0.5f);
    empty.prepare (sampleRate, 512, 2, 0.0f);

    ImpulseResponseBlend muted;
    muted.addSlotFromBuffer (makeDelta (0), sampleRate, 0.0f, -100.0f);
    muted.addSlotFromBuffer (makeDelta (0), sampleRate, 1.0f, -120.0f);
    muted.prepare (sampleRate, 512, 2, 0.5f);

    for (auto* blend : { &empty, &muted })
    {
        auto block = makeNoise (2, 512, 3);
        blend->process (block);

        EXPECT_TRUE (block.hasBeenCleared());
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    }
}

// Key 0 rings with a decaying response, key 1 is a plain unit impulse. Moving from
// 0 to 1 crossfades over 0.05 s; moving back fades key 0 in with a fresh convolution.
TEST (ImpulseResponseBlend, crossfadesOverTheRampAndRestartsAFadedOutSlotClean)
{
    constexpr int tailLength = 300;
    juce::AudioBuffer<float> ringing (1, tailLength);
    std::vector<double> ringingResponse;

    for (int n = 0; n < tailLength; ++n)
    {
        ringingResponse.push_back (0.5 * std::pow (0.99, n));
        ringing.setSample (0, n, (float) ringingResponse.back());
    }

    ImpulseResponseBlend blend;
    blend.addSlotFromBuffer (std::move (ringing), sampleRate, 0.0f, 0.0f);
    blend.addSlotFromBuffer (makeDelta (0), sampleRate, 1.0f, 0.0f);
    blend.prepare (sampleRate, 512, 1, 0.0f);
    blend.setPosition (1.0f);

    constexpr int numBlocks = 6;
    const auto input = makeNoise (1, numBlocks * 512, 5);

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::AudioBuffer<float> chunk (1, 512);
        chunk.copyFrom (0, 0, input, 0, block * 512, 512);
        blend.process (chunk);

        for (int n = 0; n < 512; ++n)
        {
            const auto i = block * 512 + n;
            const auto rising = i < rampSamples ? (i + 1) / (double) rampSamples : 1.0;

            double convolved = 0.0;

            for (int k = 0; k < tailLength && k <= i; ++k)
                convolved += ringingResponse[(size_t) k] * input.getSample (0, i - k);

            // The float ramps drift by up to about 3e-5 over their 2205 steps.
            const auto dry = (double) input.getSample (0, i);
            const auto expected = (1.0 - rising) * convolved + rising * dry;
            ASSERT_NEAR (chunk.getSample (0, n), expected, 1.0e-6 + 3.0e-5 * (std::abs (convolved) + std::abs (dry))) << "sample " << i;
        }
    }

    // Back to key 0 on silence: an old tail in key 0's convolution would ring here at
    // about the input's level; only the float FFT's rounding noise may remain.
    blend.setPosition (0.0f);

    for (int block = 0; block < 5; ++block)
    {
        auto silence = makeBlock (1, 512);
        blend.process (silence);
        EXPECT_LT (silence.getMagnitude (0, 512), 1.0e-5f) << "block " << block;
    }
}

// JUCE resamples a response by linear interpolation from its first sample on, then
// low-passes it at the source's Nyquist frequency. The interpolation droops towards
// the top, and starting at the first sample loses part of that sample's share,
// which with a minimum-phase response (large first samples) costs up to about 1 dB
// across the band at 96 kHz. The bounds are what that leaves; a fault in loading
// or rate handling (no resampling, a lost gain correction, a swapped channel)
// lands far outside them. They stop below 18 kHz, where the 582-frame pair lies
// over 40 dB below its peak and the interpolation's images lift it by up to 3.5 dB.
TEST (ImpulseResponseBlend, resampledResponsesKeepTheirFrequencyResponse)
{
    struct Bound
    {
        double rate, upToHz, lowestDb, highestDb;
    };

    const std::vector<Bound> bounds{
        { 48000.0, 6000.0, -0.5, 0.5 },
        { 48000.0, 16500.0, -2.0, 0.5 },
        { 96000.0, 6000.0, -1.5, 0.0 },
        { 96000.0, 16500.0, -3.0, 0.5 },
    };

    const std::vector<NamedResource> resourcesToCheck{
        { "irMono487", resources::irMono487Wav, resources::irMono487WavSize },
        { "irStereo487", resources::irStereo487Wav, resources::irStereo487WavSize },
        { "irMono582", resources::irMono582Wav, resources::irMono582WavSize },
        { "irStereo582", resources::irStereo582Wav, resources::irStereo582WavSize },
    };

    std::vector<double> frequencies;

    for (double f = 20.0; f < 18000.0; f *= std::pow (2.0, 1.0 / 6.0))
        frequencies.push_back (f);

    frequencies.push_back (18000.0);

    for (const auto& resource : resourcesToCheck)
    {
        ImpulseResponseBlend blend;
        blend.addSlotFromMemory (resource.data, resource.size, 1.0f, 0.0f);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto reference = measureMagnitudes (blend, 44100.0, channel, frequencies);

            for (const auto& bound : bounds)
            {
                const auto magnitudes = measureMagnitudes (blend, bound.rate, channel, frequencies);

                for (size_t i = 0; i < frequencies.size() && frequencies[i] <= bound.upToHz; ++i)
                {
                    const auto deviation = 20.0 * std::log10 (magnitudes[i] / reference[i]);
                    EXPECT_GE (deviation, bound.lowestDb) << resource.name << " channel " << channel << " at " << bound.rate << " Hz, " << frequencies[i] << " Hz";
                    EXPECT_LE (deviation, bound.highestDb) << resource.name << " channel " << channel << " at " << bound.rate << " Hz, " << frequencies[i] << " Hz";
                }
            }
        }
    }
}

TEST (ImpulseResponseBlend, processAllocatesNothingOnceThePositionMovesAndBlocksChange)
{
    ImpulseResponseBlend blend;
    blend.addSlotFromMemory (resources::irMono487Wav, resources::irMono487WavSize, 0.0f, 0.0f);
    blend.addSlotFromMemory (resources::irStereo487Wav, resources::irStereo487WavSize, 1.0f, 0.0f);
    blend.addSlotFromMemory (resources::irStereo582Wav, resources::irStereo582WavSize, 2.0f, -3.0f);
    blend.prepare (sampleRate, 512, 2, 0.0f);

    std::vector<juce::AudioBuffer<float>> blocks;

    for (int numSamples : { 512, 100, 512, 1, 333 })
    {
        blocks.push_back (makeNoise (2, numSamples, numSamples));
        blocks.push_back (makeNoise (1, numSamples, numSamples + 1));
    }

    // The position sweeps across the keys, so slots fade in, fall silent (which resets
    // their convolutions) and come back, over blocks of changing shape.
    const testing_support::ScopedAllocationCounter counter;
    float position = 0.0f;

    for (int round = 0; round < 40; ++round)
    {
        blend.setPosition (round < 30 ? position : 0.0f);
        position = std::fmod (position + 0.13f, 2.5f);

        for (auto& block : blocks)
            blend.process (block);
    }

    EXPECT_EQ (counter.getCount(), 0u);
}
