/*
 * Each run passes a block's rectified samples through a two-channel envelope filter, whose state
 * carries over from run to run, and turns the two envelopes left after the last sample into one dB
 * value. That value goes into the atomic level, which getLevel reads without a lock.
 */
#include "processor/GainReductionMeterTask.h"

#include <cmath>

GainReductionMeter::BackgroundTask::BackgroundTask (const juce::String& name)
    : AudioUIBackgroundTask (name)
{
}

GainReductionMeter::BackgroundTask::~BackgroundTask()
{
    // Before the filter goes, so that no run can reach it.
    stopTask();
}

void GainReductionMeter::BackgroundTask::prepareTask (double sampleRate, int samplesPerBlock, int& runLength, int& waitMs)
{
    envelopeFilter.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, 2 });
    envelopeFilter.setAttackTime (100.0f);
    envelopeFilter.setReleaseTime (1100.0f);
    envelopeFilter.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);

    runLength = (int) (sampleRate / 50.0);
    waitMs = 4;
}

void GainReductionMeter::BackgroundTask::runTask (const juce::AudioBuffer<float>& block)
{
    const auto numSamples = block.getNumSamples();

    if (numSamples <= 0)
    {
        // An empty block publishes 0 dB and leaves the envelopes as they were.
        level.exchange (0.0f);
        return;
    }

    const auto* channel0 = block.getReadPointer (0);
    const auto* channel1 = block.getReadPointer (1);
    auto envelope0 = 0.0f;
    auto envelope1 = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        envelope0 = envelopeFilter.processSample (0, std::abs (channel0[i]));
        envelope1 = envelopeFilter.processSample (1, std::abs (channel1[i]));
    }

    auto result = 0.0f;

    // A silent reference channel means nothing to compare against, not full reduction.
    if (envelope0 != 0.0f)
    {
        // With envelopes of 0.1 and 0.135 the ratio is 0.135 / 0.27 = 0.5, about -6 dB.
        const auto ratio = (double) envelope1 / ((double) envelope0 * 2.7);
        // A zero ratio has no finite logarithm, so it takes the floor directly.
        result = ratio > 0.0 ? (float) std::max (20.0 * std::log10 (ratio), -100.0)
                             : -100.0f;
    }

    level.exchange (result);
}
