/*
 * Checks the compiled-in artwork against one table of expected sizes, channels and frame counts.
 * Strips hold their frames stacked from top to bottom; the tests decode a strip, cut frames out of
 * it by index and compare or probe their pixels. The last test runs the generator program and
 * requires its files to equal the compiled bytes, so a change to the drawing code or to an image
 * must be matched in the other.
 */
#include "resources/artwork/Artwork.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // The width and height are those of the whole strip, not of one frame: 24128 rows in 64 frames
    // make frames 377 rows high.
    struct CompiledImage
    {
        const char* fileName;
        const char* data;
        int size;
        int width;
        int height;
        bool withAlpha;
        int frames;

        // GoogleTest prints a failing parameter with this; without it the report would show raw
        // bytes.
        friend std::ostream& operator<< (std::ostream& stream, const CompiledImage& image)
        {
            return stream << image.fileName;
        }
    };

    const CompiledImage compiledImages[] = {
        { "background.png", resources::backgroundPng, resources::backgroundPngSize, 3840, 2160, false, 1 },
        { "saveButton.png", resources::saveButtonPng, resources::saveButtonPngSize, 60, 120, true, 2 },
        { "deleteButton.png", resources::deleteButtonPng, resources::deleteButtonPngSize, 60, 120, true, 2 },
        { "previousButton.png", resources::previousButtonPng, resources::previousButtonPngSize, 60, 120, true, 2 },
        { "nextButton.png", resources::nextButtonPng, resources::nextButtonPngSize, 60, 120, true, 2 },
        { "tStereOSwitch.png", resources::tStereOSwitchPng, resources::tStereOSwitchPngSize, 398, 294, false, 2 },
        { "fastSloWSwitch.png", resources::fastSloWSwitchPng, resources::fastSloWSwitchPngSize, 369, 274, false, 2 },
        { "biasOnOfFSwitch.png", resources::biasOnOfFSwitchPng, resources::biasOnOfFSwitchPngSize, 164, 460, true, 2 },
        { "linkOnOfFSwitch.png", resources::linkOnOfFSwitchPng, resources::linkOnOfFSwitchPngSize, 150, 192, true, 2 },
        { "largeKnobStrip.png", resources::largeKnobStrip, resources::largeKnobStripSize, 379, 24128, true, 64 },
        { "mediumKnobStrip.png", resources::mediumKnobStrip, resources::mediumKnobStripSize, 280, 14336, true, 64 },
        { "smallKnobStripA.png", resources::smallKnobStripA, resources::smallKnobStripASize, 90, 11610, true, 129 },
        { "smallKnobStripB.png", resources::smallKnobStripB, resources::smallKnobStripBSize, 90, 11610, true, 129 },
        { "threeStepKnobStrip.png", resources::threeStepKnobStrip, resources::threeStepKnobStripSize, 90, 270, true, 3 },
        { "meterStrip.png", resources::meterStrip, resources::meterStripSize, 539, 20097, true, 77 },
    };

    juce::Image decode (const CompiledImage& compiled)
    {
        // The image cache can hand back the same decoded image to later tests, so treat the result
        // as read-only.
        return juce::ImageCache::getFromMemory (compiled.data, compiled.size);
    }

    juce::Image frameOf (const juce::Image& strip, int frames, int index)
    {
        // The division must leave no remainder, or later frames would drift. For 120 rows in 2
        // frames the height is 60, and index 1 covers rows 60 to 119. The clipped image refers to
        // the strip's pixels instead of copying them.
        const auto frameHeight = strip.getHeight() / frames;
        return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight });
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Only the size of the first image is used, so both must be equally large, as two frames
        // of one strip are.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    bool rowIsTransparent (const juce::Image& image, int y)
    {
        // Even an alpha of 1 counts as visible.
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

        return true;
    }

    class CompiledArtwork : public ::testing::TestWithParam<CompiledImage>
    {
    };
} // namespace

TEST_P (CompiledArtwork, DecodesToTheSizeAndChannelsTheEditorExpects)
{
    const auto& compiled = GetParam();
    // A PNG signature takes 8 bytes and the IHDR chunk 25, so past this check bytes 24 and 25 can
    // be read. The assertion ends the test before they are touched.
    ASSERT_GT (compiled.size, 33);

    // The header itself: 8 bits per channel, colour type 6 (RGBA) or 2 (RGB), not a palette.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (compiled.data);
    EXPECT_EQ (bytes[24], 8);
    EXPECT_EQ (bytes[25], compiled.withAlpha ? 6 : 2);

    const auto image = decode (compiled);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), compiled.width);
    EXPECT_EQ (image.getHeight(), compiled.height);
    EXPECT_EQ (image.getFormat(), compiled.withAlpha ? juce::Image::ARGB : juce::Image::RGB);
    // Keeps the frame height in frameOf exact.
    EXPECT_EQ (image.getHeight() % compiled.frames, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryImage, CompiledArtwork, ::testing::ValuesIn (compiledImages),
                          [] (const ::testing::TestParamInfo<CompiledImage>& image)
                          {
                              // GoogleTest allows no dot in a parameter name, so "meterStrip.png"
                              // becomes "meterStrip".
                              return juce::String (image.param.fileName).upToFirstOccurrenceOf (".", false, false).toStdString();
                          });

TEST (CompiledArtworkFrames, NeighbouringFramesDiffer)
{
    for (const auto& compiled : compiledImages)
    {
        const auto strip = decode (compiled);
        ASSERT_TRUE (strip.isValid()) << compiled.fileName;

        // The meter lights a new segment only every few bands, so only its ends must differ.
        const auto step = compiled.frames == 77 ? compiled.frames - 1 : 1;

        // A single frame has no neighbour and is passed over. With 129 frames this makes 128
        // comparisons; with 77 the step is 76, so frame 0 is compared with frame 76 and the loop
        // ends.
        for (int k = 0; k + step < compiled.frames; k += step)
            EXPECT_FALSE (samePixels (frameOf (strip, compiled.frames, k), frameOf (strip, compiled.frames, k + step)))
                << compiled.fileName << " frame " << k;
    }
}

TEST (CompiledArtworkKnobs, EveryFrameKeepsItsKnobInsideItsOwnRows)
{
    // A knob or shadow that spills over its frame's edge would show as a sliver of the
    // neighbouring frame at the top or bottom of every knob.
    for (const auto& compiled : compiledImages)
    {
        const auto name = juce::String (compiled.fileName);

        // The match is case-sensitive and picks the strips with "Knob" in their file name;
        // buttons, switches, the background and the meter are not held to clear edges.
        if (! name.contains ("Knob"))
            continue;

        const auto strip = decode (compiled);
        ASSERT_TRUE (strip.isValid()) << name;

        for (int k = 0; k < compiled.frames; ++k)
        {
            const auto frame = frameOf (strip, compiled.frames, k);
            EXPECT_TRUE (rowIsTransparent (frame, 0)) << name << " frame " << k;
            EXPECT_TRUE (rowIsTransparent (frame, frame.getHeight() - 1)) << name << " frame " << k;
            // A wholly empty frame would pass both edge checks, so the centre must show something.
            EXPECT_FALSE (frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2).isTransparent()) << name << " frame " << k;
        }
    }
}

TEST (CompiledArtworkFont, LoadsAsATypefaceWithOutlines)
{
    ASSERT_GT (resources::presetFontSize, 0);
    const auto typeface = juce::Typeface::createSystemTypefaceFor (resources::presetFont, static_cast<size_t> (resources::presetFontSize));
    ASSERT_NE (typeface, nullptr);
    EXPECT_FALSE (typeface->getName().isEmpty());

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (typeface).withHeight (12.0f), "Default", 0.0f, 0.0f);
    // One glyph for each letter of "Default".
    ASSERT_EQ (glyphs.getNumGlyphs(), 7);

    juce::Path outline;
    glyphs.createPath (outline);
    // Glyphs can be counted without having any shape, so the outline is checked as well.
    EXPECT_FALSE (outline.isEmpty());
}

TEST (ArtworkGenerator, ReproducesTheCompiledInBytes)
{
    // Written into the build tree, never into the repository.
    const juce::File output (DUZODU_ARTGEN_OUTPUT_DIR);
    // Starts from an empty folder, so an image left by an earlier run cannot stand in for one the
    // generator failed to write.
    ASSERT_TRUE (output.deleteRecursively());
    ASSERT_TRUE (output.createDirectory());

    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { DUZODU_ARTGEN, output.getFullPathName(), DUZODU_PRESET_FONT },
                                  juce::ChildProcess::wantStdErr));
    // Reads until the generator closes its error stream, and only then waits for it to exit: a
    // full pipe that nobody reads would block it. The two-minute limit below starts after this
    // read.
    const auto errors = generator.readAllProcessOutput();
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    ASSERT_EQ (generator.getExitCode(), 0u) << errors;

    for (const auto& compiled : compiledImages)
    {
        juce::MemoryBlock written;
        ASSERT_TRUE (output.getChildFile (compiled.fileName).loadFileAsData (written)) << compiled.fileName;
        // Compares length and every byte, so the same pixels compressed differently also fail.
        EXPECT_TRUE (written.matches (compiled.data, static_cast<size_t> (compiled.size)))
            << compiled.fileName << ": the generator no longer draws the committed image";
    }

    // Reached only if no assertion ended the test early; otherwise the written images stay in the
    // build tree.
    output.deleteRecursively();
}
