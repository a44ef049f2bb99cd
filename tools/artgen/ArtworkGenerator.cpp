// Draws the editor's images: the panel, the knob strips, the switches, the preset
// buttons and the meter strip. Everything is drawn with JUCE's renderer from fixed
// shapes and a fixed-seed texture, so a run gives the same bytes on the same build.

#include <juce_graphics/juce_graphics.h>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Image;
    using juce::Point;
    using Area = juce::Rectangle<float>;

    constexpr float pi = juce::MathConstants<float>::pi;

    // The same font the build compiles in for the preset bar.
    constexpr const char* defaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // accent marks what is lit or pressed: lamps, the push switch's window, preset icons and the
    // amber end of the meter. engraving colours letters, scale ticks and released icons, and cream
    // the pointers of the knurled and black knobs, so a change here shows in several images at
    // once.
    const Colour panelTop { 0xff30333a }, panelBottom { 0xff191b1f }, engraving { 0xffd8cfc0 },
        accent { 0xffe0a040 }, cream { 0xfff0e4c8 }, recess { 0xff111214 };

    // A knob's pointer sweeps from lower left to lower right through twelve o'clock.
    constexpr float sweepStart = -0.75f * pi, sweepEnd = 0.75f * pi;

    // A knob's radius against its frame's shorter side: small enough that its shadow
    // fades out inside the frame, since the frames touch in the strip.
    constexpr float knobRadiusRatio = 0.41f;

    // Null until main loads the font. Both background() and meterStrip() draw text through
    // labelFont, so they must run after main has set this.
    juce::Typeface::Ptr labelTypeface;

    juce::Font labelFont (float height)
    {
        return juce::Font (labelTypeface).withHeight (height);
    }

    // A juce::FileOutputStream opened on an existing file starts writing at its end, so the old
    // file is deleted first; otherwise the new PNG would land behind the old bytes. The result is
    // false when the file cannot be opened or the encoder fails.
    bool writePng (const Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream);
    }

    // Angles run clockwise from twelve o'clock, because y grows downwards: radius 10 at angle pi /
    // 2 lands at (+10, 0) from the centre, which is three o'clock. JUCE's rotations and pie
    // segments turn the same way, so these points line up with shapes turned by a transform.
    Point<float> onCircle (Point<float> centre, float radius, float angle)
    {
        return centre + Point<float> (std::sin (angle), -std::cos (angle)) * radius;
    }

    // Gives the bounding square, since JUCE describes ellipses and pie segments by their bounds.
    Area circle (Point<float> centre, float radius)
    {
        return Area (radius * 2.0f, radius * 2.0f).withCentre (centre);
    }

    // Text cut into the panel: a dark shadow below the light letters.
    void drawEngraved (Graphics& g, const juce::String& text, Area area, float height, juce::Justification justification)
    {
        // The shadow has to be drawn first. It sits 5 % of the letter height lower, 5.6 px for 112
        // px letters, so the light text covers all but its lower edge.
        g.setFont (labelFont (height));
        g.setColour (Colour (0xa0000000));
        g.drawText (text, area.translated (0.0f, height * 0.05f), justification, false);
        g.setColour (engraving);
        g.drawText (text, area, justification, false);
    }

    // Blur and offset grow with the radius. In a 377 px frame the knob's radius is 154.6, which
    // gives a blur of 14 and a drop of 8, so the shadow ends about 177 px below the centre, inside
    // the half frame of 188.5.
    void drawShadow (Graphics& g, Point<float> centre, float radius)
    {
        juce::Path disc;
        disc.addEllipse (circle (centre, radius));
        juce::DropShadow (Colour (0x90000000), juce::roundToInt (radius * 0.09f),
                          { 0, juce::roundToInt (radius * 0.05f) }).drawForPath (g, disc);
    }

    // Selects the branch in drawKnob, whose final else draws black.
    enum class KnobStyle
    {
        chrome,
        knurled,
        black
    };

    // A turned metal skirt: the light falls from the upper left, so the sheen stays put while the knob turns.
    void drawChrome (Graphics& g, Point<float> centre, float radius)
    {
        constexpr int wedges = 90;

        for (int i = 0; i < wedges; ++i)
        {
            const auto from = 2.0f * pi * static_cast<float> (i) / static_cast<float> (wedges);
            const auto to = 2.0f * pi * static_cast<float> (i + 1) / static_cast<float> (wedges);
            // The cosine of twice the angle gives two bright and two dark zones per turn. Its
            // peaks lie 0.5 radians, about 29 degrees, anticlockwise of twelve o'clock and
            // directly opposite. The grey runs from 0.32 to 0.92, so blue stays below 1 even after
            // the factor of 1.02.
            const auto light = 0.62f + 0.3f * std::cos (2.0f * (0.5f * (from + to) + 0.5f));

            juce::Path wedge;
            // A wedge spans 4 degrees and reaches 0.01 radians past its end, under the wedge
            // painted next. Without that overlap the anti-aliased edges would leave thin seams.
            wedge.addPieSegment (circle (centre, radius), from, to + 0.01f, 0.0f);
            g.setColour (Colour::fromFloatRGBA (light, light, light * 1.02f, 1.0f));
            g.fillPath (wedge);
        }
    }

    // The angle moves only what is drawn through turn or onCircle. The shadow, the caps and the
    // gradients are placed in frame coordinates, so the light keeps coming from the upper left in
    // every frame of a strip. Later shapes cover earlier ones, which is why the pointer comes last
    // in each style.
    void drawKnob (Graphics& g, Area frame, float angle, KnobStyle style)
    {
        const auto centre = frame.getCentre();
        const auto radius = juce::jmin (frame.getWidth(), frame.getHeight()) * knobRadiusRatio;
        // Pointer shapes are built around the origin, pointing up. They must be rotated before
        // they are moved to the centre, or they would swing around the image's corner instead of
        // the knob's middle.
        const auto turn = juce::AffineTransform::rotation (angle).translated (centre);

        drawShadow (g, centre, radius);

        if (style == KnobStyle::chrome)
        {
            drawChrome (g, centre, radius);
            g.setColour (Colour (0xff4a4d52));
            g.drawEllipse (circle (centre, radius), juce::jmax (1.0f, radius * 0.02f));

            const auto cap = circle (centre, radius * 0.72f);
            g.setGradientFill ({ Colour (0xfff4f5f7), cap.getX(), cap.getY(), Colour (0xff80858c), cap.getRight(), cap.getBottom(), false });
            g.fillEllipse (cap);
            g.setColour (Colour (0x60000000));
            g.drawEllipse (cap, juce::jmax (1.0f, radius * 0.015f));

            // The pointer ridge: a raised bar with a lit edge and a shadowed edge.
            const auto halfWidth = radius * 0.045f;
            // Both bars start at 0.96 of the radius and end at 0.16, so the ridge crosses the
            // skirt and the cap, whose edge is at 0.72. litEdge covers the left 40 % of the
            // ridge's width and turns with it.
            juce::Path ridge, litEdge;
            ridge.addRoundedRectangle (-halfWidth, -radius * 0.96f, halfWidth * 2.0f, radius * 0.8f, halfWidth);
            litEdge.addRoundedRectangle (-halfWidth, -radius * 0.96f, halfWidth * 0.8f, radius * 0.8f, halfWidth * 0.4f);
            g.setColour (Colour (0xff2a2c30));
            g.fillPath (ridge, turn);
            g.setColour (Colour (0xffffffff).withAlpha (0.7f));
            g.fillPath (litEdge, turn);
        }
        else if (style == KnobStyle::knurled)
        {
            juce::Path teeth;
            constexpr int count = 48;

            // The 96 points alternate between the full radius and 0.93 of it, which makes 48 teeth
            // of 7.5 degrees each. Point 96 would fall on point 0 again, so the loop stops before
            // it and closeSubPath joins the ends.
            for (int i = 0; i < count * 2; ++i)
            {
                const auto a = pi * static_cast<float> (i) / static_cast<float> (count);
                const auto p = onCircle ({}, (i % 2 == 0) ? radius : radius * 0.93f, a);

                if (i == 0)
                    teeth.startNewSubPath (p);
                else
                    teeth.lineTo (p);
            }

            teeth.closeSubPath();
            const auto skirt = circle (centre, radius);
            g.setGradientFill ({ Colour (0xff6a6e75), skirt.getX(), skirt.getY(), Colour (0xff1c1d20), skirt.getRight(), skirt.getBottom(), false });
            g.fillPath (teeth, turn);

            const auto cap = circle (centre, radius * 0.8f);
            g.setGradientFill ({ Colour (0xff3e4147), cap.getX(), cap.getY(), Colour (0xff151618), cap.getRight(), cap.getBottom(), false });
            g.fillEllipse (cap);

            // The wing pointer, wide at the hub and tapering to a tip with a cream line.
            juce::Path wing;
            // In units of the radius, the outline runs from the tip 0.98 above the centre to its
            // widest part 0.12 below it, 0.2 to each side, and on to a tail 0.55 below.
            wing.startNewSubPath (0.0f, -radius * 0.98f);
            wing.lineTo (radius * 0.2f, radius * 0.12f);
            wing.lineTo (radius * 0.11f, radius * 0.55f);
            wing.lineTo (-radius * 0.11f, radius * 0.55f);
            wing.lineTo (-radius * 0.2f, radius * 0.12f);
            wing.closeSubPath();
            g.setGradientFill ({ Colour (0xff8c9097), cap.getX(), cap.getY(), Colour (0xff3a3c40), cap.getRight(), cap.getBottom(), false });
            g.fillPath (wing, turn);
            g.setColour (Colour (0xff101113));
            g.strokePath (wing, juce::PathStrokeType (juce::jmax (1.0f, radius * 0.02f)), turn);
            g.setColour (cream);
            // This line takes its end points from onCircle instead of going through turn. It still
            // lies on the wing's axis because both measure the angle clockwise from twelve
            // o'clock.
            g.drawLine (juce::Line<float> (onCircle (centre, radius * 0.35f, angle), onCircle (centre, radius * 0.9f, angle)),
                        juce::jmax (2.0f, radius * 0.05f));
        }
        else
        {
            const auto body = circle (centre, radius);
            g.setGradientFill ({ Colour (0xff3a3b3e), body.getX(), body.getY(), Colour (0xff060607), body.getRight(), body.getBottom(), false });
            g.fillEllipse (body);
            g.setColour (Colour (0xff000000));
            g.drawEllipse (body, juce::jmax (1.0f, radius * 0.04f));

            juce::Path arrow;
            // The head's base is at 0.5 of the radius and the shaft starts at 0.52, so the two
            // overlap slightly and show no gap. The shaft ends at 0.1, just short of the centre.
            arrow.addTriangle (0.0f, -radius * 0.9f, radius * 0.2f, -radius * 0.5f, -radius * 0.2f, -radius * 0.5f);
            arrow.addRectangle (-radius * 0.06f, -radius * 0.52f, radius * 0.12f, radius * 0.42f);
            g.setColour (cream);
            g.fillPath (arrow, turn);
        }
    }

    // Frames stacked vertically, frame 0 at the top; frame k turns from firstAngle by stepAngle per frame.
    Image knobStrip (int width, int frameHeight, int frames, float firstAngle, float stepAngle, KnobStyle style)
    {
        Image strip (Image::ARGB, width, frameHeight * frames, true);
        Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            // The clip keeps a knob's drawing out of the neighbouring frames. The saved state
            // undoes it at the end of each pass; otherwise the next frame's clip would be
            // intersected with this one and nothing more would be drawn.
            const auto frame = juce::Rectangle<int> (0, k * frameHeight, width, frameHeight);
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (frame);
            drawKnob (g, frame.toFloat(), firstAngle + stepAngle * static_cast<float> (k), style);
        }

        return strip;
    }

    void drawLamp (Graphics& g, Point<float> centre, float radius, bool on)
    {
        // The dark surround, a quarter wider than the lamp, goes down first. When lit, the
        // translucent glow comes last and reaches 1.7 radii, past the surround, so a caller needs
        // that much room around the lamp.
        g.setColour (Colour (0xff0a0a0b));
        g.fillEllipse (circle (centre, radius * 1.25f));

        if (on)
        {
            // The final true makes the gradient radial. Its end point is offset by one radius in
            // both x and y, about 1.41 radii away, so the lamp's rim gets only about 71 % of the
            // way to the darker colour.
            g.setGradientFill ({ accent.brighter (0.6f), centre.x, centre.y, accent.darker (0.3f), centre.x + radius, centre.y + radius, true });
            g.fillEllipse (circle (centre, radius));
            g.setColour (accent.withAlpha (0.25f));
            g.fillEllipse (circle (centre, radius * 1.7f));
        }
        else
        {
            g.setColour (Colour (0xff2a2420));
            g.fillEllipse (circle (centre, radius));
        }
    }

    // A wide plate with a lamp and a slide: the cap sits left while off, right while on.
    void drawSlidePlate (Graphics& g, Area frame, bool on)
    {
        // The margin comes from the height alone, so it is equal on all sides: a 398 x 147 frame
        // leaves 14.7 px around a plate of 368.6 x 117.6.
        const auto plate = frame.reduced (frame.getHeight() * 0.1f);
        const auto corner = plate.getHeight() * 0.18f;
        g.setGradientFill ({ Colour (0xff44474d), plate.getX(), plate.getY(), Colour (0xff2a2c30), plate.getX(), plate.getBottom(), false });
        g.fillRoundedRectangle (plate, corner);
        g.setColour (Colour (0xff5a5e65));
        g.drawRoundedRectangle (plate, corner, 2.0f);

        drawLamp (g, { plate.getX() + plate.getHeight() * 0.45f, plate.getCentreY() }, plate.getHeight() * 0.14f, on);

        // Taking 0.95 of the plate's height off the left leaves room for the lamp. On a 368.6 x
        // 117.6 plate the slot then comes out about 205 px wide and 33 px high.
        const auto slot = plate.withTrimmedLeft (plate.getHeight() * 0.95f).reduced (plate.getHeight() * 0.22f, plate.getHeight() * 0.36f);
        g.setColour (recess);
        g.fillRoundedRectangle (slot, slot.getHeight() * 0.5f);

        // The cap's centre stays half a cap width inside the slot, so its edge meets the slot's
        // end in either position. At 45 % of the slot's width, the off and on positions leave a
        // tenth of the slot between them.
        const auto capWidth = slot.getWidth() * 0.45f;
        const auto cap = Area (capWidth, plate.getHeight() * 0.52f)
                             .withCentre ({ on ? slot.getRight() - capWidth * 0.5f : slot.getX() + capWidth * 0.5f, slot.getCentreY() });
        g.setGradientFill ({ Colour (0xffd6d8dc), cap.getX(), cap.getY(), Colour (0xff7a7e85), cap.getX(), cap.getBottom(), false });
        g.fillRoundedRectangle (cap, cap.getHeight() * 0.2f);

        // Three grip lines, 18 % of the cap's width apart, over the middle half of its height.
        for (int i = -1; i <= 1; ++i)
        {
            const auto x = cap.getCentreX() + static_cast<float> (i) * cap.getWidth() * 0.18f;
            g.setColour (Colour (0x70000000));
            g.drawLine (x, cap.getY() + cap.getHeight() * 0.25f, x, cap.getBottom() - cap.getHeight() * 0.25f, 2.0f);
        }
    }

    // A bat-handle toggle on a round nut, pointing up while on, with a lamp above it.
    void drawToggle (Graphics& g, Area frame, bool on)
    {
        // The nut sits below the middle, at 60 % of the height, to leave room for the lamp above
        // the raised handle.
        const auto nutCentre = Point<float> (frame.getCentreX(), frame.getY() + frame.getHeight() * 0.6f);
        const auto nutRadius = frame.getWidth() * 0.3f;

        drawLamp (g, { frame.getCentreX(), frame.getY() + frame.getHeight() * 0.13f }, frame.getWidth() * 0.07f, on);

        drawShadow (g, nutCentre, nutRadius);
        const auto nut = circle (nutCentre, nutRadius);
        drawChrome (g, nutCentre, nutRadius);
        g.setColour (Colour (0xff3a3c40));
        g.drawEllipse (nut, 2.0f);
        g.setColour (recess);
        g.fillEllipse (circle (nutCentre, nutRadius * 0.45f));

        // y grows downwards, so a negative length points up. In a 164 x 230 frame the nut is at y
        // = 138 and the tip at 69 or 207. With a tip radius of about 18.7, the handle ends at
        // 225.7 when down and begins at 50.3 when up, just under the lamp's glow, which ends near
        // 49.4.
        const auto length = frame.getHeight() * (on ? -0.3f : 0.3f);
        const auto tip = nutCentre.translated (0.0f, length);
        const auto tipRadius = nutRadius * 0.38f;

        juce::Path bat;
        bat.startNewSubPath (nutCentre.x - nutRadius * 0.28f, nutCentre.y);
        bat.lineTo (tip.x - tipRadius * 0.7f, tip.y);
        bat.lineTo (tip.x + tipRadius * 0.7f, tip.y);
        bat.lineTo (nutCentre.x + nutRadius * 0.28f, nutCentre.y);
        bat.closeSubPath();
        // The gradient varies only in x, and the bat and its round tip are filled with the same
        // one, so they look like a single piece.
        g.setGradientFill ({ Colour (0xfff2f3f5), nutCentre.x - nutRadius * 0.3f, 0.0f, Colour (0xff70747a), nutCentre.x + nutRadius * 0.3f, 0.0f, false });
        g.fillPath (bat);
        g.fillEllipse (circle (tip, tipRadius));
        g.setColour (Colour (0x60000000));
        g.drawEllipse (circle (tip, tipRadius), 1.5f);
    }

    // A small push switch whose window lights while on.
    void drawPushSwitch (Graphics& g, Area frame, bool on)
    {
        const auto body = frame.reduced (frame.getWidth() * 0.1f, frame.getHeight() * 0.14f);
        const auto corner = body.getHeight() * 0.25f;
        juce::Path shape;
        shape.addRoundedRectangle (body, corner);
        // Blur and drop are fixed here and do not scale with the frame. In a 150 x 96 frame the
        // body leaves 13.4 px at the bottom and the shadow needs about 12. It has to fit, since
        // switchImage does not clip one frame from the other.
        juce::DropShadow (Colour (0x90000000), 8, { 0, 4 }).drawForPath (g, shape);

        g.setGradientFill ({ Colour (0xff4a4d53), body.getX(), body.getY(), Colour (0xff25272a), body.getX(), body.getBottom(), false });
        g.fillPath (shape);
        g.setColour (Colour (0xff62666d));
        g.strokePath (shape, juce::PathStrokeType (2.0f));

        const auto window = body.reduced (body.getWidth() * 0.18f, body.getHeight() * 0.32f);
        g.setColour (on ? accent : Colour (0xff2a2420));
        g.fillRoundedRectangle (window, window.getHeight() * 0.4f);

        if (on)
        {
            // The glow is laid over the window as well and reaches 6 px beyond it on each side.
            g.setColour (accent.withAlpha (0.2f));
            g.fillRoundedRectangle (window.expanded (6.0f), window.getHeight() * 0.6f);
        }
    }

    // slide is the one style that switchImage draws on a copy of the panel; the other two keep a
    // transparent background.
    enum class SwitchStyle
    {
        slide,
        toggle,
        push
    };

    // Two frames: the upper one off, the lower one on. An opaque switch starts from the
    // panel it covers, so its edges do not show.
    Image switchImage (int width, int frameHeight, SwitchStyle style, const Image& panel, juce::Point<int> placeOnPanel)
    {
        const bool opaque = style == SwitchStyle::slide;
        Image image (opaque ? Image::RGB : Image::ARGB, width, frameHeight * 2, true);
        Graphics g (image);

        for (int frame = 0; frame < 2; ++frame)
        {
            const bool on = frame == 1;
            const auto area = juce::Rectangle<int> (0, frame * frameHeight, width, frameHeight);

            // Copies the patch pixel for pixel into both frames, so placeOnPanel must be where the
            // switch sits on the panel. The other styles never read the panel or the position.
            if (opaque)
                g.drawImage (panel, area.getX(), area.getY(), width, frameHeight, placeOnPanel.x, placeOnPanel.y, width, frameHeight);

            switch (style)
            {
                case SwitchStyle::slide:  drawSlidePlate (g, area.toFloat(), on); break;
                case SwitchStyle::toggle: drawToggle (g, area.toFloat(), on); break;
                case SwitchStyle::push:   drawPushSwitch (g, area.toFloat(), on); break;
            }
        }

        return image;
    }

    // 60 x 120: released above, pressed below.
    Image presetButton (const std::function<void (Graphics&, Area)>& drawIcon)
    {
        Image image (Image::ARGB, 60, 120, true);
        Graphics g (image);

        for (int frame = 0; frame < 2; ++frame)
        {
            const bool pressed = frame == 1;
            // The 5 px margin leaves a 50 x 50 button in each 60 x 60 frame, and the further 13 px
            // below leaves the icon a 24 x 24 area.
            const auto area = Area (0.0f, 60.0f * static_cast<float> (frame), 60.0f, 60.0f).reduced (5.0f);
            g.setGradientFill ({ pressed ? Colour (0xff22242a) : Colour (0xff464a51), 0.0f, area.getY(),
                                 pressed ? Colour (0xff34373c) : Colour (0xff2a2c31), 0.0f, area.getBottom(), false });
            g.fillRoundedRectangle (area, 9.0f);
            g.setColour (Colour (0xff5a5e65));
            g.drawRoundedRectangle (area, 9.0f, 1.5f);
            // The icon inherits this colour, so drawIcon must paint with it before setting one of
            // its own. A pressed icon also moves down by 1 px.
            g.setColour (pressed ? accent : engraving);
            drawIcon (g, area.reduced (13.0f).translated (0.0f, pressed ? 1.0f : 0.0f));
        }

        return image;
    }

    void drawSaveIcon (Graphics& g, Area r)
    {
        // A disk: the body with a label window cut out and a shutter at the top.
        juce::Path disk;
        disk.addRoundedRectangle (r, 3.0f);
        disk.addRectangle (r.getX() + r.getWidth() * 0.22f, r.getY() + r.getHeight() * 0.55f, r.getWidth() * 0.56f, r.getHeight() * 0.32f);
        // With the even-odd rule the inner rectangle counts as outside, so the label window
        // becomes a hole through which the button shows.
        disk.setUsingNonZeroWinding (false);
        g.fillPath (disk);
        // The shutter is painted over the disk, not cut out. It replaces the colour set by the
        // caller, so the disk has to be filled before it.
        g.setColour (Colour (0xff2a2c31));
        g.fillRect (r.getX() + r.getWidth() * 0.3f, r.getY() + 2.0f, r.getWidth() * 0.4f, r.getHeight() * 0.28f);
    }

    void drawDeleteIcon (Graphics& g, Area r)
    {
        g.drawLine ({ r.getTopLeft(), r.getBottomRight() }, 5.0f);
        g.drawLine ({ r.getTopRight(), r.getBottomLeft() }, 5.0f);
    }

    void drawArrowIcon (Graphics& g, Area r, bool pointsRight)
    {
        juce::Path p;

        // The flat side takes two corners of the area and the tip the middle of the opposite side.
        if (pointsRight)
            p.addTriangle (r.getTopLeft(), r.getBottomLeft(), { r.getRight(), r.getCentreY() });
        else
            p.addTriangle (r.getTopRight(), r.getBottomRight(), { r.getX(), r.getCentreY() });

        g.fillPath (p);
    }

    // 77 bands of 261 rows, frame k's band starting at 20097 - 261 (k + 1): frame 0,
    // at the bottom, shows no gain reduction; frame 76, at the top, the most.
    Image meterStrip()
    {
        constexpr int width = 539, bandHeight = 261, frames = 77, segments = 20;
        Image strip (Image::ARGB, width, bandHeight * frames, true);
        Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            // Frame 0 starts at row 19836 and frame 76 at row 0, so the order runs opposite to
            // that of the knob strips.
            const auto top = strip.getHeight() - bandHeight * (k + 1);
            const auto band = juce::Rectangle<int> (0, top, width, bandHeight).toFloat();
            // The meter shows the left 531 columns of a band, so everything stays inside them.
            const auto bar = band.withWidth (531.0f).reduced (48.0f, 96.0f);
            // Scales the frame number to 0 to 20 segments: frame 0 lights none, frame 38 ten and
            // frame 76 all. There are more frames than segments, so neighbours can look alike:
            // frame 1 gives 0.26 and still lights none, while frame 2 gives 0.53 and lights one.
            const auto lit = juce::roundToInt (static_cast<float> (segments * k) / static_cast<float> (frames - 1));
            // The bar is 531 - 96 = 435 px wide, so a segment takes 21.75 px, of which 15.75 are
            // left after the 3 px gap on either side.
            const auto segmentWidth = bar.getWidth() / static_cast<float> (segments);

            g.setColour (recess);
            g.fillRoundedRectangle (bar.expanded (10.0f), 12.0f);

            for (int s = 0; s < segments; ++s)
            {
                const auto cell = Area (bar.getX() + segmentWidth * static_cast<float> (s), bar.getY(), segmentWidth, bar.getHeight())
                                      .reduced (3.0f, 0.0f);
                // Deeper reduction leans from amber towards red.
                const auto lightColour = accent.interpolatedWith (Colour (0xffe05030), static_cast<float> (s) / static_cast<float> (segments - 1));
                // The lit colour depends on the segment's position and not on the frame, so a
                // segment looks the same in every frame that lights it.
                g.setColour (s < lit ? lightColour : Colour (0xff2a2c30));
                g.fillRoundedRectangle (cell, 3.0f);
            }

            g.setColour (engraving.withAlpha (0.6f));
            g.setFont (labelFont (34.0f));

            // Labels every fourth segment edge: 0, -6, -12 and so on to -30. The multiplication
            // must come before the integer division, as s / segments alone would be 0 up to the
            // last label. The outer boxes are centred at x = 48 and 483 and 80 px wide, so they
            // end at 523, inside the visible 531 columns.
            for (int s = 0; s <= segments; s += 4)
            {
                const auto x = bar.getX() + segmentWidth * static_cast<float> (s);
                g.drawText (juce::String (-30 * s / segments), Area (80.0f, 40.0f).withCentre ({ x, bar.getBottom() + 42.0f }),
                            juce::Justification::centred, false);
            }
        }

        return strip;
    }

    // Places one knob's surroundings on the panel, in panel pixels. knobRadius has to equal the
    // radius drawKnob derives from a frame of the same size, or the well and scale will not fit
    // the knob drawn over them.
    struct KnobPlace
    {
        Area frame;
        float knobRadius;
        const char* name;
        const char* minimum;
        const char* maximum;
        // At least 2, because the angle is divided by ticks - 1. An odd count puts the middle tick
        // at twelve o'clock.
        int ticks;
        // Length of a major tick as a fraction of knobRadius; minor ticks get 0.6 of it.
        float tickLength;
        bool nameBelow;
    };

    // A round well under a knob, with its scale, end values and name.
    void drawKnobWell (Graphics& g, const KnobPlace& place)
    {
        const auto centre = place.frame.getCentre();
        const auto r = place.knobRadius;

        const auto well = circle (centre, r * 1.1f);
        g.setGradientFill ({ Colour (0xff0b0c0d), well.getX(), well.getY(), Colour (0xff2c2f34), well.getX(), well.getBottom(), false });
        g.fillEllipse (well);
        g.setColour (Colour (0x30ffffff));
        g.drawEllipse (well, 2.0f);

        for (int i = 0; i < place.ticks; ++i)
        {
            // Spreads the ticks evenly over the 270 degrees of the sweep, both ends included. 11
            // ticks are 27 degrees apart, with ticks 0, 5 and 10 major; 9 ticks are 33.75 degrees
            // apart, with 0, 4 and 8 major.
            const auto angle = sweepStart + (sweepEnd - sweepStart) * static_cast<float> (i) / static_cast<float> (place.ticks - 1);
            const bool major = i == 0 || i == place.ticks - 1 || i == place.ticks / 2;
            g.setColour (major ? engraving : engraving.withAlpha (0.6f));
            const auto inner = r * 1.15f;
            const auto outer = inner + r * place.tickLength * (major ? 1.0f : 0.6f);
            g.drawLine ({ onCircle (centre, inner, angle), onCircle (centre, outer, angle) }, major ? 5.0f : 3.0f);
        }

        // The lower limit applies to the small knobs: a radius of 91.8 would give 18.4 px, so they
        // get 30, while a radius of 154.6 gives 30.9. The name height below works the same way,
        // with 44 px and 46.4 px.
        const auto valueHeight = juce::jmax (30.0f, r * 0.2f);
        const auto valueBox = Area (valueHeight * 3.0f, valueHeight * 1.4f);
        const auto valueRadius = r * 1.3f + valueHeight;
        drawEngraved (g, place.minimum, valueBox.withCentre (onCircle (centre, valueRadius, sweepStart)), valueHeight, juce::Justification::centred);
        drawEngraved (g, place.maximum, valueBox.withCentre (onCircle (centre, valueRadius, sweepEnd)), valueHeight, juce::Justification::centred);

        const auto nameHeight = juce::jmax (44.0f, r * 0.3f);
        // Above the knob, the name's box ends at 1.38 radii, clear of the twelve o'clock tick,
        // which ends at 1.32 for a tick length of 0.17. Below, it starts at 1.2 radii, in the
        // quarter turn that the scale leaves open.
        const auto nameY = place.nameBelow ? centre.y + r * 1.2f : centre.y - r * 1.38f - nameHeight * 1.3f;
        drawEngraved (g, place.name, Area (centre.x - 300.0f, nameY, 600.0f, nameHeight * 1.3f), nameHeight, juce::Justification::centred);
    }

    // A shallow recess under a switch, with its name above it.
    void drawSwitchPlace (Graphics& g, Area bounds, const char* name)
    {
        // Kept narrow: the trim scales come close below the wide switches.
        const auto seat = bounds.expanded (6.0f);
        g.setColour (Colour (0x40000000));
        g.fillRoundedRectangle (seat, 22.0f);
        g.setColour (Colour (0x20ffffff));
        g.drawRoundedRectangle (seat.translated (0.0f, 2.0f), 22.0f, 2.0f);

        // The name's box ends 20 px above the switch, which is 14 px above the seat's edge.
        drawEngraved (g, name, Area (bounds.getCentreX() - 300.0f, bounds.getY() - 78.0f, 600.0f, 58.0f), 44.0f, juce::Justification::centred);
    }

    void drawScrew (Graphics& g, Point<float> centre, float angle)
    {
        const auto head = circle (centre, 22.0f);
        g.setGradientFill ({ Colour (0xffa8acb2), head.getX(), head.getY(), Colour (0xff3a3d42), head.getRight(), head.getBottom(), false });
        g.fillEllipse (head);
        g.setColour (Colour (0xff1a1b1e));
        // The slot runs through the centre to the point half a turn away, 32 px long on a head 44
        // px wide.
        g.drawLine ({ onCircle (centre, 16.0f, angle), onCircle (centre, 16.0f, angle + pi) }, 5.0f);
    }

    Image background()
    {
        // Coordinates are pixels of the full panel, and later shapes cover earlier ones, so the
        // base gradient and the grain must come first and the wells, seats and lettering after the
        // deck they lie on.
        constexpr int width = 3840, height = 2160;
        Image image (Image::RGB, width, height, true);
        Graphics g (image);

        g.setGradientFill ({ panelTop, 0.0f, 0.0f, panelBottom, 0.0f, static_cast<float> (height), false });
        g.fillAll();

        // A faint brushed grain from a fixed seed.
        juce::Random random (20261226);

        // Each pass draws the row first and the opacity second from the same generator, so
        // changing the order, the count or the seed changes the whole texture. Opacities run from
        // 0.01 to just under 0.03, and rows hit more than once grow lighter.
        for (int i = 0; i < 2400; ++i)
        {
            const auto y = random.nextInt (height);
            g.setColour (Colour (0xffffffff).withAlpha (0.01f + 0.02f * random.nextFloat()));
            g.drawHorizontalLine (y, 0.0f, static_cast<float> (width));
        }

        // The head strip with the names and the preset bar's slot.
        g.setColour (Colour (0x50000000));
        g.fillRect (0, 0, width, 170);
        g.setColour (Colour (0x18ffffff));
        g.drawHorizontalLine (170, 0.0f, static_cast<float> (width));

        drawEngraved (g, "Duzodu", { 150.0f, 20.0f, 1000.0f, 130.0f }, 112.0f, juce::Justification::centredLeft);
        drawEngraved (g, "DEVAZIVAZ", { 2900.0f, 45.0f, 800.0f, 80.0f }, 50.0f, juce::Justification::centredRight);

        const Area presetSlot { 1320.0f, 12.0f, 1380.0f, 136.0f };
        g.setColour (Colour (0xff0d0e10));
        g.fillRoundedRectangle (presetSlot, 24.0f);
        g.setColour (Colour (0xff3d4046));
        g.drawRoundedRectangle (presetSlot, 24.0f, 3.0f);
        g.setColour (Colour (0xff2a2c30));
        g.drawVerticalLine (2190, 32.0f, 128.0f);

        // The middle: a vented window, as on the front of a rack unit.
        const Area window { 240.0f, 300.0f, 3360.0f, 980.0f };
        g.setColour (Colour (0x38000000));
        g.fillRoundedRectangle (window, 40.0f);
        g.setColour (Colour (0x14ffffff));
        g.drawRoundedRectangle (window.translated (0.0f, 3.0f), 40.0f, 3.0f);

        // y starts at 410 and must stay below 1190, which gives 13 slots, the last at 1178. It
        // ends at 1204, 76 px above the window's lower edge.
        for (float y = window.getY() + 110.0f; y < window.getBottom() - 90.0f; y += 64.0f)
        {
            const Area slot { window.getX() + 140.0f, y, window.getWidth() - 280.0f, 26.0f };
            g.setColour (recess);
            g.fillRoundedRectangle (slot, 13.0f);
            g.setColour (Colour (0x18ffffff));
            g.drawHorizontalLine (juce::roundToInt (slot.getBottom()) + 1, slot.getX() + 13.0f, slot.getRight() - 13.0f);
        }

        // The control deck along the bottom.
        const Area deck { 80.0f, 1400.0f, 3680.0f, 720.0f };
        g.setColour (Colour (0x20ffffff));
        g.fillRoundedRectangle (deck, 36.0f);
        g.setColour (Colour (0x28ffffff));
        g.drawRoundedRectangle (deck, 36.0f, 2.0f);

        // The frame sizes are those of the large and medium knob strips made in main, 379 x 377
        // and 280 x 224. The radius uses the height because that is the shorter side: 154.6 and
        // 91.8 px.
        const KnobPlace knobs[] = {
            { { 1386.0f, 1539.0f, 379.0f, 377.0f }, knobRadiusRatio * 377.0f, "DRIVE", "-30", "0", 11, 0.17f, false },
            { { 2035.0f, 1539.0f, 379.0f, 377.0f }, knobRadiusRatio * 377.0f, "MAKE-UP", "0", "30", 11, 0.17f, false },
            { { 2835.0f, 1786.0f, 280.0f, 224.0f }, knobRadiusRatio * 224.0f, "IN", "-24", "+24", 9, 0.1f, true },
            { { 3168.0f, 1786.0f, 280.0f, 224.0f }, knobRadiusRatio * 224.0f, "OUT", "-24", "+24", 9, 0.1f, true },
        };

        for (const auto& knob : knobs)
            drawKnobWell (g, knob);

        // These positions and sizes appear again in main's switchImage calls. They have to change
        // together, or the slide switches will carry the wrong piece of the panel.
        drawSwitchPlace (g, { 3042.0f, 1626.0f, 398.0f, 147.0f }, "STEREO");
        drawSwitchPlace (g, { 2649.0f, 1633.0f, 369.0f, 137.0f }, "FAST/SLOW");
        drawSwitchPlace (g, { 940.0f, 1608.0f, 164.0f, 230.0f }, "BIAS");
        drawSwitchPlace (g, { 1830.0f, 1650.0f, 150.0f, 96.0f }, "LINK");

        drawScrew (g, { 60.0f, 230.0f }, 0.4f);
        drawScrew (g, { 3780.0f, 230.0f }, 1.1f);
        drawScrew (g, { 60.0f, 2100.0f }, 2.3f);
        drawScrew (g, { 3780.0f, 2100.0f }, 0.9f);

        return image;
    }
}

// Returns 2 for a wrong argument count, a missing folder or an unreadable font, before anything is
// written. Returns 1 at the first image that cannot be written, leaving the ones before it in
// place, and 0 when all are done.
int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: duzodu_artgen <output folder> [TrueType font, by default " << defaultFont << "]\n";
        return 2;
    }

    // Relative arguments are resolved against the working directory, while getChildFile takes an
    // absolute path as it is. The output folder is not created, so it has to exist already.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File folder (cwd.getChildFile (argv[1]));
    juce::MemoryBlock fontData;

    if (! folder.isDirectory() || ! cwd.getChildFile (argc == 3 ? argv[2] : defaultFont).loadFileAsData (fontData))
    {
        std::cerr << "duzodu_artgen: no output folder or no font\n";
        return 2;
    }

    labelTypeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    // The panel must be complete before the switches are drawn, because the slide switches copy
    // their background from it, including the seat under them.
    const auto panel = background();
    const auto sweep = sweepEnd - sweepStart;

    // All images are drawn before the first is written. A strip that ends exactly on its last
    // angle needs one step fewer than it has frames: 64 frames take 63 steps, and 129 take 128,
    // which puts frame 64 at twelve o'clock. The medium strip uses 60 steps of 4.5 degrees, so
    // frame 63 stands 13.5 degrees past the sweep's end. The three-step strip points left, up and
    // right.
    const std::vector<std::pair<const char*, Image>> images {
        { "background.png", panel },
        { "largeKnobStrip.png", knobStrip (379, 377, 64, sweepStart, sweep / 63.0f, KnobStyle::chrome) },
        // Frame 60 reaches lower right; the last three frames turn a little further.
        { "mediumKnobStrip.png", knobStrip (280, 224, 64, sweepStart, sweep / 60.0f, KnobStyle::knurled) },
        { "smallKnobStripA.png", knobStrip (90, 90, 129, -0.5f * pi, pi / 128.0f, KnobStyle::black) },
        { "smallKnobStripB.png", knobStrip (90, 90, 129, sweepStart, sweep / 128.0f, KnobStyle::black) },
        { "threeStepKnobStrip.png", knobStrip (90, 90, 3, -0.5f * pi, 0.5f * pi, KnobStyle::black) },
        { "tStereOSwitch.png", switchImage (398, 147, SwitchStyle::slide, panel, { 3042, 1626 }) },
        { "fastSloWSwitch.png", switchImage (369, 137, SwitchStyle::slide, panel, { 2649, 1633 }) },
        { "biasOnOfFSwitch.png", switchImage (164, 230, SwitchStyle::toggle, panel, { 940, 1608 }) },
        { "linkOnOfFSwitch.png", switchImage (150, 96, SwitchStyle::push, panel, { 1830, 1650 }) },
        { "saveButton.png", presetButton (drawSaveIcon) },
        { "deleteButton.png", presetButton (drawDeleteIcon) },
        { "previousButton.png", presetButton ([] (Graphics& g, Area r) { drawArrowIcon (g, r, false); }) },
        { "nextButton.png", presetButton ([] (Graphics& g, Area r) { drawArrowIcon (g, r, true); }) },
        { "meterStrip.png", meterStrip() },
    };

    for (const auto& [name, image] : images)
    {
        if (! writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "duzodu_artgen: could not write " << name << "\n";
            return 1;
        }

        std::cout << name << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    }

    return 0;
}
