/*
 * Opens the plug-in editor on a real processor and checks its window size, layout, looks,
 * parameter binding, preset buttons and painting against fixed numbers. Each test gets a fresh
 * processor and an empty settings folder from the fixture, then builds editors as locals, so an
 * editor is gone before the processor it refers to. Control runs both ways: tests either click or
 * turn a control and read the parameter, or set the parameter and read the control. Work that is
 * posted rather than done at once needs the message loop to run in between, before the result is
 * compared. Preset files and the settings folder live on disk, so tests clear them around their
 * own use.
 */
#include "MessageLoop.h"
#include "PresetTestSupport.h"
#include "TestEnvironment.h"
#include "editor/FilmStripLookAndFeel.h"
#include "editor/ImageButtons.h"
#include "editor/PresetBox.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/VirozadedAudioProcessorEditor.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/VirozadedAudioProcessor.h"
#include "resources/artwork/Artwork.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <typeindex>
#include <utility>

// Reaches the two band sliders, which have no parent component, so a search through the editor's
// children cannot find them. The references point into the editor and are valid for as long as it
// lives.
struct EditorInspector
{
    static juce::Slider& highBandKnob (VirozadedAudioProcessorEditor& editor) { return *editor.highBandSlider; }
    static juce::Slider& lowBandKnob (VirozadedAudioProcessorEditor& editor) { return *editor.lowBandSlider; }
};

namespace
{
    // Runs the message loop until everything posted before the call has run.
    void runPendingMessages()
    {
        testing_support::runMessageLoop (nullptr, 2000);
    }

    // Both the editor, through the fixture, and the options below are pointed here, so a test and
    // the editor read and write the same file.
    juce::File settingsFolder()
    {
        return testing_support::temporaryHome().getChildFile ("editor-settings");
    }

    // The tests store a ratio through these options and expect the editor to open with it, and
    // they read back what the editor stored. Name, suffix and folder must therefore match what the
    // editor uses, or each side would see a file of its own.
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Duzodu";
        options.filenameSuffix = "settings";
        options.folderName = settingsFolder().getFullPathName();
        options.commonToAllUsers = true;
        return options;
    }

    // Saves at once, so an editor built afterwards finds the ratio on disk. A failed ASSERT leaves
    // this helper but not the calling test, which carries on with the failure recorded.
    void storeRatio (double ratio)
    {
        juce::PropertiesFile file (settingsOptions());
        file.setValue ("sizeRatio", ratio);
        ASSERT_TRUE (file.save());
    }

    // Searches direct children from the back of the stack to the front and returns the first of
    // the wanted type, or nullptr. An empty name matches whatever the child is called, which is
    // how the unnamed preset box is found.
    template <typename ComponentType>
    ComponentType* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                if (name.isEmpty() || typed->getName() == name)
                    return typed;

        return nullptr;
    }

    // Reads the value in the parameter's own units, not the 0 to 1 form. The id must exist,
    // because the looked-up pointer is dereferenced unchecked.
    float valueOf (VirozadedAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Acts as the host would: the plain value is first mapped into 0 to 1, the range
    // setValueNotifyingHost takes, and listeners are told. Callers run the message loop before
    // they look at the controls.
    void setParameter (VirozadedAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A snapshot keyed by parameter id. Comparing two of them shows an unwanted write to another
    // parameter as well as the wanted change.
    std::map<juce::String, float> allValues (VirozadedAudioProcessor& processor)
    {
        std::map<juce::String, float> values;

        // The UTF-8 pointer belongs to a temporary string that lives until the end of the full
        // expression, so it must be used within the same statement.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = valueOf (processor, ranged->getParameterID().toRawUTF8());

        return values;
    }

    // A mouse event at the middle of the component, as the mouse would make it.
    juce::MouseEvent mouseEventAt (juce::Component& target, juce::ModifierKeys modifiers)
    {
        const auto where = target.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The press position and time equal the current ones, with one click and no drag, so the
        // event reads as a still press and not as a movement that would turn a knob.
        return { juce::Desktop::getInstance().getMainMouseSource(), where, modifiers, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, where, now, 1, false };
    }

    // Calls the handlers directly, without hit testing, so it works on a component whatever lies
    // above it. The button flag is added for the press alone, while other modifiers such as Alt
    // are held through both events.
    void click (juce::Component& target, juce::ModifierKeys modifiers)
    {
        target.mouseDown (mouseEventAt (target, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier)));
        target.mouseUp (mouseEventAt (target, modifiers));
    }

    // Folder listing order is not guaranteed, so the names are sorted, with case counting, before
    // joining. Files C.rud, Default.rud and A.rud give "A C Default".
    juce::String presetNames()
    {
        juce::StringArray names;

        for (const auto& file : testing_support::presetFolder().findChildFiles (juce::File::findFiles, false, "*.rud"))
            names.add (file.getFileNameWithoutExtension());

        names.sort (false);
        return names.joinIntoString (" ");
    }

    // Deletes files of any extension directly in the folder, so nothing but the default preset can
    // affect the order that Previous and Next step through.
    void removePresetsButDefault()
    {
        for (const auto& file : testing_support::presetFolder().findChildFiles (juce::File::findFiles, false, "*"))
            if (file.getFileName() != "Default.rud")
                file.deleteFile();
    }

    // An exact comparison without tolerance. Size and format must agree first, because the byte
    // comparison below assumes the same layout in both images.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        // Goes row by row because a row may be followed by padding whose bytes mean nothing. With
        // 4 bytes a pixel, a row 1344 pixels wide compares 5376 bytes.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), static_cast<size_t> (a.getWidth() * first.pixelStride)) != 0)
                return false;

        return true;
    }

    // Paints into an image of the window's size times the pixel scale, as a display of that scale would.
    template <typename PaintFunction>
    juce::Image paintAtScale (juce::Image::PixelFormat format, int width, int height, int scale, PaintFunction&& paint)
    {
        // The image starts cleared, so pixels the paint function leaves alone are equal in two
        // runs. The paint function still works in window units: 1344 x 756 at scale 2 fills 2688 x
        // 1512 pixels.
        juce::Image image (format, width * scale, height * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        paint (g);
        return image;
    }

    // The settings folder is a static setting of the editor class, so it is set for each test and
    // reset afterwards. The processor, being a member, outlives the editors that the test bodies
    // create.
    struct Editor : public ::testing::Test
    {
        Editor()
        {
            // Removes what an interrupted run may have left, so an editor opens at its default
            // size unless the test stores a ratio.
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

// The ratio is a share of a 3840 x 2160 canvas: 0.5 gives 1920 x 1080. A ratio of 7.0 is held at
// the full canvas, and 0.01, which would be about 38 pixels wide, is raised to 640 x 360. The
// negative entry means that nothing is stored, which gives the default of 1344 x 756.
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
        // The editor of the previous case leaves its own ratio behind, so the folder is emptied
        // before each case.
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
        // The inner scope destroys the editor before the file is opened below, since a
        // PropertiesFile reads its contents when it is constructed.
        VirozadedAudioProcessorEditor editor (processor);
        ASSERT_EQ (editor.getWidth(), 1344);
    }

    juce::PropertiesFile file (settingsOptions());
    // The division is done in float and then widened. The result lies just under 0.35, and 3840
    // times it is about 1343.99998, so cutting off the fraction would give 1343 where rounding
    // gives 1344.
    EXPECT_EQ (file.getDoubleValue ("sizeRatio"), static_cast<double> (1344.0f / 3840.0f));
    EXPECT_EQ (file.getDoubleValue ("sizeRatio"), 0.3499999940395355);

    // Opened again and again, the window keeps its size instead of losing a pixel each time.
    for (int i = 0; i < 3; ++i)
    {
        VirozadedAudioProcessorEditor next (processor);
        EXPECT_EQ (next.getWidth(), 1344);
        EXPECT_EQ (next.getHeight(), 756);
    }

    // 960 / 3840 is exactly 0.25, so this case has no rounding in it and checks that a size other
    // than the default is restored.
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
    // The box has design bounds 335, 5, 210, 30 and a scale of 4 of its own. Times the ratio 0.35
    // that makes 1.4, so 335 becomes 469 and 210 becomes 294.
    EXPECT_EQ (presetBox->getBoundsInParent(), juce::Rectangle<int> (469, 7, 294, 42));

    auto* drive = childNamed<juce::Slider> (editor, "PreDrive");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getWidth(), 379);
    EXPECT_EQ (drive->getHeight(), 377);
    // Width and height above stay in design units because the shrinking is done by the transform.
    // In the window the edges fall at 485.1, 538.65, 617.75 and 670.6, and the smallest whole
    // rectangle around them is 485, 538, 133, 133.
    EXPECT_EQ (drive->getBoundsInParent(), juce::Rectangle<int> (1386, 1539, 379, 377).toFloat()
                                               .transformedBy (juce::AffineTransform::scale (0.35f))
                                               .getSmallestIntegerContainer());

    // The band knobs are bound but never shown.
    EXPECT_EQ (childNamed<juce::Slider> (editor, "LowBand"), nullptr);
    EXPECT_EQ (childNamed<juce::Slider> (editor, "HighBand"), nullptr);
}

// Every child in the order in which they lie on one another, the last on top.
TEST_F (Editor, EveryChildIsPlacedDrawnBoundAndClickedAsDesigned)
{
    // Children in the same group are expected to share one look-and-feel object, not merely one
    // class.
    enum class Look
    {
        largeKnob,
        trimKnob,
        presetBox,
        editors
    };

    enum class Click
    {
        resetsParameter,
        togglesParameter,
        opensMenu,
        presetAction
    };

    // Row order matters twice: it is the stacking order, and it is the order of the clicks, so
    // each preset row starts from the state the row before left. Save makes "Saved" current,
    // Delete removes it and leaves no current preset, Previous then goes to the last one, Default,
    // and Next wraps from there to A.
    const struct
    {
        const char* name;
        juce::Rectangle<int> design;
        // Multiplied by the window's ratio to give the child's transform.
        float scale;
        Look look;
        const char* parameter;
        float bound;        // set through the parameter, then shown by the control
        Click click;
        float reset;        // a knob's value after an Alt-click
        bool bubble;        // a value bubble in the editor while the knob is held
        const char* shown = nullptr; // a preset button: the current preset after its click...
        const char* files = nullptr; // ...and the presets in the folder
    } children[] = {
        { "PreDrive", { 1386, 1539, 379, 377 }, 1, Look::largeKnob, "predrive", -12.5f, Click::resetsParameter, -30.0f, false },
        { "PostGain", { 2035, 1539, 379, 377 }, 1, Look::largeKnob, "postgain", 7.25f, Click::resetsParameter, 30.0f, false },
        { "inTrimGain", { 2835, 1786, 280, 224 }, 1, Look::trimKnob, "inTrimgain", 3.5f, Click::resetsParameter, 0.0f, true },
        { "outTrimGain", { 3168, 1786, 280, 224 }, 1, Look::trimKnob, "outTrimgain", -6.5f, Click::resetsParameter, 0.0f, true },
        { "", { 335, 5, 210, 30 }, 4, Look::presetBox, nullptr, 0, Click::opensMenu, 0, false },
        { "Save Button", { 2465, 25, 100, 200 }, 1, Look::editors, nullptr, 0, Click::presetAction, 0, false, "Saved", "A B C Default Saved" },
        { "Delete Button", { 2570, 25, 100, 200 }, 1, Look::editors, nullptr, 0, Click::presetAction, 0, false, "", "A B C Default" },
        { "Previous Preset Button", { 2202, 25, 100, 200 }, 1, Look::editors, nullptr, 0, Click::presetAction, 0, false, "Default", "A B C Default" },
        { "Next Preset Button", { 2290, 25, 100, 200 }, 1, Look::editors, nullptr, 0, Click::presetAction, 0, false, "A", "A B C Default" },
        { "tStereO Button", { 3042, 1626, 398, 147 }, 1, Look::editors, "tStereO power", 1.0f, Click::togglesParameter, 0, false },
        { "fastSloW Button", { 2649, 1633, 369, 137 }, 1, Look::editors, "fastSloW power", 0.0f, Click::togglesParameter, 0, false },
        { "biasOnOfF Button", { 940, 1608, 164, 230 }, 1, Look::editors, "biasOnOfF power", 1.0f, Click::togglesParameter, 0, false },
        { "linkOnOfF Button", { 1830, 1650, 150, 96 }, 1, Look::editors, "linkOnOfF power", 0.0f, Click::togglesParameter, 0, false },
    };

    constexpr int numChildren = static_cast<int> (std::size (children));

    // Presets A, B, C and Default, with Default current and not modified.
    auto& manager = processor.getPresetManager();
    removePresetsButDefault();

    for (auto name : { "A", "B", "C" })
        manager.savePresetToFile (testing_support::presetFolder().getChildFile (name + juce::String (".rud")));

    auto& state = processor.getValueTreeState().state;
    state.setProperty (testing_support::currentPresetId, "Default", nullptr);
    state.setProperty (testing_support::presetModifiedId, false, nullptr);

    int saveRequests = 0;
    // Answers at once with a fixed file, so no dialog opens and the Save click can finish within
    // one run of the message loop. The counter is captured by reference and counts save requests
    // alone.
    manager.setFileChooser ([&saveRequests] (const ProcessorPresetManager::FileRequest& request, ProcessorPresetManager::FileAnswer answer)
                            {
                                saveRequests += request.purpose == ProcessorPresetManager::FileRequest::Purpose::save ? 1 : 0;
                                answer (testing_support::presetFolder().getChildFile ("Saved.rud"));
                            });

    VirozadedAudioProcessorEditor editor (processor);
    // getComponentAt finds nothing in a component that is not visible, so the hit tests below
    // depend on this.
    editor.setVisible (true);

    // The stacking order, with JUCE's resize corner above every child.
    const auto& order = editor.getChildren();
    // Must hold before the loops index the list, since an index past the end yields a null
    // pointer. The one extra entry is the resize corner. The reference follows the live list.
    ASSERT_EQ (order.size(), numChildren + 1);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (order.getLast()), nullptr);

    for (int i = 0; i < numChildren; ++i)
    {
        EXPECT_EQ (order[i]->getName(), children[i].name) << "at " << i;
        EXPECT_EQ (dynamic_cast<PresetBox*> (order[i]) != nullptr, children[i].look == Look::presetBox) << "at " << i;

        // Only the buttons show the pointing hand.
        EXPECT_EQ (order[i]->getMouseCursor() == juce::MouseCursor::PointingHandCursor, dynamic_cast<juce::Button*> (order[i]) != nullptr)
            << "at " << i;
    }

    // Design bounds, scaled as a whole by the ratio; the middle of each child takes its
    // clicks, and where Previous and Next overlap, Next is on top.
    for (auto [width, height] : { std::pair (1344, 756), std::pair (1920, 1080) })
    {
        editor.setSize (width, height);
        ASSERT_EQ (editor.getWidth(), width);
        const auto ratio = static_cast<float> (width) / 3840.0f;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto& c = children[i];
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (width));
            auto* child = order[i];
            // Compared for exact equality below, so the product is formed in float. For the preset
            // box it is 4 x 0.35 = 1.4 at the first size and 2.0 at the second.
            const auto transform = juce::AffineTransform::scale (c.scale * ratio);

            // Resizing the window leaves the bounds alone and changes the transform.
            EXPECT_EQ (child->getBounds(), c.design);
            EXPECT_EQ (child->getTransform(), transform);
            EXPECT_EQ (child->getBoundsInParent(), c.design.toFloat().transformedBy (transform).getSmallestIntegerContainer());

            // A child may contain components of its own that take the click, so a hit inside it
            // counts as well as a hit on it.
            auto* hit = editor.getComponentAt (c.design.getCentre().toFloat().transformedBy (transform).roundToInt());
            EXPECT_TRUE (hit == child || child->isParentOf (hit));
        }

        // Previous covers x from 2202 to 2302 and Next starts at 2290, so 2296 is the middle of
        // the shared strip. At ratio 0.35 the point becomes 804, 26, which still lies inside both
        // buttons.
        const auto overlap = juce::Point<float> (2296.0f, 75.0f).transformedBy (juce::AffineTransform::scale (ratio)).roundToInt();
        auto* onTop = editor.getComponentAt (overlap);
        ASSERT_NE (onTop, nullptr);
        EXPECT_EQ (onTop->getName(), "Next Preset Button");
    }

    // The editor is still at 1920 wide from the last pass, so 335 x 4 x 0.5 gives 670.
    EXPECT_EQ (childNamed<PresetBox> (editor, {})->getBoundsInParent(), juce::Rectangle<int> (670, 10, 420, 60));

    // Each knob shares its look with the other knob of its size; the rest keep the editor's.
    std::map<Look, juce::LookAndFeel*> looks;

    for (int i = 0; i < numChildren; ++i)
    {
        const auto& c = children[i];
        SCOPED_TRACE (c.name);
        auto& look = order[i]->getLookAndFeel();

        // The first child of a group records its look, and later ones must return the same
        // address.
        if (looks.count (c.look) == 0)
            looks[c.look] = &look;

        EXPECT_EQ (&look, looks[c.look]);

        // typeid compares the exact class, where a dynamic_cast would also accept a subclass.
        switch (c.look)
        {
            case Look::largeKnob: EXPECT_EQ (std::type_index (typeid (look)), std::type_index (typeid (CustomLookAndFeel))); break;
            case Look::trimKnob: EXPECT_EQ (std::type_index (typeid (look)), std::type_index (typeid (CustomLookAndFeel2))); break;
            case Look::presetBox: EXPECT_EQ (std::type_index (typeid (look)), std::type_index (typeid (PresetLookAndFeel))); break;
            case Look::editors: EXPECT_EQ (&look, &editor.getLookAndFeel()); break;
        }
    }

    // The band knobs are never shown and keep JUCE's look, yet follow their parameters.
    const struct
    {
        juce::Slider& knob;
        const char* parameter;
        float bound;
    } bandKnobs[] = { { EditorInspector::highBandKnob (editor), "highband", 0.0f },
                      { EditorInspector::lowBandKnob (editor), "lowband", 1.0f } };

    for (const auto& band : bandKnobs)
    {
        SCOPED_TRACE (band.parameter);
        EXPECT_EQ (band.knob.getParentComponent(), nullptr);
        // A component without a parent has nobody to inherit a look from and falls back to the
        // default one, provided none was set on it.
        EXPECT_EQ (&band.knob.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }

    // Every control shows its own parameter. The link goes off first, so the drive
    // leaves the make-up alone.
    setParameter (processor, "linkOnOfF power", 0.0f);

    for (const auto& c : children)
        if (c.parameter != nullptr)
            setParameter (processor, c.parameter, c.bound);

    for (const auto& band : bandKnobs)
        setParameter (processor, band.parameter, band.bound);

    runPendingMessages();

    for (int i = 0; i < numChildren; ++i)
    {
        const auto& c = children[i];
        SCOPED_TRACE (c.name);

        if (auto* knob = dynamic_cast<juce::Slider*> (order[i]))
        {
            EXPECT_FLOAT_EQ (static_cast<float> (knob->getValue()), c.bound);
        }
        else if (auto* button = dynamic_cast<Brasstogglebutton*> (order[i]))
        {
            // Switch parameters are floats, and a value of 0.5 or more counts as on.
            EXPECT_EQ (button->getToggleState(), c.bound >= 0.5f);
        }
    }

    for (const auto& band : bandKnobs)
    {
        SCOPED_TRACE (band.parameter);
        EXPECT_FLOAT_EQ (static_cast<float> (band.knob.getValue()), band.bound);

        // Turned, the knob writes its own parameter and no other.
        auto expected = allValues (processor);
        // Each band parameter was set to one end, 0 or 1, so this is the other end and the write
        // is sure to be a change.
        expected[band.parameter] = 1.0f - band.bound;
        // With synchronous notification the parameter is written before setValue returns, so no
        // message loop is needed before the comparison.
        band.knob.setValue (1.0f - band.bound, juce::sendNotificationSync);
        EXPECT_EQ (allValues (processor), expected);
    }

    // What a click does: an Alt-click returns a knob to its default, a click flips a
    // switch, and a preset button runs its action on the preset bar.
    for (int i = 0; i < numChildren; ++i)
    {
        const auto& c = children[i];
        SCOPED_TRACE (c.name);
        auto* child = order[i];
        // Taken anew for each child, because earlier clicks have already changed values. The
        // expected map then differs from it in one entry at most.
        auto expected = allValues (processor);

        if (c.click == Click::resetsParameter)
            expected[c.parameter] = c.reset;
        else if (c.click == Click::togglesParameter)
            expected[c.parameter] = 1.0f - expected[c.parameter];

        // When the link is clicked on, in the last row, the resets have left predrive at -30 and
        // postgain at 30. These already are minus each other, so the switch is the one value
        // expected to change.
        switch (c.click)
        {
            case Click::resetsParameter:
            {
                auto& knob = dynamic_cast<juce::Slider&> (*child);
                // The reset happens inside the mouse handler, so the values are compared without
                // running messages.
                click (knob, juce::ModifierKeys::altModifier);
                EXPECT_EQ (allValues (processor), expected);

                // Held without Alt, the knob shows its value in a bubble, or not.
                knob.mouseDown (mouseEventAt (knob, juce::ModifierKeys::leftButtonModifier));
                auto* bubble = knob.getCurrentPopupDisplay();
                EXPECT_EQ (bubble != nullptr, c.bubble);

                if (bubble != nullptr)
                {
                    EXPECT_EQ (bubble->getParentComponent(), &editor);
                }

                // Ends the press started above, so the knob is not left held while the next rows
                // are clicked.
                knob.mouseUp (mouseEventAt (knob, {}));
                break;
            }

            case Click::togglesParameter:
            {
                auto& button = dynamic_cast<juce::Button&> (*child);
                // triggerClick posts the click instead of performing it, so nothing changes until
                // the messages have run.
                button.triggerClick();
                runPendingMessages();
                EXPECT_EQ (allValues (processor), expected);
                EXPECT_EQ (button.getToggleState(), expected[c.parameter] >= 0.5f);
                break;
            }

            case Click::presetAction:
            {
                dynamic_cast<juce::Button&> (*child).triggerClick();
                runPendingMessages();
                EXPECT_EQ (state[testing_support::currentPresetId].toString(), c.shown);
                EXPECT_EQ (presetNames(), c.files);
                break;
            }

            case Click::opensMenu:
                break; // clicked last, below
        }
    }

    // Counted over all the preset buttons: Save asks for a file once, and Delete, Previous and
    // Next do not ask to save.
    EXPECT_EQ (saveRequests, 1);

    // Last, because the menu opens once the message loop runs, and the editor is gone by then.
    auto* presetBox = childNamed<PresetBox> (editor, {});
    click (*presetBox, {});
    // The popup counts as active from the click on, before any menu is on screen, so this holds
    // without running messages.
    EXPECT_TRUE (presetBox->isPopupActive());

    // A failed ASSERT leaves the test before this point, in which case the same call at the start
    // of the next run clears the folder.
    removePresetsButDefault();
}

TEST_F (Editor, SwitchesShowTheirParametersWhoeverChangesThem)
{
    VirozadedAudioProcessorEditor editor (processor);

    auto* stereo = childNamed<Brasstogglebutton> (editor, "tStereO Button");
    auto* fastSlow = childNamed<Brasstogglebutton> (editor, "fastSloW Button");
    auto* bias = childNamed<Brasstogglebutton> (editor, "biasOnOfF Button");
    auto* link = childNamed<Brasstogglebutton> (editor, "linkOnOfF Button");
    ASSERT_TRUE (stereo != nullptr && fastSlow != nullptr && bias != nullptr && link != nullptr);

    // The starting values of a fresh processor: the link is on and the other three switches are
    // off.
    EXPECT_FALSE (stereo->getToggleState());
    EXPECT_FALSE (fastSlow->getToggleState());
    EXPECT_FALSE (bias->getToggleState());
    EXPECT_TRUE (link->getToggleState());

    stereo->triggerClick();
    runPendingMessages();
    EXPECT_TRUE (stereo->getToggleState());
    EXPECT_EQ (valueOf (processor, "tStereO power"), 1.0f);

    // The opposite direction to the click above: the parameter changes first and the button has to
    // follow, both on and off.
    setParameter (processor, "biasOnOfF power", 1.0f);
    runPendingMessages();
    EXPECT_TRUE (bias->getToggleState());

    setParameter (processor, "biasOnOfF power", 0.0f);
    runPendingMessages();
    EXPECT_FALSE (bias->getToggleState());
}

// The link is on in a fresh processor, so a drive of -12 sets the make-up to 12, and -20 sets it
// to 20. After the link is switched off, a drive of -5 leaves the make-up at 20, where a working
// link would have made it 5.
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
    // The last check means something only with the link really off, so the test stops here if the
    // click did not take effect.
    ASSERT_EQ (valueOf (processor, "linkOnOfF power"), 0.0f);

    drive->setValue (-5.0, juce::sendNotificationSync);
    runPendingMessages();
    EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -5.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "postgain"), 20.0f);
}

// The values are chosen to expose a write. The link is on, so running it at opening would turn the
// make-up from 3 into 7, and a switch pushing its initial off state would clear fastSloW.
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
    // Fixes the snapshot at one pixel per unit, so the second point below, 1341, 753, lies two
    // pixels inside the bottom-right corner just as 2, 2 does at the top left.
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
                // The expected image is drawn straight from the picture with the same image format
                // and transform, so the two can match byte for byte. The opaque colour matters
                // because its alpha also applies to drawImage, and the black fill shows wherever
                // the picture is transparent.
                const auto expected = paintAtScale (format, size.x, size.y, scale, [&] (juce::Graphics& g)
                {
                    g.fillAll (juce::Colours::black);
                    g.setColour (juce::Colours::black);
                    g.drawImage (picture, 0, 0, size.x, size.y, 0, 0, 3840, 2160, false);
                });

                // The second pass would show a difference if the first paint left something
                // behind, such as a scaled copy that is drawn differently. Calling paint directly
                // leaves the child controls out, so the background is compared alone.
                for (int paint = 0; paint < 2; ++paint)
                    EXPECT_TRUE (samePixels (paintAtScale (format, size.x, size.y, scale, [&] (juce::Graphics& g) { editor.paint (g); }), expected))
                        << size.toString() << ", format " << format << ", scale " << scale << ", paint " << paint;
            }
        }
    }
}
