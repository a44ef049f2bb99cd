#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset box's look: a transparent box showing only its text and arrow, in the
// compiled-in preset font, and a black popup menu with square corners.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

private:
    juce::Font getPresetFont() const;

    // The corners of the popup background and of the item highlight.
    float popupCornerRadius;

    // Made once from the font bytes; every font handed out is a copy on it.
    juce::Typeface::Ptr presetTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
