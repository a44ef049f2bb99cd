/*
 * Checks knob drawing from film strips and the drawing of preset menus, both on off-screen
 * canvases. The knob tests swap in a strip whose frames carry their own index as a colour, so a
 * drawn pixel can be turned back into a frame number and compared with the one expected for a
 * slider value. A table of knob classes supplies their layouts to the shared checks. The menu
 * tests call the drawing methods directly, mostly through a fixture that paints one item and
 * measures where and in what colour pixels appeared.
 */
#include "editor/FilmStripLookAndFeel.h"
#include "editor/PresetLookAndFeel.h"

#include "resources/artwork/Artwork.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
    // Frame k of a test strip is filled with red = k, so a pixel tells which frame was drawn.
    juce::Colour colourOfFrame (int frame)
    {
        // The cast would wrap above 255. The longest strip built here has 128 + 4 = 132 frames, so
        // the largest index is 131.
        return juce::Colour (static_cast<juce::uint8> (frame), 0x80, 0x40);
    }

    juce::Image makeNumberedStrip (int frameWidth, int frameHeight, int numFrames)
    {
        // Left uncleared, since the loop below fills each row of the strip.
        juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames, false);
        juce::Graphics g (strip);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            g.setColour (colourOfFrame (frame));
            g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
        }

        return strip;
    }

    // The frame drawn at a pixel, or -1 where nothing opaque was drawn.
    int frameAt (const juce::Image& image, int x, int y)
    {
        const auto pixel = image.getPixelAt (x, y);

        // Green and blue are the same in all frames, so other content gives -1 instead of passing
        // for a plausible frame number.
        if (pixel.getAlpha() != 255 || pixel.getGreen() != 0x80 || pixel.getBlue() != 0x40)
            return -1;

        return pixel.getRed();
    }

    bool isUnpainted (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha() == 0;
    }

    // A look-and-feel under test showing a numbered strip in its own frame layout. The strip
    // holds a few frames more than the class shows, so a wrong last frame still draws.
    template <typename LookAndFeelType>
    class WithNumberedFrames : public LookAndFeelType
    {
    public:
        WithNumberedFrames()
        {
            // The base class depends on the template parameter, so its members are found only
            // through this->. A last frame of 63 gives 67 frames, numbered 0 to 66, of which 64 to
            // 66 must not appear.
            this->replaceKnobStrip (makeNumberedStrip (this->getFrameWidth(), this->getFrameHeight(), this->getLastFrame() + 4));
        }

        // Puts a default-constructed image in place of the strip, which is the state without
        // artwork.
        void dropStrip() { this->replaceKnobStrip ({}); }
    };

    // One row of expectations for a knob class. The sizes are written out by hand instead of being
    // asked from the class, so a changed layout fails the test. Factories are stored, not
    // instances, so a test that replaces or drops a strip works on an object of its own.
    struct KnobClass
    {
        const char* name;
        std::function<std::unique_ptr<FilmStripLookAndFeel>()> makeWithResource;
        std::function<std::unique_ptr<FilmStripLookAndFeel>()> makeWithNumberedFrames;
        int frameWidth;
        int frameHeight;
        // May exceed lastFrame + 1: CustomLookAndFeel2 has 64 frames in its strip and stops at
        // frame 60, leaving 61 to 63 unused.
        int framesInResource;
        int lastFrame;
    };

    template <typename LookAndFeelType>
    KnobClass knobClass (const char* name, int frameWidth, int frameHeight, int framesInResource, int lastFrame)
    {
        // Both lambdas return the common base pointer, so the tests can loop over unrelated knob
        // classes. The class is fixed by the template argument and nothing is captured.
        return { name,
                 [] { return std::make_unique<LookAndFeelType>(); },
                 [] { return std::make_unique<WithNumberedFrames<LookAndFeelType>>(); },
                 frameWidth,
                 frameHeight,
                 framesInResource,
                 lastFrame };
    }

    const std::vector<KnobClass>& knobClasses()
    {
        // Built on the first call and kept for the rest of the run, so the returned reference
        // stays valid.
        static const std::vector<KnobClass> classes {
            knobClass<CustomLookAndFeel> ("CustomLookAndFeel", 379, 377, 64, 63),
            knobClass<CustomLookAndFeel2> ("CustomLookAndFeel2", 280, 224, 64, 60),
            knobClass<CustomLookAndFeel2b> ("CustomLookAndFeel2b", 90, 90, 129, 128),
            knobClass<CustomLookAndFeel3> ("CustomLookAndFeel3", 90, 90, 129, 128),
            knobClass<CustomLookAndFeel3b> ("CustomLookAndFeel3b", 90, 90, 3, 2),
            knobClass<CustomLookAndFeel5> ("CustomLookAndFeel5", 379, 377, 64, 63),
        };
        return classes;
    }

    // Neither offset is zero and they differ, so a knob drawn at the origin or with x and y
    // swapped is noticed.
    constexpr int knobX = 7;
    constexpr int knobY = 5;

    // Draws the knob the way a slider's paint does, into a canvas larger than the frame.
    // The slider's own bounds and proportional position are passed wrong on purpose:
    // only the value may choose the frame.
    juce::Image drawKnob (FilmStripLookAndFeel& lookAndFeel, juce::Slider& slider, int frameWidth, int frameHeight)
    {
        // The 20 spare pixels to the right and below exceed the 13 and 15 added to the size passed
        // on, so the whole area handed to the knob lies on the canvas.
        juce::Image canvas (juce::Image::ARGB, knobX + frameWidth + 20, knobY + frameHeight + 20, true);
        juce::Graphics g (canvas);
        lookAndFeel.drawRotarySlider (g, knobX, knobY, frameWidth + 13, frameHeight + 15, 0.9f, 1.0f, 5.0f, slider);
        return canvas;
    }

    // Gives the frame number drawn for a value, -1 when neither corner shows a frame, and -2 when
    // the two corners disagree, as they do if the frame is shifted or cut off. The slider needs no
    // look-and-feel of its own because drawKnob calls the drawing method directly.
    int frameShown (FilmStripLookAndFeel& lookAndFeel, double minimum, double maximum, double value)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // The range goes first, because setValue limits the value to the range in force. No
        // interval is given, so values are not snapped and a step as small as 1.0e-9 reaches the
        // drawing code.
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);

        const auto canvas = drawKnob (lookAndFeel, slider, lookAndFeel.getFrameWidth(), lookAndFeel.getFrameHeight());
        const auto topLeft = frameAt (canvas, knobX, knobY);
        const auto bottomRight = frameAt (canvas, knobX + lookAndFeel.getFrameWidth() - 1, knobY + lookAndFeel.getFrameHeight() - 1);
        return topLeft == bottomRight ? topLeft : -2;
    }
}

TEST (FilmStripKnob, EachClassLoadsItsStripInItsFrameLayout)
{
    for (const auto& knob : knobClasses())
    {
        SCOPED_TRACE (knob.name);
        const auto lookAndFeel = knob.makeWithResource();
        const auto& strip = lookAndFeel->getKnobStrip();

        ASSERT_TRUE (strip.isValid());
        EXPECT_EQ (strip.getWidth(), knob.frameWidth);
        // For CustomLookAndFeel this is 377 * 64 = 24128 pixels, so a strip with frames missing or
        // of another height fails.
        EXPECT_EQ (strip.getHeight(), knob.frameHeight * knob.framesInResource);
        EXPECT_EQ (lookAndFeel->getFrameWidth(), knob.frameWidth);
        EXPECT_EQ (lookAndFeel->getFrameHeight(), knob.frameHeight);
        EXPECT_EQ (lookAndFeel->getLastFrame(), knob.lastFrame);
    }
}

TEST (FilmStripKnob, MinimumJustAboveAndMaximumShowFirstSecondAndLastFrame)
{
    for (const auto& knob : knobClasses())
    {
        SCOPED_TRACE (knob.name);
        const auto lookAndFeel = knob.makeWithNumberedFrames();
        // The part of the range that one frame covers. For a last frame of 63 it is about 0.476.
        // For a last frame of 2 it is 15, so the value 1.5 steps up is -7.5, and 0.75 * 2 = 1.5
        // rounds up to 2.
        const auto step = 30.0 / knob.lastFrame;

        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, -30.0), 0);
        // Frame 0 belongs to the exact minimum alone: the smallest move off it already shows frame
        // 1.
        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, -30.0 + 1.0e-9), 1);
        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, -30.0 + 0.5 * step), 1);
        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, -30.0 + 1.5 * step), 2);
        // Rounding up makes the last frame appear before the maximum is reached, and it must not
        // run past it.
        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, -1.0e-9), knob.lastFrame);
        EXPECT_EQ (frameShown (*lookAndFeel, -30.0, 0.0, 0.0), knob.lastFrame);
    }
}

TEST (FilmStripKnob, ValuesInTheMiddleRoundUpToTheNextFrame)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<FilmStripLookAndFeel>()> make;
        double minimum, maximum, value;
        int frame;
    };

    // The expected frame is the value's linear share of the range times the last frame, rounded
    // up. Trim at 0 is 24 / 48 * 60 = 30 exactly and stays 30, while 0.01 gives 30.0125 and so 31.
    // With three frames, 0.25 * 2 = 0.5 becomes 1, 0.5 * 2 is exactly 1, and anything beyond that
    // becomes 2.
    const Case cases[] {
        { "drive at -15: 31.5 rounds up", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel>>(); }, -30.0, 0.0, -15.0, 32 },
        { "make-up at 15", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel5>>(); }, 0.0, 30.0, 15.0, 32 },
        { "trim at 0: exactly 30", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel2>>(); }, -24.0, 24.0, 0.0, 30 },
        { "trim just above 0", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel2>>(); }, -24.0, 24.0, 0.01, 31 },
        { "small knob at the centre", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel2b>>(); }, 0.0, 1.0, 0.5, 64 },
        { "three steps: a quarter", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel3b>>(); }, 0.0, 1.0, 0.25, 1 },
        { "three steps: exactly half", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel3b>>(); }, 0.0, 1.0, 0.5, 1 },
        { "three steps: just past half", [] { return std::make_unique<WithNumberedFrames<CustomLookAndFeel3b>>(); }, 0.0, 1.0, 0.5 + 1.0e-9, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto lookAndFeel = c.make();
        EXPECT_EQ (frameShown (*lookAndFeel, c.minimum, c.maximum, c.value), c.frame);
    }
}

TEST (FilmStripKnob, SliderShowsTheFrameAtItsOwnSizeInItsTopLeftCornerWhateverTheSkew)
{
    WithNumberedFrames<CustomLookAndFeel2> lookAndFeel;
    constexpr int frameWidth = 280;
    constexpr int frameHeight = 224;

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // Larger than the frame by 40 and 30, which leaves room to see whether the slider's own paint
    // stretches or centres it.
    slider.setBounds (0, 0, frameWidth + 40, frameHeight + 30);
    // With a skew of 0.3 the slider's proportional position for 50 is 0.5 to the power 0.3, about
    // 0.81. Taken from that position the frame would be 0.81 * 60 rounded up, 49, so the expected
    // 30 separates the two ways of choosing.
    slider.setNormalisableRange ({ 0.0, 100.0, 0.0, 0.3 });
    slider.setValue (50.0, juce::dontSendNotification);
    slider.setLookAndFeel (&lookAndFeel);

    juce::Image canvas (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    {
        // The graphics context ends with this block, so drawing is finished before the pixels are
        // read.
        juce::Graphics g (canvas);
        slider.paintEntireComponent (g, true);
    }
    slider.setLookAndFeel (nullptr);

    // Linear in the value: half the range is frame 30, although the skewed position is 0.81.
    EXPECT_EQ (frameAt (canvas, 0, 0), 30);
    EXPECT_EQ (frameAt (canvas, frameWidth - 1, frameHeight - 1), 30);

    // The first pixels past the right edge, the bottom edge and the corner, then the slider's far
    // corner.
    for (const auto& point : { juce::Point<int> (frameWidth, 0), { 0, frameHeight }, { frameWidth, frameHeight }, { slider.getWidth() - 1, slider.getHeight() - 1 } })
        EXPECT_TRUE (isUnpainted (canvas, point.x, point.y)) << point.toString();
}

TEST (FilmStripKnob, EmptyRangeOrMissingStripDrawsNothing)
{
    WithNumberedFrames<CustomLookAndFeel3b> lookAndFeel;

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // A range without length leaves no share to compute: value minus minimum over the length would
    // be 0 / 0.
    slider.setRange (5.0, 5.0);
    slider.setValue (5.0, juce::dontSendNotification);

    const auto emptyRange = drawKnob (lookAndFeel, slider, 90, 90);
    EXPECT_TRUE (isUnpainted (emptyRange, knobX, knobY));
    EXPECT_TRUE (isUnpainted (emptyRange, knobX + 45, knobY + 45));

    // A usable range with the value at its maximum comes back first, so the missing strip is the
    // one remaining reason for an empty canvas.
    slider.setRange (0.0, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);
    lookAndFeel.dropStrip();

    const auto noStrip = drawKnob (lookAndFeel, slider, 90, 90);
    EXPECT_TRUE (isUnpainted (noStrip, knobX, knobY));
    EXPECT_TRUE (isUnpainted (noStrip, knobX + 45, knobY + 45));
}

namespace
{
    constexpr juce::uint32 antiqueWhite = 0xfffaebd7;
    constexpr juce::uint32 highlightBackground = 0xff181f22;
    constexpr juce::uint32 highlightText = 0xffffffff;

    // The arguments of one menu item. The defaults describe a plain enabled item without text, so
    // a test sets just the fields it is about. The area starts at (3, 2), which exposes drawing
    // that ignores the item's position.
    struct ItemDrawing
    {
        juce::Rectangle<int> area { 3, 2, 200, 24 };
        bool isSeparator = false;
        bool isActive = true;
        bool isHighlighted = false;
        bool isTicked = false;
        bool hasSubMenu = false;
        juce::String text;
        // Borrowed: the drawable has to outlive the call to draw.
        const juce::Drawable* icon = nullptr;
    };

    class PresetMenuItem : public ::testing::Test
    {
    protected:
        // The item drawn into a transparent canvas with a margin around its area.
        juce::Image draw (const ItemDrawing& item)
        {
            // Leaves 6 pixels free to the right and below. The area's own offset leaves 3 on the
            // left and 2 above.
            juce::Image canvas (juce::Image::ARGB, item.area.getRight() + 6, item.area.getBottom() + 6, true);
            juce::Graphics g (canvas);
            // Passed as the item's text colour. The tests expect antique white or the highlight
            // text colour, so red in the result would show that this argument was used.
            const auto ignoredColour = juce::Colours::red;
            lookAndFeel.drawPopupMenuItem (g, item.area, item.isSeparator, item.isActive, item.isHighlighted, item.isTicked, item.hasSubMenu, item.text, {}, item.icon, &ignoredColour);
            return canvas;
        }

        // The painted pixels' bounds within a region, empty when nothing was painted there.
        static juce::Rectangle<int> paintedBounds (const juce::Image& canvas, juce::Rectangle<int> region)
        {
            juce::Rectangle<int> bounds;
            bool found = false;

            for (int y = region.getY(); y < region.getBottom(); ++y)
                for (int x = region.getX(); x < region.getRight(); ++x)
                    if (! isUnpainted (canvas, x, y))
                    {
                        const juce::Rectangle<int> pixel (x, y, 1, 1);
                        // The first painted pixel starts the rectangle and later ones enlarge it.
                        // Right and bottom are exclusive: a single pixel at (5, 7) gives a right
                        // edge of 6 and a bottom of 8.
                        bounds = found ? bounds.getUnion (pixel) : pixel;
                        found = true;
                    }

            return bounds;
        }

        // The colour of the region's most opaque pixel, unpremultiplied.
        static juce::Colour strongestColour (const juce::Image& canvas, juce::Rectangle<int> region)
        {
            // Text edges are antialiased, and converting a faint pixel back from premultiplied
            // form loses precision. The most opaque pixel therefore comes closest to the colour
            // that was set. A region without paint gives transparent black.
            juce::Colour strongest (0x00000000);

            for (int y = region.getY(); y < region.getBottom(); ++y)
                for (int x = region.getX(); x < region.getRight(); ++x)
                    if (canvas.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                        strongest = canvas.getPixelAt (x, y);

            return strongest;
        }

        static bool containsColour (const juce::Image& canvas, juce::Rectangle<int> region, juce::uint32 argb)
        {
            // The match is exact, alpha included, so it needs at least one pixel that the shape
            // covers completely. Blended edge pixels do not count.
            for (int y = region.getY(); y < region.getBottom(); ++y)
                for (int x = region.getX(); x < region.getRight(); ++x)
                    if (canvas.getPixelAt (x, y).getARGB() == argb)
                        return true;

            return false;
        }

        static juce::Rectangle<int> iconColumnOf (const ItemDrawing& item)
        {
            // The left 24 pixels, or the full width of a narrower item: a 20-wide item gives 20.
            return item.area.withWidth (juce::jmin (item.area.getWidth(), 24));
        }

        PresetLookAndFeel lookAndFeel;
    };
}

TEST (PresetLookAndFeel, SetsTransparentBoxAndGreyMenuColours)
{
    PresetLookAndFeel lookAndFeel;

    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff3e4042u);
}

TEST (PresetLookAndFeel, ComboBoxFontIsThePresetTypefaceAtTwelveWhateverTheBox)
{
    PresetLookAndFeel lookAndFeel;
    // The expected names come from the same font data, so the test does not depend on what the
    // typeface is called.
    const auto expectedFace = juce::Typeface::createSystemTypefaceFor (resources::presetFont, static_cast<size_t> (resources::presetFontSize));
    ASSERT_NE (expectedFace, nullptr);
    // With an empty name on both sides the comparison below would prove nothing.
    ASSERT_TRUE (expectedFace->getName().isNotEmpty());

    // One box is lower than the font and the other far higher, so a height derived from the box
    // would miss 12 in at least one of them.
    for (const auto& bounds : { juce::Rectangle<int> (0, 0, 40, 8), { 0, 0, 600, 200 } })
    {
        juce::ComboBox box;
        box.setBounds (bounds);
        const auto font = lookAndFeel.getComboBoxFont (box);

        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        EXPECT_EQ (font.getTypefaceName(), expectedFace->getName());
        EXPECT_EQ (font.getTypefaceStyle(), expectedFace->getStyle());
    }
}

TEST (PresetLookAndFeel, PopupBackgroundIsBlackToTheCorners)
{
    PresetLookAndFeel lookAndFeel;
    juce::Image canvas (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (canvas);
        lookAndFeel.drawPopupMenuBackground (g, 40, 30);
    }

    // A square path still loses a trace of coverage at its corners; a rounded one would leave them clear.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const auto pixel = canvas.getPixelAt (x, y);
            ASSERT_GE (pixel.getAlpha(), 250) << x << ", " << y;
            // The channels are joined by OR, which gives zero exactly when all three are zero.
            ASSERT_EQ (pixel.getRed() | pixel.getGreen() | pixel.getBlue(), 0) << x << ", " << y;
        }
}

TEST_F (PresetMenuItem, OnlyAnActiveHighlightedItemGetsTheHighlightAndItsTextColour)
{
    struct Case
    {
        bool isActive, isHighlighted;
        juce::uint32 drawingColour;
        bool filled;
    };

    // Being highlighted is not enough: an inactive item under the pointer looks the same as one
    // that is not highlighted.
    const Case cases[] {
        { false, false, antiqueWhite, false },
        { false, true, antiqueWhite, false },
        { true, false, antiqueWhite, false },
        { true, true, highlightText, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active ") + (c.isActive ? "yes" : "no") + ", highlighted " + (c.isHighlighted ? "yes" : "no"));

        ItemDrawing item;
        item.isActive = c.isActive;
        item.isHighlighted = c.isHighlighted;
        // With the text left empty, the tick is the one thing drawn over the background, and it
        // stays in the icon column.
        item.isTicked = true;
        const auto canvas = draw (item);
        const auto& area = item.area;

        // The tick is drawn in the drawing colour.
        EXPECT_TRUE (containsColour (canvas, iconColumnOf (item), c.drawingColour));

        const auto background = c.filled ? highlightBackground : 0x00000000u;

        // Right and bottom are exclusive, hence the subtractions: the area ends at (203, 26), so
        // its last pixel is (202, 25). The centre, (103, 14), lies well clear of the tick.
        for (const auto& point : { area.getTopLeft(), area.getTopRight() - juce::Point<int> (1, 0), area.getBottomLeft() - juce::Point<int> (0, 1), area.getBottomRight() - juce::Point<int> (1, 1), area.getCentre() })
            EXPECT_EQ (canvas.getPixelAt (point.x, point.y).getARGB(), background) << point.toString();

        // One pixel left of the area and the first one diagonally past its lower right corner, to
        // catch a fill that spills over.
        EXPECT_TRUE (isUnpainted (canvas, area.getX() - 1, area.getY()));
        EXPECT_TRUE (isUnpainted (canvas, area.getRight(), area.getBottom()));
    }
}

TEST_F (PresetMenuItem, TextIsAntiqueWhiteAndKeepsTwentyFreeAtTheRight)
{
    ItemDrawing item;
    // Far too wide for the item, so the text must be fitted and both of its limits come into play:
    // it has to stay between x = 27 and x = 183.
    item.text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    const auto canvas = draw (item);

    const auto painted = paintedBounds (canvas, canvas.getBounds());
    ASSERT_FALSE (painted.isEmpty());
    EXPECT_GE (painted.getX(), item.area.getX() + 24);
    EXPECT_LE (painted.getRight(), item.area.getRight() - 20);

    const auto colour = strongestColour (canvas, painted);
    EXPECT_GE (colour.getAlpha(), 200);
    // The tolerance covers rounding when a pixel that is not fully opaque is converted back from
    // premultiplied colour.
    EXPECT_NEAR (colour.getRed(), 0xfa, 3);
    EXPECT_NEAR (colour.getGreen(), 0xeb, 3);
    EXPECT_NEAR (colour.getBlue(), 0xd7, 3);
}

TEST_F (PresetMenuItem, IconIsDrawnInsteadOfTheTickAndMovesTheTextTwelveFurther)
{
    juce::DrawableRectangle icon;
    // At 8 x 8 the icon is smaller than the 24 x 24 column. Centring leaves (24 - 8) / 2 = 8
    // pixels on each side, the offset expected below, and scaling it up to fit would change both
    // the position and the size.
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 8.0f, 8.0f)));
    icon.setFill (juce::Colours::blue);

    ItemDrawing withIcon;
    withIcon.isTicked = true;
    withIcon.text = "Iv";
    withIcon.icon = &icon;

    // The three items differ by one property at a time: icon or tick first, then tick or nothing.
    // A difference in text position can thus be traced to that property.
    auto ticked = withIcon;
    ticked.icon = nullptr;

    auto plain = ticked;
    plain.isTicked = false;

    const auto iconCanvas = draw (withIcon);
    const auto column = iconColumnOf (withIcon);

    // Centred and not enlarged, at 0.55 opacity; nothing of the tick around it.
    const auto iconBounds = paintedBounds (iconCanvas, column);
    EXPECT_EQ (iconBounds, juce::Rectangle<int> (column.getX() + 8, column.getY() + 8, 8, 8));
    const auto iconPixel = iconCanvas.getPixelAt (column.getCentreX(), column.getCentreY());
    // 0.55 * 255 is 140.25, and the margin of 2 allows for rounding in the blend. Colours are read
    // unpremultiplied, so blue stays at 255 although the pixel is translucent.
    EXPECT_NEAR (iconPixel.getAlpha(), 0.55 * 255.0, 2.0);
    EXPECT_EQ (iconPixel.getBlue(), 255);

    // Starts to the right of the icon column, so neither the icon nor the tick is measured as
    // text.
    const auto textRegion = withIcon.area.withTrimmedLeft (24);
    const auto textWithIcon = paintedBounds (iconCanvas, textRegion);
    const auto textWithTick = paintedBounds (draw (ticked), textRegion);
    const auto textPlain = paintedBounds (draw (plain), textRegion);

    ASSERT_FALSE (textPlain.isEmpty());
    EXPECT_EQ (textWithIcon.getX(), textPlain.getX() + 12);
    // The whole bounds are compared, not just the left edge: a tick must change neither the
    // position nor the size of the text.
    EXPECT_EQ (textWithTick, textPlain);
}

TEST_F (PresetMenuItem, SubMenuChevronStandsRightOfTheTextAndTwentyBeyondIt)
{
    ItemDrawing item;
    item.hasSubMenu = true;
    item.text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    const auto canvas = draw (item);

    // The chevron's size follows the font's ascent, so the expected positions are derived from the
    // same font. An ascent of 10, for example, would put the arrow's left end at 203 - 10 = 193
    // and make it reach 3.5 above and below the middle.
    const auto ascent = lookAndFeel.getPopupMenuFont().getAscent();
    const auto arrowX = item.area.getRight() - static_cast<int> (ascent);
    const auto centreY = item.area.getY() + item.area.getHeight() / 2;
    const auto halfHeight = 0.35f * ascent;

    // Cut off 2 pixels before the arrow, so the stroke's left edge is not taken for text.
    const auto text = paintedBounds (canvas, item.area.withRight (arrowX - 2));
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LE (text.getRight(), arrowX - 20);

    // A two-wide stroke along the chevron: its mitred tip reaches past the apex, its butt ends a little around the ends.
    const auto chevron = paintedBounds (canvas, item.area.withLeft (arrowX - 19));
    ASSERT_FALSE (chevron.isEmpty());
    EXPECT_NEAR (chevron.getX(), arrowX - 1, 1);
    // A stroke two wide extends 1 to either side of its path, and the mitre of a right-angled apex
    // extends about 1.4, hence the 1.5 added here.
    EXPECT_NEAR (chevron.getRight(), arrowX + halfHeight + 1.5f, 1.5f);
    EXPECT_NEAR (chevron.getY(), centreY - halfHeight - 1.0f, 1.5f);
    EXPECT_NEAR (chevron.getBottom(), centreY + halfHeight + 1.0f, 1.5f);
}

TEST_F (PresetMenuItem, ItemNarrowerThanTheIconColumnDrawsNoText)
{
    ItemDrawing item;
    // Narrower than the 24 of the icon column, so no width is left for text.
    item.area = { 3, 2, 20, 24 };
    item.text = "WWW";
    const auto canvas = draw (item);

    EXPECT_TRUE (paintedBounds (canvas, canvas.getBounds()).isEmpty());
}

TEST_F (PresetMenuItem, SeparatorIsOneFaintLineNearTheMiddleAndNothingElse)
{
    struct Case
    {
        int height, rowsBelowTop;
    };

    // The row is not simply half the height, since 10 gives 4 while 12 gives 6. Both agree with
    // half the height minus a half, 4.5 and 5.5, rounded to the nearest even number.
    for (const auto& c : { Case { 10, 4 }, Case { 12, 6 } })
    {
        SCOPED_TRACE (c.height);

        ItemDrawing item;
        item.area = { 3, 2, 50, c.height };
        item.isSeparator = true;
        // Tick, highlight and text are all set to show that the separator flag overrides them. The
        // bounds check over the whole canvas would catch any of the three.
        item.isTicked = true;
        item.isHighlighted = true;
        item.text = "Not drawn";
        const auto canvas = draw (item);

        const auto row = item.area.getY() + c.rowsBelowTop;
        const auto painted = paintedBounds (canvas, canvas.getBounds());
        EXPECT_EQ (painted.getY(), row);
        EXPECT_EQ (painted.getHeight(), 1);
        EXPECT_EQ (painted.getX(), item.area.getX() + 5);
        EXPECT_EQ (painted.getRight(), item.area.getRight() - 5);

        const auto middle = canvas.getPixelAt (item.area.getCentreX(), row);
        // 0.3 * 255 is 76.5, which falls between two alpha values, so the margin accepts either
        // rounding.
        EXPECT_NEAR (middle.getAlpha(), 0.3 * 255.0, 1.5);
        EXPECT_EQ (middle.getRed(), 255);
        EXPECT_EQ (middle.getGreen(), 255);
        EXPECT_EQ (middle.getBlue(), 255);
    }
}
