#include "processor/ImpulseResponseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    constexpr double sourceRate = 44100.0;
    constexpr double twoPi = 2.0 * 3.14159265358979323846;

    struct Sinusoid
    {
        double amplitude, phase, residualRms;
    };

    // Least-squares fit of a sin (wt) + b cos (wt) at a known frequency to output
    // samples [first, last); the residual holds whatever else the output carries
    // (images, aliases, noise).
    Sinusoid fitSinusoid (const float* samples, int first, int last, double frequency, double rate)
    {
        double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;

        for (int m = first; m < last; ++m)
        {
            const auto s = std::sin (twoPi * frequency * m / rate);
            const auto c = std::cos (twoPi * frequency * m / rate);
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += samples[m] * s;
            yc += samples[m] * c;
        }

        const auto determinant = ss * cc - sc * sc;
        const auto a = (ys * cc - yc * sc) / determinant;
        const auto b = (yc * ss - ys * sc) / determinant;
        double residual = 0.0;

        for (int m = first; m < last; ++m)
        {
            const auto e = samples[m] - a * std::sin (twoPi * frequency * m / rate) - b * std::cos (twoPi * frequency * m / rate);
            residual += e * e;
        }

        return { std::hypot (a, b), std::atan2 (b, a), std::sqrt (residual / (last - first)) };
    }

    struct SineCase
    {
        double destinationRate;
        double frequency;
        bool passes; // false: above the lower Nyquist frequency, so it must vanish
    };

    std::string nameSineCase (const ::testing::TestParamInfo<SineCase>& test)
    {
        return std::to_string ((int) test.param.destinationRate) + "HzWith" + std::to_string ((int) test.param.frequency) + "Hz";
    }

    class ResampledSine : public ::testing::TestWithParam<SineCase>
    {
    };
} // namespace

// Two channels at once, each a sine of its own, 0.1 s at 44.1 kHz. Away from the
// ends the output must be the same sinusoid sampled at the new rate, at the source's
// amplitude times sourceRate / destinationRate (JUCE's gain convention for a resampled
// response), with images and aliases far below it, and no more than about two
// samples of the lower rate late at low frequencies.
TEST_P (ResampledSine, isTheContinuousSineAtTheNewRate)
{
    const auto& param = GetParam();
    constexpr int numInput = 4410;
    constexpr double amplitude = 0.5;
    const double frequencies[] = { param.frequency, param.frequency * 0.5 };

    juce::AudioBuffer<float> input (2, numInput);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < numInput; ++n)
            input.setSample (channel, n, (float) (amplitude * std::sin (twoPi * frequencies[channel] * n / sourceRate)));

    const ImpulseResponseResampler resampler (sourceRate, param.destinationRate);
    const auto output = resampler.process (input);
    const auto ratio = param.destinationRate / sourceRate;

    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), resampler.getOutputLength (numInput));
    ASSERT_GE (output.getNumSamples(), (int) (numInput * ratio));

    // 5 ms in from either end of the input, clear of the kernel's reach.
    const auto first = (int) (0.005 * param.destinationRate);
    const auto last = (int) ((numInput / sourceRate - 0.005) * param.destinationRate);
    const auto expectedAmplitude = amplitude / ratio;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto frequency = frequencies[channel];
        SCOPED_TRACE ("channel " + std::to_string (channel) + ", " + std::to_string (frequency) + " Hz");
        const auto fit = fitSinusoid (output.getReadPointer (channel), first, last, frequency, param.destinationRate);
        const auto passes = channel == 1 || param.passes;

        if (passes)
        {
            EXPECT_NEAR (fit.amplitude, expectedAmplitude, 2.0e-4 * expectedAmplitude);
            EXPECT_LT (fit.residualRms, 1.0e-4 * expectedAmplitude);

            // The phase lag as a delay, in samples of the lower rate.
            const auto lowerRate = juce::jmin (sourceRate, param.destinationRate);
            auto lag = -fit.phase;

            while (lag < 0.0)
                lag += twoPi;

            const auto delay = lag / (twoPi * frequency) * lowerRate;

            if (frequency <= 1000.0)
            {
                EXPECT_GT (delay, 1.0);
                EXPECT_LT (delay, 3.0);
            }
        }
        else
        {
            // Stopband: 90 dB down, and nothing else takes its place.
            EXPECT_LT (fit.amplitude, 1.0e-4 * expectedAmplitude);
            EXPECT_LT (fit.residualRms, 1.0e-4 * expectedAmplitude);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ImpulseResponseResampler,
                          ResampledSine,
                          ::testing::Values (SineCase{ 48000.0, 200.0, true },
                                             SineCase{ 48000.0, 1000.0, true },
                                             SineCase{ 48000.0, 18000.0, true },
                                             SineCase{ 88200.0, 18000.0, true },
                                             SineCase{ 96000.0, 1000.0, true },
                                             SineCase{ 96000.0, 18000.0, true },
                                             SineCase{ 96000.0, 20000.0, true },
                                             SineCase{ 192000.0, 18000.0, true },
                                             SineCase{ 32000.0, 1000.0, true },
                                             SineCase{ 32000.0, 14000.0, true },
                                             SineCase{ 32000.0, 18000.0, false },
                                             SineCase{ 22050.0, 9000.0, true },
                                             SineCase{ 22050.0, 16000.0, false }),
                          nameSineCase);

// A response that starts late starts no earlier at the new rate (the kernel is
// causal), and its level is kept: the samples sum to what they summed to.
TEST (ImpulseResponseResampler, startsNoEarlierAndKeepsTheLevel)
{
    constexpr int delay = 10;
    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, delay, 1.0f);

    for (auto rate : { 22050.0, 32000.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string (rate));
        const auto output = ImpulseResponseResampler (sourceRate, rate).process (impulse);
        double sum = 0.0;

        for (int m = 0; m < output.getNumSamples(); ++m)
        {
            if (m * sourceRate < delay * rate)
            {
                ASSERT_EQ (output.getSample (0, m), 0.0f) << "sample " << m;
            }

            sum += output.getSample (0, m);
        }

        // Up to what the kernel's stopband aliases onto 0 Hz.
        EXPECT_NEAR (sum, 1.0, 2.0e-4);

        // Rung out by the end.
        EXPECT_LT (std::abs (output.getSample (0, output.getNumSamples() - 1)), 1.0e-6f);
    }
}

TEST (ImpulseResponseResampler, atTheSameRateCopiesExactly)
{
    juce::AudioBuffer<float> input (2, 37);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < 37; ++n)
            input.setSample (channel, n, (float) (channel + 1) * 0.01f * (float) (n - 18));

    const ImpulseResponseResampler resampler (sourceRate, sourceRate);
    const auto output = resampler.process (input);

    EXPECT_EQ (resampler.getOutputLength (37), 37);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 37);

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < 37; ++n)
            EXPECT_EQ (output.getSample (channel, n), input.getSample (channel, n));
}
