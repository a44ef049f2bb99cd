#include "editor/VirozadedAudioProcessorEditor.h"

#include "engine/XmlTextCheck.h"
#include "processor/VirozadedAudioProcessor.h"
#include "resources/artwork/Artwork.h"

#include <cmath>
#include <future>
#include <vector>

namespace
{
    constexpr double aspectRatio = 16.0 / 9.0;
    constexpr int minimumWidth = 640, minimumHeight = 360;
    constexpr float presetBoxScale = 4.0f;
    const juce::String sizeRatioKey { "sizeRatio" };

    juce::File& settingsFolderOverride()
    {
        static juce::File folder;
        return folder;
    }

    juce::Image imageFrom (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // Decodes every image that the editor and its look-and-feels show, each on a thread of its
    // own, into JUCE's image cache under the key getFromMemory gives it, so that the look-and-feels,
    // the buttons and the first paint all find them there. The first editor of a process then waits
    // for the largest image alone, not for all of them one after the other. Returns the background.
    juce::Image decodeArtwork()
    {
        using namespace resources;
        const std::pair<const char*, int> images[] = {
            { backgroundPng, backgroundPngSize },           { largeKnobStrip, largeKnobStripSize },
            { mediumKnobStrip, mediumKnobStripSize },       { smallKnobStripA, smallKnobStripASize },
            { smallKnobStripB, smallKnobStripBSize },       { threeStepKnobStrip, threeStepKnobStripSize },
            { tStereOSwitchPng, tStereOSwitchPngSize },     { fastSloWSwitchPng, fastSloWSwitchPngSize },
            { biasOnOfFSwitchPng, biasOnOfFSwitchPngSize }, { linkOnOfFSwitchPng, linkOnOfFSwitchPngSize },
            { saveButtonPng, saveButtonPngSize },           { deleteButtonPng, deleteButtonPngSize },
            { previousButtonPng, previousButtonPngSize },   { nextButtonPng, nextButtonPngSize },
        };

        std::vector<std::pair<juce::int64, std::future<juce::Image>>> decoding;

        for (const auto& [data, size] : images)
        {
            const auto key = static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (data));

            // Where no thread can be made, the image is decoded below, when it is asked for.
            if (juce::ImageCache::getFromHashCode (key).isNull())
                decoding.emplace_back (key, std::async (std::launch::async | std::launch::deferred, [data = data, size = size]
                                                        { return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)); }));
        }

        for (auto& [key, image] : decoding)
            juce::ImageCache::addImageToCache (image.get(), key);

        return imageFrom (resources::backgroundPng, resources::backgroundPngSize);
    }

    std::unique_ptr<juce::Slider> makeKnob (const juce::String& name, int textBoxHeight = 100)
    {
        auto slider = std::make_unique<juce::Slider> (name);
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 100, textBoxHeight);
        return slider;
    }

    // JUCE opens both settings files on first use, and its parser trusts what they
    // hold. A file that the check refuses is removed, which leaves JUCE what it has
    // for a missing file; false when one cannot be removed.
    bool removeRefusedSettings (juce::PropertiesFile::Options options)
    {
        for (const bool commonToAllUsers : { false, true })
        {
            options.commonToAllUsers = commonToAllUsers;
            const auto file = options.getDefaultFile();

            if (! vx::XmlTextCheck::acceptsPropertiesFile (file) && ! file.deleteFile())
                return false;
        }

        return true;
    }

    // The switch actions: each runs right after its switch changed state, when the
    // flag already equals the new state; it leaves the flag at the state's inverse.
    void followSwitch (juce::Button& button, bool& flag)
    {
        button.setToggleState (flag, juce::dontSendNotification);
        flag = ! flag;
    }
}

VirozadedAudioProcessorEditor::VirozadedAudioProcessorEditor (VirozadedAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , backgroundImage (decodeArtwork())
    , audioProcessor (owner)
    , presetBox (owner.getPresetManager())
{
    lowBandSlider = makeKnob ("LowBand");
    highBandSlider = makeKnob ("HighBand", 75);
    preDriveSlider = makeKnob ("PreDrive");
    postGainSlider = makeKnob ("PostGain");
    inTrimGainSlider = makeKnob ("inTrimGain");
    outTrimGainSlider = makeKnob ("outTrimGain");

    for (auto* knob : { preDriveSlider.get(), postGainSlider.get() })
    {
        addAndMakeVisible (knob);
        knob->setLookAndFeel (&customLookAndFeel);
    }

    for (auto* knob : { inTrimGainSlider.get(), outTrimGainSlider.get() })
    {
        addAndMakeVisible (knob);
        knob->setLookAndFeel (&customLookAndFeel2);
        knob->setPopupDisplayEnabled (true, false, this);
        knob->setTextValueSuffix (" dB");
    }

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    const struct
    {
        VavuvadavSimpleButton& button;
        const char* image;
        int imageSize;
        void (VirozadedAudioProcessorEditor::*action)();
    } presetButtons[] = {
        { saveButton, resources::saveButtonPng, resources::saveButtonPngSize, &VirozadedAudioProcessorEditor::onSaveClicked },
        { deleteButton, resources::deleteButtonPng, resources::deleteButtonPngSize, &VirozadedAudioProcessorEditor::onDeleteClicked },
        { previousPresetButton, resources::previousButtonPng, resources::previousButtonPngSize, &VirozadedAudioProcessorEditor::onPreviousClicked },
        { nextPresetButton, resources::nextButtonPng, resources::nextButtonPngSize, &VirozadedAudioProcessorEditor::onNextClicked },
    };

    for (const auto& entry : presetButtons)
    {
        entry.button.stripImage = imageFrom (entry.image, entry.imageSize);
        entry.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        entry.button.onClick = [this, action = entry.action] { (this->*action)(); };
        addAndMakeVisible (entry.button);
    }

    const struct
    {
        Brasstogglebutton& button;
        bool& flag;
        const char* image;
        int imageSize;
    } switches[] = {
        { tStereOButton, tStereOFlag, resources::tStereOSwitchPng, resources::tStereOSwitchPngSize },
        { fastSloWButton, fastSloWFlag, resources::fastSloWSwitchPng, resources::fastSloWSwitchPngSize },
        { biasOnOfFButton, biasOnOfFFlag, resources::biasOnOfFSwitchPng, resources::biasOnOfFSwitchPngSize },
        { linkOnOfFButton, linkOnOfFFlag, resources::linkOnOfFSwitchPng, resources::linkOnOfFSwitchPngSize },
    };

    // Every switch starts on, with its action in place before its attachment
    // brings it to the parameter's state.
    for (const auto& entry : switches)
    {
        entry.button.stripImage = imageFrom (entry.image, entry.imageSize);
        entry.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        entry.button.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (entry.button);
        entry.button.onClick = [&button = entry.button, &flag = entry.flag] { followSwitch (button, flag); };
    }

    auto& state = owner.getValueTreeState();
    highBandAttachment = std::make_unique<SliderAttachment> (state, "highband", *highBandSlider);
    lowBandAttachment = std::make_unique<SliderAttachment> (state, "lowband", *lowBandSlider);
    preDriveAttachment = std::make_unique<SliderAttachment> (state, "predrive", *preDriveSlider);
    postGainAttachment = std::make_unique<SliderAttachment> (state, "postgain", *postGainSlider);
    inTrimGainAttachment = std::make_unique<SliderAttachment> (state, "inTrimgain", *inTrimGainSlider);
    outTrimGainAttachment = std::make_unique<SliderAttachment> (state, "outTrimgain", *outTrimGainSlider);
    tStereOAttachment = std::make_unique<ButtonAttachment> (state, "tStereO power", tStereOButton);
    fastSloWAttachment = std::make_unique<ButtonAttachment> (state, "fastSloW power", fastSloWButton);
    biasOnOfFAttachment = std::make_unique<ButtonAttachment> (state, "biasOnOfF power", biasOnOfFButton);
    linkOnOfFAttachment = std::make_unique<ButtonAttachment> (state, "linkOnOfF power", linkOnOfFButton);

    // Set after the attachments, so their first update of the drive does not move the make-up.
    preDriveSlider->onValueChange = [this] { onPreDriveChanged(); };
    audioProcessor.editorChanged();

    setUpSettings();

    getConstrainer()->setFixedAspectRatio (aspectRatio);
    getConstrainer()->setSizeLimits (minimumWidth, minimumHeight, DesignWidth, DesignHeight);

    // Rounded, not truncated: the stored ratio is a single-precision quotient, and
    // truncating it would open every editor one pixel smaller than the last.
    const auto ratio = readSizeRatio();
    setResizable (true, true);
    setSize (juce::roundToInt (ratio * DesignWidth), juce::roundToInt (ratio * DesignHeight));
}

VirozadedAudioProcessorEditor::~VirozadedAudioProcessorEditor()
{
    for (auto* component : std::initializer_list<juce::Component*> { lowBandSlider.get(), highBandSlider.get(),
                                                                     preDriveSlider.get(), postGainSlider.get(),
                                                                     inTrimGainSlider.get(), outTrimGainSlider.get(),
                                                                     &tStereOButton, &fastSloWButton, &biasOnOfFButton,
                                                                     &linkOnOfFButton, &presetBox })
        component->setLookAndFeel (nullptr);

    audioProcessor.editorChanged();
}

void VirozadedAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Scaling the whole picture down is most of a paint, so the scaled picture is kept until the
    // window's size or the display's pixel scale changes. It is kept only for whole-number pixel
    // scales, where copying it gives exactly the pixels that scaling into the window gives.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (scale != std::floor (scale) || scale < 1.0f)
    {
        drawBackground (g);
        return;
    }

    const auto pixelWidth = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto pixelHeight = juce::roundToInt (static_cast<float> (getHeight()) * scale);

    if (scaledBackground.getWidth() != pixelWidth || scaledBackground.getHeight() != pixelHeight || scaledBackgroundScale != scale)
    {
        scaledBackground = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false);
        scaledBackgroundScale = scale;
        juce::Graphics scaled (scaledBackground);
        scaled.addTransform (juce::AffineTransform::scale (scale));
        drawBackground (scaled);
    }

    if (scale == 1.0f)
        g.drawImageAt (scaledBackground, 0, 0);
    else
        g.drawImageTransformed (scaledBackground, juce::AffineTransform::scale (1.0f / scale));
}

void VirozadedAudioProcessorEditor::drawBackground (juce::Graphics& g) const
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, DesignWidth, DesignHeight, false);
}

void VirozadedAudioProcessorEditor::resized()
{
    const auto ratio = static_cast<float> (getWidth()) / static_cast<float> (DesignWidth);

    if (auto* settings = settingsFile())
        settings->setValue (sizeRatioKey, static_cast<double> (ratio));

    const struct
    {
        juce::Component* child;
        int x, y, w, h;
        float scale;
    } layout[] = {
        { inTrimGainSlider.get(), 2835, 1786, 280, 224, ratio },
        { outTrimGainSlider.get(), 3168, 1786, 280, 224, ratio },
        { preDriveSlider.get(), 1386, 1539, 379, 377, ratio },
        { postGainSlider.get(), 2035, 1539, 379, 377, ratio },
        { &tStereOButton, 3042, 1626, 398, 147, ratio },
        { &fastSloWButton, 2649, 1633, 369, 137, ratio },
        { &biasOnOfFButton, 940, 1608, 164, 230, ratio },
        { &linkOnOfFButton, 1830, 1650, 150, 96, ratio },
        { &presetBox, 335, 5, 210, 30, presetBoxScale * ratio },
        { &saveButton, 2465, 25, 100, 200, ratio },
        { &deleteButton, 2570, 25, 100, 200, ratio },
        { &previousPresetButton, 2202, 25, 100, 200, ratio },
        { &nextPresetButton, 2290, 25, 100, 200, ratio },
    };

    for (const auto& entry : layout)
    {
        entry.child->setBounds (entry.x, entry.y, entry.w, entry.h);
        entry.child->setTransform (juce::AffineTransform::scale (entry.scale));
    }
}

void VirozadedAudioProcessorEditor::setSettingsFolder (const juce::File& folder)
{
    settingsFolderOverride() = folder;
}

void VirozadedAudioProcessorEditor::onSaveClicked() { presetBox.savePreset(); }
void VirozadedAudioProcessorEditor::onDeleteClicked() { presetBox.deletePreset(); }
void VirozadedAudioProcessorEditor::onPreviousClicked() { presetBox.previousPreset(); }
void VirozadedAudioProcessorEditor::onNextClicked() { presetBox.nextPreset(); }

void VirozadedAudioProcessorEditor::onPreDriveChanged()
{
    // The link is on exactly while its flag is false.
    if (! linkOnOfFFlag)
        postGainSlider->setValue (-preDriveSlider->getValue(), juce::sendNotificationAsync);
}

void VirozadedAudioProcessorEditor::setUpSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Duzodu";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;

    // An absolute folder name replaces the system's folder on every platform.
    if (settingsFolderOverride() != juce::File())
        options.folderName = settingsFolderOverride().getFullPathName();

    editorSettings.setStorageParameters (options);
    settingsCanBeOpened = removeRefusedSettings (options);
}

juce::PropertiesFile* VirozadedAudioProcessorEditor::settingsFile()
{
    // Left closed, the editor opens at the default size and keeps nothing.
    return settingsCanBeOpened ? editorSettings.getCommonSettings (true) : nullptr;
}

double VirozadedAudioProcessorEditor::readSizeRatio()
{
    auto ratio = defaultSizeRatio;

    if (auto* settings = settingsFile())
        ratio = settings->getDoubleValue (sizeRatioKey, defaultSizeRatio);

    // A damaged or edited file must not open a window outside the size limits.
    if (! std::isfinite (ratio))
        return defaultSizeRatio;

    return juce::jlimit (static_cast<double> (minimumWidth) / DesignWidth, 1.0, ratio);
}
