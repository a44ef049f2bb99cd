#include "processor/ImpulseResponseResampler.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // In samples of the lower rate: the sinc's zeros fall on that rate's sampling
    // instants (cut-off at its Nyquist frequency), the transition band is 0.08 wide
    // around it (0.46 to 0.54) and the stopband lies 90 dB down.
    constexpr double transitionWidth = 0.08;
    constexpr double stopbandDb = 90.0;

    // Table points per sample of the lower rate; linear interpolation between them
    // stays near 100 dB below the kernel across its passband.
    constexpr int tableOversampling = 128;

    // Many times the table's length, so the folded cepstrum barely aliases.
    constexpr int cepstrumSize = 1 << 17;

    double besselI0 (double x)
    {
        double sum = 1.0;
        double term = 1.0;

        for (int k = 1; term > 1.0e-17 * sum; ++k)
        {
            const auto factor = x / (2.0 * k);
            term *= factor * factor;
            sum += term;
        }

        return sum;
    }

    // Kaiser's estimate of the length the window needs, in table points.
    int getKernelLength()
    {
        return (int) std::ceil ((stopbandDb - 7.95) / (2.285 * 2.0 * pi * transitionWidth) * tableOversampling) + 1;
    }

    // In samples of the lower rate.
    double getKernelSpan()
    {
        return (getKernelLength() - 1) / (double) tableOversampling;
    }

    struct Kernel
    {
        std::vector<double> table; // the kernel at i / tableOversampling, then one zero
    };

    Kernel makeKernel()
    {
        // Kaiser's estimate of the window's shape.
        const auto beta = 0.1102 * (stopbandDb - 8.7);
        const auto length = getKernelLength();
        const auto centre = 0.5 * (length - 1);
        const auto halfSpan = centre / tableOversampling;
        const auto i0Beta = besselI0 (beta);

        std::vector<std::complex<double>> linearPhase ((size_t) cepstrumSize);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (i - centre) / tableOversampling;
            const auto r = t / halfSpan;
            const auto sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            linearPhase[(size_t) i] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        }

        Eigen::FFT<double> fft;
        std::vector<std::complex<double>> spectrum, cepstrum, minimumPhase;
        fft.fwd (spectrum, linearPhase);

        // The stopband's zeros have no logarithm; a floor well below the stopband stands in for them.
        const auto floor = std::pow (10.0, -(stopbandDb + 30.0) / 20.0) * std::abs (spectrum.front());

        for (auto& bin : spectrum)
            bin = std::log (std::max (std::abs (bin), floor));

        fft.inv (cepstrum, spectrum);

        // Folding the real cepstrum onto positive quefrencies keeps the magnitude and
        // makes the phase minimum.
        for (size_t n = 1; n < (size_t) cepstrumSize / 2; ++n)
        {
            cepstrum[n] *= 2.0;
            cepstrum[(size_t) cepstrumSize - n] = 0.0;
        }

        fft.fwd (spectrum, cepstrum);

        for (auto& bin : spectrum)
            bin = std::exp (bin);

        fft.inv (minimumPhase, spectrum);

        Kernel kernel;
        kernel.table.assign ((size_t) length + 1, 0.0);
        double sum = 0.0;

        for (size_t i = 0; i < (size_t) length; ++i)
        {
            kernel.table[i] = minimumPhase[i].real();
            sum += kernel.table[i];
        }

        // Unit area: a response keeps its level at every frequency the kernel passes.
        for (auto& value : kernel.table)
            value *= tableOversampling / sum;

        return kernel;
    }

    const Kernel& getKernel()
    {
        static const Kernel kernel = makeKernel();
        return kernel;
    }

    // t in samples of the lower rate, not negative.
    double evaluate (const Kernel& kernel, double t)
    {
        const auto position = t * tableOversampling;
        const auto index = (size_t) position;

        if (index + 1 >= kernel.table.size())
            return 0.0;

        const auto fraction = position - (double) index;
        return kernel.table[index] + fraction * (kernel.table[index + 1] - kernel.table[index]);
    }
} // namespace

ImpulseResponseResampler::ImpulseResponseResampler (double sourceRateToUse, double destinationRateToUse)
    : sourceRate (sourceRateToUse)
    , destinationRate (destinationRateToUse)
    , step (sourceRateToUse / destinationRateToUse)
    , kernelScale (juce::jmin (sourceRateToUse, destinationRateToUse) / sourceRateToUse)
{
    jassert (sourceRate > 0.0 && destinationRate > 0.0);
}

int ImpulseResponseResampler::getOutputLength (int inputLength) const noexcept
{
    if (inputLength <= 0)
        return 0;

    if (sourceRate == destinationRate)
        return inputLength;

    const auto lastInstant = (inputLength - 1) + getKernelSpan() / kernelScale;
    return (int) std::floor (lastInstant / step) + 1;
}

juce::AudioBuffer<float> ImpulseResponseResampler::process (const juce::AudioBuffer<float>& input) const
{
    if (sourceRate == destinationRate)
        return input;

    const auto& kernel = getKernel();
    const auto numInput = input.getNumSamples();
    const auto numOutput = getOutputLength (numInput);
    const auto reach = getKernelSpan() / kernelScale;

    juce::AudioBuffer<float> output (input.getNumChannels(), numOutput);

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        const auto* x = input.getReadPointer (channel);
        auto* y = output.getWritePointer (channel);

        for (int m = 0; m < numOutput; ++m)
        {
            // Exact whenever the instant falls on a source sample (whole-number rates).
            const auto t = (m * sourceRate) / destinationRate;
            const auto first = juce::jmax (0, (int) std::ceil (t - reach));
            const auto last = juce::jmin (numInput - 1, (int) std::floor (t));
            double sum = 0.0;

            for (int n = first; n <= last; ++n)
                sum += x[n] * evaluate (kernel, (t - n) * kernelScale);

            y[m] = (float) (sum * kernelScale * step);
        }
    }

    return output;
}
