// Draws the editor's images: the panel, the knob strips, the switches, the preset
// buttons and the meter strip. Everything is drawn with JUCE's renderer from fixed
// shapes and a fixed-seed texture, so a run gives the same bytes on the same build.

#include <juce_graphics/juce_graphics.h>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Image;

    constexpr float pi = juce::MathConstants<float>::pi;

    const Colour panelTop { 0xff2b2e33 }, panelBottom { 0xff17191c }, engraving { 0xffd8cfc0 }, accent { 0xffe0a040 };

    juce::Typeface::Ptr labelTypeface;

    juce::Font labelFont (float height)
    {
        return juce::Font (labelTypeface).withHeight (height);
    }

    bool writePng (const Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream);
    }

    // A round knob seen from the front, its pointer at the given angle (0 = twelve o'clock, clockwise).
    void drawKnob (Graphics& g, juce::Rectangle<float> area, float angle, Colour body, Colour rim, bool knurled)
    {
        const auto centre = area.getCentre();
        const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.42f;

        g.setColour (Colour (0x60000000));
        g.fillEllipse (juce::Rectangle<float> (radius * 2.1f, radius * 2.1f).withCentre (centre.translated (0.0f, radius * 0.06f)));

        if (knurled)
        {
            juce::Path teeth;
            const int count = 36;

            for (int i = 0; i < count; ++i)
            {
                const auto a = angle + 2.0f * pi * static_cast<float> (i) / static_cast<float> (count);
                teeth.addCentredArc (centre.x, centre.y, radius * 1.04f, radius * 1.04f, 0.0f, a - 0.04f, a + 0.04f, true);
                teeth.lineTo (centre);
                teeth.closeSubPath();
            }

            g.setColour (rim);
            g.fillPath (teeth);
        }

        juce::ColourGradient shine (body.brighter (0.6f), centre.x - radius * 0.5f, centre.y - radius * 0.6f,
                                    body.darker (0.7f), centre.x + radius * 0.6f, centre.y + radius * 0.8f, true);
        g.setGradientFill (shine);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));

        g.setColour (rim);
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), juce::jmax (1.0f, radius * 0.04f));

        const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
        const auto inner = centre + direction * (radius * 0.25f);
        const auto outer = centre + direction * (radius * 0.88f);
        g.setColour (accent);
        g.drawLine ({ inner, outer }, juce::jmax (2.0f, radius * 0.09f));
    }

    // Frames stacked vertically; frame k turns from firstAngle by stepAngle per frame.
    Image knobStrip (int width, int frameHeight, int frames, float firstAngle, float stepAngle, Colour body, Colour rim, bool knurled)
    {
        Image strip (Image::ARGB, width, frameHeight * frames, true);
        Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            const auto area = juce::Rectangle<int> (0, k * frameHeight, width, frameHeight).toFloat();
            drawKnob (g, area, firstAngle + stepAngle * static_cast<float> (k), body, rim, knurled);
        }

        return strip;
    }

    // Two frames: the upper one off, the lower one on.
    Image switchImage (int width, int frameHeight, bool withAlpha, const juce::String& label)
    {
        Image image (withAlpha ? Image::ARGB : Image::RGB, width, frameHeight * 2, true);
        Graphics g (image);

        for (int frame = 0; frame < 2; ++frame)
        {
            const bool on = frame == 1;
            const auto area = juce::Rectangle<int> (0, frame * frameHeight, width, frameHeight).toFloat();

            if (! withAlpha)
            {
                g.setColour (panelBottom);
                g.fillRect (area);
            }

            const auto plate = area.reduced (area.getHeight() * 0.08f);
            g.setColour (Colour (0xff3a3d42));
            g.fillRoundedRectangle (plate, plate.getHeight() * 0.15f);
            g.setColour (Colour (0xff55595f));
            g.drawRoundedRectangle (plate, plate.getHeight() * 0.15f, 2.0f);

            const auto lamp = juce::Rectangle<float> (plate.getHeight() * 0.35f, plate.getHeight() * 0.35f)
                                  .withCentre ({ plate.getX() + plate.getHeight() * 0.4f, plate.getCentreY() });
            g.setColour (on ? accent : Colour (0xff202225));
            g.fillEllipse (lamp);

            g.setColour (on ? engraving : engraving.withAlpha (0.45f));
            g.setFont (labelFont (juce::jmin (plate.getHeight() * 0.32f, 48.0f)));
            g.drawFittedText (label, plate.withTrimmedLeft (plate.getHeight() * 0.75f).toNearestInt(), juce::Justification::centred, 1);
        }

        return image;
    }

    // 60 x 120: released above, pressed below.
    Image presetButton (const std::function<void (Graphics&, juce::Rectangle<float>)>& drawIcon)
    {
        Image image (Image::ARGB, 60, 120, true);
        Graphics g (image);

        for (int frame = 0; frame < 2; ++frame)
        {
            const auto area = juce::Rectangle<float> (0.0f, 60.0f * static_cast<float> (frame), 60.0f, 60.0f).reduced (6.0f);
            g.setColour (frame == 0 ? Colour (0xff34373c) : Colour (0xff4a4e55));
            g.fillRoundedRectangle (area, 8.0f);
            g.setColour (frame == 0 ? engraving : accent);
            drawIcon (g, area.reduced (12.0f));
        }

        return image;
    }

    // 77 bands of 261 rows, frame k's band starting at 20097 - 261 (k + 1): frame 0,
    // at the bottom, shows no gain reduction; frame 76, at the top, the most.
    Image meterStrip()
    {
        constexpr int width = 539, bandHeight = 261, frames = 77, segments = 19;
        Image strip (Image::ARGB, width, bandHeight * frames, true);
        Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            const auto top = strip.getHeight() - bandHeight * (k + 1);
            const auto area = juce::Rectangle<int> (0, top, width, bandHeight).toFloat().reduced (20.0f, 90.0f);
            const auto lit = juce::roundToInt (static_cast<float> (segments * k) / static_cast<float> (frames - 1));
            const auto segmentWidth = area.getWidth() / static_cast<float> (segments);

            for (int s = 0; s < segments; ++s)
            {
                const auto cell = juce::Rectangle<float> (area.getX() + segmentWidth * static_cast<float> (s), area.getY(),
                                                          segmentWidth, area.getHeight()).reduced (3.0f, 0.0f);
                g.setColour (s < lit ? accent : Colour (0xff2a2c30));
                g.fillRoundedRectangle (cell, 3.0f);
            }
        }

        return strip;
    }

    Image background()
    {
        Image image (Image::RGB, 3840, 2160, true);
        Graphics g (image);

        g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, 2160.0f, false));
        g.fillAll();

        // A faint brushed texture from a fixed seed.
        juce::Random random (20261226);

        for (int i = 0; i < 2400; ++i)
        {
            const auto y = random.nextFloat() * 2160.0f;
            g.setColour (Colour (0x08ffffff).withAlpha (0.015f + 0.02f * random.nextFloat()));
            g.drawHorizontalLine (static_cast<int> (y), 0.0f, 3840.0f);
        }

        // The preset bar along the top.
        g.setColour (Colour (0xff101113));
        g.fillRoundedRectangle ({ 1320.0f, 12.0f, 1380.0f, 136.0f }, 24.0f);
        g.setColour (Colour (0xff3d4046));
        g.drawRoundedRectangle ({ 1320.0f, 12.0f, 1380.0f, 136.0f }, 24.0f, 3.0f);

        g.setColour (engraving);
        g.setFont (labelFont (150.0f));
        g.drawText ("Duzodu", juce::Rectangle<int> (140, 20, 1100, 200), juce::Justification::centredLeft);
        g.setFont (labelFont (54.0f));
        g.drawText ("DEVAZIVAZ", juce::Rectangle<int> (3000, 60, 700, 100), juce::Justification::centredRight);

        // Wells under the knobs and plates under the switches, with their labels.
        const struct
        {
            juce::Rectangle<float> area;
            const char* label;
            bool labelBelow = false;
        } places[] = {
            { { 1386.0f, 1539.0f, 379.0f, 377.0f }, "DRIVE" },     { { 2035.0f, 1539.0f, 379.0f, 377.0f }, "MAKE-UP" },
            { { 2835.0f, 1786.0f, 280.0f, 224.0f }, "IN", true },  { { 3168.0f, 1786.0f, 280.0f, 224.0f }, "OUT", true },
            { { 3042.0f, 1626.0f, 398.0f, 147.0f }, "STEREO" },    { { 2649.0f, 1633.0f, 369.0f, 137.0f }, "FAST/SLOW" },
            { { 940.0f, 1608.0f, 164.0f, 230.0f }, "BIAS" },       { { 1830.0f, 1650.0f, 150.0f, 96.0f }, "LINK" },
        };

        for (const auto& place : places)
        {
            const auto well = place.area.expanded (18.0f);
            g.setColour (Colour (0x50000000));
            g.fillRoundedRectangle (well, 28.0f);
            g.setColour (Colour (0xff34373c));
            g.drawRoundedRectangle (well, 28.0f, 3.0f);

            g.setColour (engraving);
            g.setFont (labelFont (44.0f));
            const auto labelY = place.labelBelow ? well.getBottom() + 10.0f : well.getY() - 70.0f;
            g.drawText (place.label, well.withY (labelY).withHeight (60.0f).toNearestInt(), juce::Justification::centred);
        }

        return image;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: duzodu_artgen <output folder> <TrueType font>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::MemoryBlock fontData;

    if (! folder.isDirectory() || ! juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])).loadFileAsData (fontData))
    {
        std::cerr << "duzodu_artgen: no output folder or no font\n";
        return 2;
    }

    labelTypeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    const auto fromLowerLeft = -0.75f * pi;
    const std::vector<std::pair<const char*, Image>> images {
        { "background.png", background() },
        { "largeKnobStrip.png", knobStrip (379, 377, 64, fromLowerLeft, 1.5f * pi / 63.0f, Colour (0xffb8bcc2), Colour (0xff6a6e74), false) },
        { "mediumKnobStrip.png", knobStrip (280, 224, 64, fromLowerLeft, 1.5f * pi / 60.0f, Colour (0xff5a5e64), Colour (0xff2c2e31), true) },
        { "smallKnobStripA.png", knobStrip (90, 90, 129, -0.5f * pi, pi / 128.0f, Colour (0xff1e1f21), Colour (0xff0c0c0d), false) },
        { "smallKnobStripB.png", knobStrip (90, 90, 129, fromLowerLeft, 1.5f * pi / 128.0f, Colour (0xff1e1f21), Colour (0xff0c0c0d), false) },
        { "threeStepKnobStrip.png", knobStrip (90, 90, 3, -0.5f * pi, 0.5f * pi, Colour (0xff1e1f21), Colour (0xff0c0c0d), false) },
        { "tStereOSwitch.png", switchImage (398, 147, false, "STEREO") },
        { "fastSloWSwitch.png", switchImage (369, 137, false, "FAST") },
        { "biasOnOfFSwitch.png", switchImage (164, 230, true, "") },
        { "linkOnOfFSwitch.png", switchImage (150, 96, true, "") },
        { "saveButton.png", presetButton ([] (Graphics& g, juce::Rectangle<float> r) { g.fillRect (r.reduced (2.0f)); }) },
        { "deleteButton.png", presetButton ([] (Graphics& g, juce::Rectangle<float> r)
                                            {
                                                g.drawLine ({ r.getTopLeft(), r.getBottomRight() }, 5.0f);
                                                g.drawLine ({ r.getTopRight(), r.getBottomLeft() }, 5.0f);
                                            }) },
        { "previousButton.png", presetButton ([] (Graphics& g, juce::Rectangle<float> r)
                                              {
                                                  juce::Path p;
                                                  p.addTriangle (r.getTopRight(), r.getBottomRight(), { r.getX(), r.getCentreY() });
                                                  g.fillPath (p);
                                              }) },
        { "nextButton.png", presetButton ([] (Graphics& g, juce::Rectangle<float> r)
                                          {
                                              juce::Path p;
                                              p.addTriangle (r.getTopLeft(), r.getBottomLeft(), { r.getRight(), r.getCentreY() });
                                              g.fillPath (p);
                                          }) },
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
