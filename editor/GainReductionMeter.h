#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Shows a gain-reduction task's level as one frame of a 77-frame film strip, from
// 0 dB (bottom band) down to -30 dB (top band), smoothed over 20 redraws. While the
// meter exists it keeps its task switched on.
//
// The task is declared with the processor, which holds one; this header only names
// it, so the processor needs nothing of the editor beyond this declaration.
class GainReductionMeter : public juce::Component,
                           public juce::Timer
{
public:
    class BackgroundTask;

    // The task must outlive the meter.
    explicit GainReductionMeter (BackgroundTask& taskToShow);
    ~GainReductionMeter() override;

    // Draws a 539 x 261 area at the top-left corner, whatever the meter's size.
    void paint (juce::Graphics& g) override;

    void timerCallback() override;

private:
    BackgroundTask& task;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedLevel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
