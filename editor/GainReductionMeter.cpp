#include "editor/GainReductionMeter.h"

#include "processor/GainReductionMeterTask.h"
#include "resources/artwork/Artwork.h"

#include <algorithm>

namespace
{
    constexpr int frameCount = 77;
    constexpr int frameHeight = 261;
    constexpr int sourceWidth = 531;
    constexpr int drawnWidth = 539;
    constexpr float rangeDb = 30.0f;

    // Frame 0 is 0 dB and above, the last frame -30 dB and below.
    int frameForLevel (float levelDb) noexcept
    {
        const auto fraction = std::max (0.0f, levelDb + rangeDb) / rangeDb;
        const auto frame = (int) ((1.0f - std::min (1.0f, fraction)) * (float) frameCount);
        return std::min (frame, frameCount - 1);
    }
} // namespace

GainReductionMeter::GainReductionMeter (BackgroundTask& taskToShow)
    : task (taskToShow)
{
    smoothedLevel.reset (20);
    smoothedLevel.setCurrentAndTargetValue (0.0f);
    task.setActive (true);
    startTimerHz (50);
}

GainReductionMeter::~GainReductionMeter()
{
    // Switched off while the meter is still whole: the task runs only while it is shown.
    task.setActive (false);
}

void GainReductionMeter::timerCallback()
{
    repaint();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    smoothedLevel.setTargetValue (task.getLevel());

    // Decoded once, then served from the image cache.
    const auto strip = juce::ImageCache::getFromMemory (resources::meterStrip, resources::meterStripSize);
    const auto level = smoothedLevel.getNextValue();

    g.setOpacity (1.0f);

    const auto frame = frameForLevel (level);
    const auto sourceY = strip.getHeight() - frameHeight * (frame + 1);
    g.drawImage (strip, 0, 0, drawnWidth, frameHeight, 0, sourceY, sourceWidth, frameHeight, false);
}
