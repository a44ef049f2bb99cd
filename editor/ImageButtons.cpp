/*
 * Paints two kinds of button from two-frame strips, picking the upper or lower half by mouse press
 * for one and by toggle state for the other.
 */
#include "editor/ImageButtons.h"

VavuvadavSimpleButton::VavuvadavSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

VavuvadavSimpleButton::~VavuvadavSimpleButton() = default;

void VavuvadavSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // An odd last row belongs to neither frame.
    const auto half = stripImage.getHeight() / 2;
    const auto sourceY = shouldDrawButtonAsDown ? half : 0;

    // The target is half the button's height: a button 80 high shows its frame in rows 0 to 39.
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight() / 2, 0, sourceY, stripImage.getWidth(), half, false);
}

Brasstogglebutton::Brasstogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Brasstogglebutton::~Brasstogglebutton() = default;

void Brasstogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto half = stripImage.getHeight() / 2;
    const auto sourceY = getToggleState() ? half : 0;

    g.drawImage (stripImage, 0, 0, stripImage.getWidth(), half, 0, sourceY, stripImage.getWidth(), half, false);
}
