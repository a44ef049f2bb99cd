/*
 * Draws the preset box's text and its popup menu. The constructor builds one typeface from font
 * bytes compiled into the program and sets the colours that leave the box transparent. The box
 * asks for its font through getComboBoxFont and the menu items get theirs inside
 * drawPopupMenuItem, both by way of getPresetFont, so the two match. Each menu row is laid out
 * from left to right: a column for icon or tick, the text, then a submenu arrow, with widths
 * clamped at zero so that a narrow row cannot produce a negative rectangle.
 */
#include "editor/PresetLookAndFeel.h"

#include "resources/artwork/Artwork.h"

namespace
{
    constexpr float presetFontHeight = 12.0f;
    constexpr int iconColumnWidth = 24;
    constexpr int iconGap = 12;
    constexpr int textRightMargin = 20;
    constexpr int separatorInset = 5;

    juce::Typeface::Ptr createPresetTypeface()
    {
        juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (resources::presetFont,
                                                                                static_cast<size_t> (resources::presetFontSize));

        // Bytes that do not parse give a typeface without a name, which a font cannot use.
        if (typeface == nullptr || typeface->getName().isEmpty())
            return nullptr;

        return typeface;
    }
}

PresetLookAndFeel::PresetLookAndFeel()
    : popupCornerRadius (0.0f)
    , presetTypeface (createPresetTypeface())
{
    // With an alpha of zero neither the outline nor the fill leaves a mark, so whatever the parent
    // painted shows through the box.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));

    // Not read by the background drawing below, but by the framework's own menu parts
    // such as the scroll arrows of a menu too long for the screen.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (62, 64, 66));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

// Falls back to the default typeface at the same height when the compiled-in font could not be
// loaded, so callers need no check of their own.
juce::Font PresetLookAndFeel::getPresetFont() const
{
    if (presetTypeface == nullptr)
        return juce::Font (presetFontHeight);

    juce::Font font (presetTypeface);
    font.setHeight (presetFontHeight);
    return font;
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), popupCornerRadius);
}

// The last argument, an item's own text colour, is ignored: the colour depends only on the
// highlight.
void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                           const juce::Rectangle<int>& area,
                                           bool isSeparator,
                                           bool isActive,
                                           bool isHighlighted,
                                           bool isTicked,
                                           bool hasSubMenu,
                                           const juce::String& text,
                                           const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon,
                                           const juce::Colour*)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        // roundToInt rounds halves to even: 4.5 gives 4 and 5.5 gives 6.
        const auto offset = juce::jmin (juce::roundToInt (static_cast<float> (h) * 0.5f - 0.5f), h);
        // A row of height 0 gives a line of thickness 0, and one narrower than the two insets a
        // line of width 0.
        const juce::Rectangle<float> line (static_cast<float> (x + separatorInset),
                                           static_cast<float> (y + offset),
                                           static_cast<float> (juce::jmax (w - 2 * separatorInset, 0)),
                                           static_cast<float> (juce::jmin (1, h - offset)));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRoundedRectangle (line, 1.0f);
        return;
    }

    // Inactive items keep the normal colour: the box's "no presets" line reads like the others.
    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (area.toFloat(), popupCornerRadius);
        // This colour stays set for the tick, the arrow, the text and the shortcut below.
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colours::antiquewhite);
    }

    const auto font = getPresetFont();
    g.setFont (font);

    // The column is reserved even when it stays empty, so plain and ticked items line up. In a row
    // 200 wide starting at 0, text begins at 24 with 176 left; an icon moves it to 36 with 164
    // left.
    const auto iconWidth = juce::jmin (w, iconColumnWidth);
    const auto iconColumn = juce::Rectangle<int> (x, y, iconWidth, h).toFloat();
    auto textLeft = x + iconWidth;
    auto textWidth = w - iconWidth;

    // An icon takes the place of the tick, so a ticked item that has an icon shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconColumn, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.55f);

        const auto gap = juce::jmin (textWidth, iconGap);
        textLeft += gap;
        textWidth -= gap;
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconColumn, true, juce::Justification::centred));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the framework's popup font, not from the preset font.
        const auto ascent = getPopupMenuFont().getAscent();
        textWidth = juce::jmax (textWidth - static_cast<int> (ascent), 0);

        const auto arrowX = static_cast<float> (textLeft + textWidth);
        const auto centreY = static_cast<float> (y + h / 2);
        const auto halfHeight = 0.35f * ascent;

        juce::Path chevron;
        chevron.startNewSubPath (arrowX, centreY - halfHeight);
        chevron.lineTo (arrowX + halfHeight, centreY);
        chevron.lineTo (arrowX, centreY + halfHeight);
        g.strokePath (chevron, juce::PathStrokeType (2.0f));
    }

    // The margin comes off after the arrow's share, so text ends 20 units before the arrow.
    const juce::Rectangle<int> textArea (textLeft, y, juce::jmax (textWidth - textRightMargin, 0), h);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // Changes a copy, a quarter smaller than the item text: 9 against 12.
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

// The size does not follow the box's height; the editor enlarges the box by a transform instead.
juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPresetFont();
}
