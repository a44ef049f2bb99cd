#pragma once

#include "editor/GainReductionMeter.h"
#include "engine/BackgroundTask.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Follows the RMS envelopes of two channels of recent audio on the shared background
// thread and publishes channel 1's envelope relative to 2.7 times channel 0's, in dB,
// never below -100 dB.
class GainReductionMeter::BackgroundTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
{
public:
    explicit BackgroundTask (const juce::String& name);
    ~BackgroundTask() override;

    // 20 ms of audio per run, a run every 4 ms.
    void prepareTask (double sampleRate, int samplesPerBlock, int& runLength, int& waitMs) override;

    // Needs at least two channels, and prepareTask before the first run.
    void runTask (const juce::AudioBuffer<float>& block) override;

    float getLevel() const noexcept { return level.load(); }

private:
    std::atomic<float> level { 0.0f };
    juce::dsp::BallisticsFilter<float> envelopeFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundTask)
};
