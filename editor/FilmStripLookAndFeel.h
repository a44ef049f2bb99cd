#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a rotary slider as one frame of a vertical strip of knob pictures, the
// frame chosen linearly by the slider's value. The frame is copied at its own size:
// the editor scales the whole knob through the component's transform instead.
class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~FilmStripLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    const juce::Image& getKnobStrip() const noexcept { return knobStrip; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    int getLastFrame() const noexcept { return lastFrame; }

protected:
    FilmStripLookAndFeel (const void* pngData, int pngSize, int frameWidth, int frameHeight, int lastFrame);

    // Lets a derived class show other pictures in the same frame layout, e.g. frames
    // that a test can tell apart.
    void replaceKnobStrip (const juce::Image& newStrip) { knobStrip = newStrip; }

private:
    // The frame shown for the slider's value, or -1 when its range is empty.
    int getFrameIndex (const juce::Slider& slider) const;

    juce::Image knobStrip;
    const int frameWidth;
    const int frameHeight;
    const int lastFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripLookAndFeel)
};

// The drive and make-up knobs: the large chrome knob, frames 0 to 63.
class CustomLookAndFeel : public FilmStripLookAndFeel
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

// The trim knobs: the medium knurled knob. Frames 61 to 63 turn past the end
// of the scale and are never shown.
class CustomLookAndFeel2 : public FilmStripLookAndFeel
{
public:
    CustomLookAndFeel2();
    ~CustomLookAndFeel2() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2)
};

// A small black knob from nine to three o'clock, frames 0 to 128.
class CustomLookAndFeel2b : public FilmStripLookAndFeel
{
public:
    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};

// A small black knob from lower left to lower right, frames 0 to 128.
class CustomLookAndFeel3 : public FilmStripLookAndFeel
{
public:
    CustomLookAndFeel3();
    ~CustomLookAndFeel3() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3)
};

// A three-position knob: nine, twelve and three o'clock.
class CustomLookAndFeel3b : public FilmStripLookAndFeel
{
public:
    CustomLookAndFeel3b();
    ~CustomLookAndFeel3b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3b)
};

// Draws exactly like CustomLookAndFeel; its strip comes from the image cache.
class CustomLookAndFeel5 : public CustomLookAndFeel
{
public:
    CustomLookAndFeel5();
    ~CustomLookAndFeel5() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel5)
};
