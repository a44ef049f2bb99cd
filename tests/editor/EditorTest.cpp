#include "MessageLoop.h"
#include "TestEnvironment.h"
#include "editor/ImageButtons.h"
#include "editor/PresetBox.h"
#include "editor/VirozadedAudioProcessorEditor.h"
#include "processor/VirozadedAudioProcessor.h"
#include "resources/artwork/Artwork.h"

#include <gtest/gtest.h>

namespace
{
    // Runs the message loop until everything posted before the call has run.
    void runPendingMessages()
    {
        testing_support::runMessageLoop (nullptr, 2000);
    }

    juce::File settingsFolder()
    {
        return testing_support::temporaryHome().getChildFile ("editor-settings");
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Duzodu";
        options.filenameSuffix = "settings";
        options.folderName = settingsFolder().getFullPathName();
        options.commonToAllUsers = true;
        return options;
    }

    void storeRatio (double ratio)
    {
        juce::PropertiesFile file (settingsOptions());
        file.setValue ("sizeRatio", ratio);
        ASSERT_TRUE (file.save());
    }

    template <typename ComponentType>
    ComponentType* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                if (name.isEmpty() || typed->getName() == name)
                    return typed;

        return nullptr;
    }

    float valueOf (VirozadedAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void setParameter (VirozadedAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), static_cast<size_t> (a.getWidth() * first.pixelStride)) != 0)
                return false;

        return true;
    }

    // Paints into an image of the window's size times the pixel scale, as a display of that scale would.
    template <typename PaintFunction>
    juce::Image paintAtScale (juce::Image::PixelFormat format, int width, int height, int scale, PaintFunction&& paint)
    {
        juce::Image image (format, width * scale, height * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        paint (g);
        return image;
    }

    struct Editor : public ::testing::Test
    {
        Editor()
        {
            settingsFolder().deleteRecursively();
            VirozadedAudioProcessorEditor::setSettingsFolder (settingsFolder());
        }

        ~Editor() override
        {
            VirozadedAudioProcessorEditor::setSettingsFolder ({});
            settingsFolder().deleteRecursively();
        }

        VirozadedAudioProcessor processor;
    };
}

TEST_F (Editor, OpensAtTheStoredRatioWithinTheSizeLimits)
{
    const struct
    {
        double stored;
        int width, height;
    } cases[] = { { -1.0, 1344, 756 }, { 0.5, 1920, 1080 }, { 1.0, 3840, 2160 }, { 7.0, 3840, 2160 }, { 0.01, 640, 360 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        settingsFolder().deleteRecursively();

        if (c.stored > 0.0)
            storeRatio (c.stored);

        VirozadedAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
    }
}

TEST_F (Editor, StoresTheSinglePrecisionRatioAndReopensAtTheSameSize)
{
    {
        VirozadedAudioProcessorEditor editor (processor);
        ASSERT_EQ (editor.getWidth(), 1344);
    }

    juce::PropertiesFile file (settingsOptions());
    EXPECT_EQ (file.getDoubleValue ("sizeRatio"), static_cast<double> (1344.0f / 3840.0f));
    EXPECT_EQ (file.getDoubleValue ("sizeRatio"), 0.3499999940395355);

    // Opened again and again, the window keeps its size instead of losing a pixel each time.
    for (int i = 0; i < 3; ++i)
    {
        VirozadedAudioProcessorEditor next (processor);
        EXPECT_EQ (next.getWidth(), 1344);
        EXPECT_EQ (next.getHeight(), 756);
    }

    storeRatio (static_cast<double> (960.0f / 3840.0f));
    VirozadedAudioProcessorEditor resized (processor);
    EXPECT_EQ (resized.getWidth(), 960);
    EXPECT_EQ (resized.getHeight(), 540);
}

TEST_F (Editor, PlacesTheControlsOnTheScaledCanvas)
{
    VirozadedAudioProcessorEditor editor (processor);

    auto* presetBox = childNamed<PresetBox> (editor, {});
    ASSERT_NE (presetBox, nullptr);
    EXPECT_EQ (presetBox->getBoundsInParent(), juce::Rectangle<int> (469, 7, 294, 42));

    auto* drive = childNamed<juce::Slider> (editor, "PreDrive");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getWidth(), 379);
    EXPECT_EQ (drive->getHeight(), 377);
    EXPECT_EQ (drive->getBoundsInParent(), juce::Rectangle<int> (1386, 1539, 379, 377).toFloat()
                                               .transformedBy (juce::AffineTransform::scale (0.35f))
                                               .getSmallestIntegerContainer());

    // The band knobs are bound but never shown.
    EXPECT_EQ (childNamed<juce::Slider> (editor, "LowBand"), nullptr);
    EXPECT_EQ (childNamed<juce::Slider> (editor, "HighBand"), nullptr);
}

TEST_F (Editor, SwitchesShowTheirParametersWhoeverChangesThem)
{
    VirozadedAudioProcessorEditor editor (processor);

    auto* stereo = childNamed<Brasstogglebutton> (editor, "tStereO Button");
    auto* fastSlow = childNamed<Brasstogglebutton> (editor, "fastSloW Button");
    auto* bias = childNamed<Brasstogglebutton> (editor, "biasOnOfF Button");
    auto* link = childNamed<Brasstogglebutton> (editor, "linkOnOfF Button");
    ASSERT_TRUE (stereo != nullptr && fastSlow != nullptr && bias != nullptr && link != nullptr);

    EXPECT_FALSE (stereo->getToggleState());
    EXPECT_FALSE (fastSlow->getToggleState());
    EXPECT_FALSE (bias->getToggleState());
    EXPECT_TRUE (link->getToggleState());

    stereo->triggerClick();
    runPendingMessages();
    EXPECT_TRUE (stereo->getToggleState());
    EXPECT_EQ (valueOf (processor, "tStereO power"), 1.0f);

    setParameter (processor, "biasOnOfF power", 1.0f);
    runPendingMessages();
    EXPECT_TRUE (bias->getToggleState());

    setParameter (processor, "biasOnOfF power", 0.0f);
    runPendingMessages();
    EXPECT_FALSE (bias->getToggleState());
}

TEST_F (Editor, TheLinkSetsTheMakeUpToMinusTheDriveOnlyWhileItIsOn)
{
    VirozadedAudioProcessorEditor editor (processor);
    auto* drive = childNamed<juce::Slider> (editor, "PreDrive");
    auto* link = childNamed<Brasstogglebutton> (editor, "linkOnOfF Button");
    ASSERT_TRUE (drive != nullptr && link != nullptr);

    drive->setValue (-12.0, juce::sendNotificationSync);
    runPendingMessages();
    EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -12.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "postgain"), 12.0f);

    // A drive change from the host reaches the knob and runs the link too.
    setParameter (processor, "predrive", -20.0f);
    runPendingMessages();
    EXPECT_FLOAT_EQ (valueOf (processor, "postgain"), 20.0f);

    link->triggerClick();
    runPendingMessages();
    ASSERT_EQ (valueOf (processor, "linkOnOfF power"), 0.0f);

    drive->setValue (-5.0, juce::sendNotificationSync);
    runPendingMessages();
    EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -5.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "postgain"), 20.0f);
}

TEST_F (Editor, OpeningWritesNoParameter)
{
    setParameter (processor, "predrive", -7.0f);
    setParameter (processor, "postgain", 3.0f);
    setParameter (processor, "fastSloW power", 1.0f);

    {
        VirozadedAudioProcessorEditor editor (processor);
        runPendingMessages();
    }

    EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -7.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "postgain"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "fastSloW power"), 1.0f);
}

TEST_F (Editor, PaintsThePanelOverTheWholeWindow)
{
    VirozadedAudioProcessorEditor editor (processor);
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), false);
    ASSERT_EQ (image.getWidth(), 1344);

    // Not the black fill: the panel covers every corner.
    for (auto point : { juce::Point<int> (2, 2), juce::Point<int> (1341, 753) })
        EXPECT_NE (image.getPixelAt (point.x, point.y), juce::Colours::black) << point.toString();
}

// The window shows the whole picture scaled into it, however often it is painted and after
// every change of size, on displays of one and of two pixels per unit.
TEST_F (Editor, PaintsTheWholePictureScaledIntoTheWindowOnEveryPaint)
{
    VirozadedAudioProcessorEditor editor (processor);
    const auto picture = juce::ImageCache::getFromMemory (resources::backgroundPng, resources::backgroundPngSize);

    for (const auto size : { juce::Point<int> (1344, 756), juce::Point<int> (1920, 1080), juce::Point<int> (640, 360) })
    {
        editor.setSize (size.x, size.y);

        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            for (const int scale : { 1, 2 })
            {
                const auto expected = paintAtScale (format, size.x, size.y, scale, [&] (juce::Graphics& g)
                {
                    g.fillAll (juce::Colours::black);
                    g.setColour (juce::Colours::black);
                    g.drawImage (picture, 0, 0, size.x, size.y, 0, 0, 3840, 2160, false);
                });

                for (int paint = 0; paint < 2; ++paint)
                    EXPECT_TRUE (samePixels (paintAtScale (format, size.x, size.y, scale, [&] (juce::Graphics& g) { editor.paint (g); }), expected))
                        << size.toString() << ", format " << format << ", scale " << scale << ", paint " << paint;
            }
        }
    }
}
