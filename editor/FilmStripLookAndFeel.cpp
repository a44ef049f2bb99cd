/*
 * Turns a slider's value into a frame number and copies that frame out of a vertical strip. The
 * base class does all the drawing; the derived classes only supply a strip, its frame size and the
 * last frame to show. These numbers must match the artwork, as nothing here compares them with the
 * image.
 */
#include "editor/FilmStripLookAndFeel.h"

#include "resources/artwork/Artwork.h"

#include <cmath>

FilmStripLookAndFeel::FilmStripLookAndFeel (const void* pngData, int pngSize, int frameWidthToUse, int frameHeightToUse, int lastFrameToUse)
    : knobStrip (juce::ImageCache::getFromMemory (pngData, pngSize))
    , frameWidth (frameWidthToUse)
    , frameHeight (frameHeightToUse)
    , lastFrame (lastFrameToUse)
{
}

FilmStripLookAndFeel::~FilmStripLookAndFeel() = default;

int FilmStripLookAndFeel::getFrameIndex (const juce::Slider& slider) const
{
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();

    // An empty range would divide by zero below; -1 tells drawRotarySlider to draw nothing.
    if (maximum == minimum)
        return -1;

    // Linear in the value whatever the range's skew; ceil keeps frame 0 for the exact minimum.
    const auto proportion = (slider.getValue() - minimum) / (maximum - minimum);
    // With a last frame of 63 and a range of 0 to 10, 0.1 gives 0.63 and so frame 1, 5 gives 31.5
    // and so frame 32, and 10 gives frame 63.
    return static_cast<int> (std::ceil (proportion * static_cast<double> (lastFrame)));
}

void FilmStripLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                             int x,
                                             int y,
                                             int,
                                             int,
                                             float,
                                             float,
                                             float,
                                             juce::Slider& slider)
{
    if (! knobStrip.isValid())
        return;

    const auto frame = getFrameIndex (slider);

    if (frame < 0)
        return;

    // Frame n starts n frame heights down the strip, so frame 2 of a 90-pixel strip is read from
    // row 180.
    g.drawImage (knobStrip, x, y, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight, false);
}

CustomLookAndFeel::CustomLookAndFeel()
    : FilmStripLookAndFeel (resources::largeKnobStrip, resources::largeKnobStripSize, 379, 377, 63)
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

CustomLookAndFeel2::CustomLookAndFeel2()
    : FilmStripLookAndFeel (resources::mediumKnobStrip, resources::mediumKnobStripSize, 280, 224, 60)
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripLookAndFeel (resources::smallKnobStripA, resources::smallKnobStripASize, 90, 90, 128)
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;

CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripLookAndFeel (resources::smallKnobStripB, resources::smallKnobStripBSize, 90, 90, 128)
{
}

CustomLookAndFeel3::~CustomLookAndFeel3() = default;

// With a last frame of 2, the minimum shows frame 0, values up to the middle frame 1 and those
// above it frame 2.
CustomLookAndFeel3b::CustomLookAndFeel3b()
    : FilmStripLookAndFeel (resources::threeStepKnobStrip, resources::threeStepKnobStripSize, 90, 90, 2)
{
}

CustomLookAndFeel3b::~CustomLookAndFeel3b() = default;

CustomLookAndFeel5::CustomLookAndFeel5() = default;

CustomLookAndFeel5::~CustomLookAndFeel5() = default;
