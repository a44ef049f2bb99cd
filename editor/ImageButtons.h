#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A push button drawn from a two-frame strip (released above, pressed below). The
// frame is stretched into the upper half of the bounds; the lower half stays
// unpainted but still takes clicks.
class VavuvadavSimpleButton : public juce::Button
{
public:
    explicit VavuvadavSimpleButton (const juce::String& name);
    ~VavuvadavSimpleButton() override;

    // Two frames of equal size stacked vertically; set by the owner.
    juce::Image stripImage;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VavuvadavSimpleButton)
};

// An on/off switch drawn from a two-frame strip (off above, on below), at the
// frame's own size in the top-left corner. Only the toggle state picks the frame.
class Brasstogglebutton : public juce::ToggleButton
{
public:
    explicit Brasstogglebutton (const juce::String& name);
    ~Brasstogglebutton() override;

    // Two frames of equal size stacked vertically; set by the owner.
    juce::Image stripImage;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brasstogglebutton)
};
