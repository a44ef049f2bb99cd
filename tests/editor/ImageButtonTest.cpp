/*
 * Paints two kinds of image button off-screen and reads single pixels back. The strips are two
 * flat-coloured frames stacked vertically, so a pixel's colour tells which frame was drawn and a
 * zero pixel tells that nothing was. A test assigns the strip, sets bounds and state, then
 * renders. The push button is expected to stretch its frame over the upper half of its bounds and
 * pick it by mouse state, while the toggle keeps the frame's own size and picks it by toggle
 * state.
 */
#include "editor/ImageButtons.h"

#include <gtest/gtest.h>

namespace
{
    constexpr juce::uint32 upperColour = 0xffd02010;
    constexpr juce::uint32 lowerColour = 0xff1030e0;
    constexpr juce::uint32 oddRowColour = 0xff20e020;
    constexpr juce::uint32 unpainted = 0x00000000;

    // Two frames of frameWidth x frameHeight, plus one more row when asked (never shown).
    juce::Image makeTwoFrameStrip (int frameWidth, int frameHeight, bool withOddRow = false)
    {
        // The image starts uncleared, so the fill over the whole strip has to come before the two
        // frames. With 8-high frames and the extra row the height is 17, and row 16 keeps the
        // odd-row colour.
        juce::Image strip (juce::Image::ARGB, frameWidth, 2 * frameHeight + (withOddRow ? 1 : 0), false);
        juce::Graphics g (strip);
        g.fillAll (juce::Colour (oddRowColour));
        g.setColour (juce::Colour (upperColour));
        g.fillRect (0, 0, frameWidth, frameHeight);
        g.setColour (juce::Colour (lowerColour));
        g.fillRect (0, frameHeight, frameWidth, frameHeight);
        return strip;
    }

    juce::Image render (juce::Component& component)
    {
        // Cleared to transparent, because the tests take a zero pixel as proof that nothing was
        // painted there.
        juce::Image canvas (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (canvas);
        component.paintEntireComponent (g, true);
        return canvas;
    }

    juce::uint32 pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    const char* stateName (juce::Button::ButtonState state)
    {
        switch (state)
        {
            case juce::Button::buttonNormal: return "normal";
            case juce::Button::buttonOver: return "over";
            case juce::Button::buttonDown: return "down";
        }
        return "";
    }
}

TEST (VavuvadavSimpleButton, StretchesTheFrameIntoItsUpperHalfAndShowsTheLowerFrameOnlyWhileDown)
{
    VavuvadavSimpleButton button ("Save Button");
    button.stripImage = makeTwoFrameStrip (10, 10);
    button.setBounds (0, 0, 40, 80);

    // Hovering has no picture of its own: it shares the upper frame with the normal state.
    const std::pair<juce::Button::ButtonState, juce::uint32> cases[] {
        { juce::Button::buttonNormal, upperColour },
        { juce::Button::buttonOver, upperColour },
        { juce::Button::buttonDown, lowerColour },
    };

    for (const auto& [state, expected] : cases)
    {
        SCOPED_TRACE (stateName (state));
        button.setState (state);
        const auto canvas = render (button);

        // Interior points of the upper square, away from the resampled edges.
        for (const auto& point : { juce::Point<int> (2, 2), { 37, 2 }, { 2, 37 }, { 37, 37 }, { 20, 20 } })
            EXPECT_EQ (pixel (canvas, point.x, point.y), expected) << point.toString();

        for (int y = 40; y < 80; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (pixel (canvas, x, y), unpainted) << x << ", " << y;
    }
}

TEST (VavuvadavSimpleButton, OddLastRowBelongsToNeitherFrame)
{
    VavuvadavSimpleButton button ("Next Preset Button");
    // The strip is 17 rows high and 17 / 2 is 8 in whole numbers, so the lower frame is rows 8 to
    // 15.
    button.stripImage = makeTwoFrameStrip (8, 8, true);
    // The upper half is 8 x 8, the frame's own size, so nothing is resampled and edge pixels can
    // be compared exactly.
    button.setBounds (0, 0, 8, 16);
    button.setState (juce::Button::buttonDown);

    const auto canvas = render (button);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ (pixel (canvas, x, y), lowerColour) << x << ", " << y;
}

TEST (Brasstogglebutton, ShowsTheFrameOfItsToggleStateAtItsOwnSizeWhateverThePointer)
{
    Brasstogglebutton button ("linkOnOfF Button");
    button.stripImage = makeTwoFrameStrip (10, 6, true);
    // Larger than the 10 x 6 frame both ways, so a stretched or centred frame would paint outside
    // the top-left corner.
    button.setBounds (0, 0, 25, 30);

    for (const auto toggled : { false, true })
    {
        button.setToggleState (toggled, juce::dontSendNotification);

        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (juce::String (toggled ? "on, " : "off, ") + stateName (state));
            button.setState (state);
            const auto canvas = render (button);

            for (int y = 0; y < canvas.getHeight(); ++y)
                for (int x = 0; x < canvas.getWidth(); ++x)
                    ASSERT_EQ (pixel (canvas, x, y), x < 10 && y < 6 ? (toggled ? lowerColour : upperColour) : unpainted) << x << ", " << y;
        }
    }
}

TEST (Brasstogglebutton, FollowsAToggleStateSetFromCodeAndShowsWhatFitsWhenSmaller)
{
    Brasstogglebutton button ("tStereO Button");
    button.stripImage = makeTwoFrameStrip (20, 12);
    // Smaller than the 20 x 12 frame; (6, 4) is the last pixel inside these bounds.
    button.setBounds (0, 0, 7, 5);

    // The way a parameter attachment sets it.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (pixel (render (button), 6, 4), lowerColour);

    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (pixel (render (button), 6, 4), upperColour);
}

TEST (ImageButtons, DrawNothingWithoutAStrip)
{
    VavuvadavSimpleButton push ("Delete Button");
    Brasstogglebutton toggle ("biasOnOfF Button");
    toggle.setToggleState (true, juce::dontSendNotification);

    // The casts give both list elements one pointer type, which the braced list needs for its
    // deduction.
    for (juce::Button* button : { static_cast<juce::Button*> (&push), static_cast<juce::Button*> (&toggle) })
    {
        SCOPED_TRACE (button->getName());
        button->setBounds (0, 0, 12, 12);
        // Down for one button and toggled on for the other both ask for the lower frame, which has
        // no image to come from here.
        button->setState (juce::Button::buttonDown);

        const auto canvas = render (*button);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ (pixel (canvas, x, y), unpainted);
    }
}
