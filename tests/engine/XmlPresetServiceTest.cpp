/*
 * Drives the preset service through a whole processor server, on real files in a sandbox folder.
 * The tests plant or save files, call the service by preset name, and read the outcome back from
 * the state tree, the current name, the listing and the files. The gain serves as a witness: it is
 * set to one value before a save or a load, so the value found afterwards tells whether a file's
 * contents took effect. Each test gets its own server and folder, and so starts from a state
 * without a preset name.
 */
#include "BareProcessor.h"
#include "NamedPipe.h"
#include "TestEnvironment.h"
#include "XmlPresetParameters.h"

#include "engine/ProcessorServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
    using testing_support::BareProcessor;
    using testing_support::xmlPresetParameters;

    // The service as the processor server builds it, on a folder in the test's home,
    // so the server's destruction order is the one under test too.
    class XmlPresetServiceTest : public ::testing::Test
    {
    protected:
        XmlPresetServiceTest()
        {
            // The processor has to be set first: without one, initialiseParameters builds neither
            // the state nor the service, as the first test shows.
            server->setProcessor (&processor);
            server->initialiseParameters (xmlPresetParameters(), folder);
        }

        ~XmlPresetServiceTest() override
        {
            // Left to the members, the server would be destroyed only after this body, when its
            // folder is already deleted. Resetting it here ends it while the folder and the
            // processor both exist.
            server.reset();
            sandbox.deleteRecursively();
        }

        Service::PresetManager& service() { return *server->getPresetManager(); }
        juce::AudioProcessorValueTreeState& state() { return *server->getValueTreeState(); }

        void setGain (float value)
        {
            auto* parameter = state().getParameter ("gain");
            // setValueNotifyingHost takes a value from 0 to 1, so one given in the parameter's own
            // range is converted first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Reads the parameter's own value and not the tree's property, so a load that changed only
        // the tree would be noticed.
        float gain() { return state().getRawParameterValue ("gain")->load(); }

        // Joined by hand, as getChildFile reads a leading "~" as a home folder.
        juce::File presetFile (const juce::String& name) const
        {
            return juce::File (folder.getFullPathName() + "/" + name + ".preset");
        }

        // The order of these members matters: folder is built from sandbox, and processor stands
        // before server so that it outlives it. The sandbox takes a name not yet in use, so
        // folders left by an earlier run do not get in the way.
        juce::File sandbox = testing_support::temporaryHome().getNonexistentChildFile ("sandbox", "");
        juce::File folder = sandbox.getChildFile ("Presets");
        BareProcessor processor;
        std::unique_ptr<vx::ProcessorServer> server = std::make_unique<vx::ProcessorServer>();
    };
} // namespace

TEST_F (XmlPresetServiceTest, InitialiseParametersBuildsTheStateAndItsService)
{
    EXPECT_EQ (processor.getParameters().size(), 2);
    ASSERT_NE (server->getValueTreeState(), nullptr);
    EXPECT_EQ (state().state.getType().toString(), "avpts");
    // Comparing pointers shows that the state and the processor share one parameter object. Mode
    // is second in the list, hence index 1.
    EXPECT_EQ (state().getParameter ("mode"), processor.getParameters()[1]);

    ASSERT_NE (server->getPresetManager(), nullptr);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (service().getCurrentPreset(), "");
    // A fresh state lacks the property altogether, while deleting the current preset leaves it in
    // place with an empty name.
    EXPECT_FALSE (state().state.hasProperty ("presetName"));

    EXPECT_EQ (Service::PresetManager::defaultDirectory,
               juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getChildFile ("Devazivaz").getChildFile ("Duzodu"));

    // Without a processor there is nothing to build the parameters on.
    vx::ProcessorServer alone;
    alone.initialiseParameters (xmlPresetParameters(), folder);
    EXPECT_EQ (alone.getValueTreeState(), nullptr);
    EXPECT_EQ (alone.getPresetManager(), nullptr);
}

TEST_F (XmlPresetServiceTest, EmptyNamesAndNamesLeadingOutOfTheFolderDoNothing)
{
    // This file lies one level above the preset folder, where "../Outside" points. Loading it
    // would give the state a root named "outside" and deleting it would remove it, so either would
    // fail the checks in the loop.
    const auto outside = sandbox.getChildFile ("Outside.preset");
    ASSERT_TRUE (outside.replaceWithText ("<outside/>"));

    for (const juce::String name : { "", ".", "..", "../Outside", "sub/Lead", "/tmp/Lead", "sub\\Lead" })
    {
        SCOPED_TRACE (name);
        service().savePreset (name);
        service().loadPreset (name);
        service().deletePreset (name);

        // The search is recursive and includes folders, so a "sub" folder made for "sub/Lead"
        // would be found as well.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        EXPECT_TRUE (outside.existsAsFile());
        EXPECT_EQ (state().state.getType().toString(), "avpts");
        EXPECT_FALSE (state().state.hasProperty ("presetName"));
    }

    // The two entries are the Presets folder and Outside.preset; a third would be something
    // written beside the folder.
    EXPECT_EQ (sandbox.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // A leading tilde is part of the file's name, not a home folder.
    service().savePreset ("~Lead");
    EXPECT_TRUE (presetFile ("~Lead").existsAsFile());
    EXPECT_EQ (service().getAllPresets(), juce::StringArray ("~Lead"));
}

TEST_F (XmlPresetServiceTest, SaveWritesTheStateUnderItsNameCarryingThatName)
{
    // Saved first so that the later save under another name can be shown to leave this file, and
    // the name inside it, alone.
    service().savePreset ("Old");
    setGain (0.75f);
    service().savePreset ("Lead");

    EXPECT_EQ (service().getCurrentPreset(), "Lead");
    EXPECT_TRUE (presetFile ("Lead").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<avpts"));

    const auto xml = juce::XmlDocument::parse (presetFile ("Lead"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Lead");
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.75);
    EXPECT_EQ (juce::XmlDocument::parse (presetFile ("Old"))->getStringAttribute ("presetName"), "Old");

    // Saving again replaces the file whole.
    setGain (0.25f);
    service().savePreset ("Lead");
    const auto again = juce::XmlDocument::parse (presetFile ("Lead"));
    // Gain and mode make two children; a higher count would mean that entries of the first save
    // were kept.
    EXPECT_EQ (again->getNumChildElements(), 2);
    EXPECT_DOUBLE_EQ (again->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.25);
}

TEST_F (XmlPresetServiceTest, LoadReplacesTheStateAndTakesTheNameAskedFor)
{
    setGain (0.75f);
    service().savePreset ("Lead");
    // The copied file still says "Lead" in its presetName, so the load below shows that the name
    // asked for wins over the stored one.
    ASSERT_TRUE (presetFile ("Lead").copyFileTo (presetFile ("Copy")));
    setGain (0.25f);

    // Equality of ValueTrees means the same underlying object, not equal contents, so the check
    // after the load shows that a new tree was put in.
    const auto before = state().state;
    service().loadPreset ("Copy");

    EXPECT_NE (state().state, before);
    EXPECT_FLOAT_EQ (gain(), 0.75f);
    EXPECT_EQ (service().getCurrentPreset(), "Copy");
    EXPECT_EQ (state().state.getProperty ("presetName").toString(), "Copy");

    // A state replaced from elsewhere carries its own name, and later saves write into it.
    juce::ValueTree restored ("avpts");
    restored.setProperty ("presetName", "Restored", nullptr);
    state().replaceState (restored);
    EXPECT_EQ (service().getCurrentPreset(), "Restored");

    // After replaceState the state refers to the same data as restored, so the name written by
    // this save can be read through that handle.
    service().savePreset ("Next");
    EXPECT_EQ (restored.getProperty ("presetName").toString(), "Next");
}

TEST_F (XmlPresetServiceTest, RootOfAnotherTagReplacesTheState)
{
    ASSERT_TRUE (presetFile ("Bare").replaceWithText ("<other/>"));
    // Neither the default 0.5 nor anything in the file, so a value that is kept can be told from
    // one that is reset.
    setGain (0.75f);

    service().loadPreset ("Bare");

    EXPECT_EQ (state().state.getType().toString(), "other");
    EXPECT_EQ (state().state.getProperty ("presetName").toString(), "Bare");

    // Each parameter keeps its value and gains its child, in the order JUCE keeps them.
    EXPECT_FLOAT_EQ (gain(), 0.75f);
    ASSERT_EQ (state().state.getNumChildren(), 2);
    EXPECT_EQ (state().state.getChild (0)["id"].toString(), "gain");
    EXPECT_DOUBLE_EQ (static_cast<double> (state().state.getChild (0)["value"]), 0.75);
    EXPECT_EQ (state().state.getChild (1)["id"].toString(), "mode");
}

TEST_F (XmlPresetServiceTest, AValueThatIsNotAFiniteNumberCountsAsMissing)
{
    // Each case starts from a gain of 0.75. A usable entry gives its own value, 0.25, and an
    // unusable one gives the default 0.5; finding 0.75 would mean that the load did nothing to the
    // gain. The value 1e300 is finite as a double but far beyond the largest float, about 3.4e38,
    // so it counts as missing too.
    const struct
    {
        const char* entry;
        float gain;
    } cases[] = {
        { "<PARAM id=\"gain\" value=\"0.25\"/>", 0.25f },
        { "<PARAM id=\"gain\"/>", 0.5f },
        { "<PARAM id=\"gain\" value=\"nan\"/>", 0.5f },
        { "<PARAM id=\"gain\" value=\"inf\"/>", 0.5f },
        { "<PARAM id=\"gain\" value=\"-inf\"/>", 0.5f },
        { "<PARAM id=\"gain\" value=\"1e300\"/>", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        setGain (0.75f);
        ASSERT_TRUE (presetFile ("Odd").replaceWithText (juce::String ("<avpts>") + c.entry + "</avpts>"));

        service().loadPreset ("Odd");

        EXPECT_EQ (service().getCurrentPreset(), "Odd");
        EXPECT_FLOAT_EQ (gain(), c.gain);
    }
}

TEST_F (XmlPresetServiceTest, TheListingHoldsOnlyNamesThatLoadSoSteppingMovesOn)
{
    setGain (0.1f);
    service().savePreset ("A");
    setGain (0.2f);
    service().savePreset ("B");

    // Files whose names the name rule refuses, or that stand for another file.
    for (const juce::String fileName : { "a\\b.preset", "..preset", ".preset" })
        ASSERT_TRUE (juce::File (folder.getFullPathName() + "/" + fileName).replaceWithText ("<avpts/>"));

    auto names = service().getAllPresets();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "A", "B" }));

    service().loadPreset ("A");

    // With two names, a step either way lands on the other one, so the current preset goes A, B,
    // A, B, A whatever order the folder lists them in. A listed name that failed to load would
    // leave the current name as it was and stop the stepping there.
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE (step);
        const auto before = service().getCurrentPreset();
        const auto index = step % 2 == 0 ? service().loadNextPreset() : service().loadPreviousPreset();

        EXPECT_NE (service().getCurrentPreset(), before);
        EXPECT_EQ (service().getAllPresets()[index], service().getCurrentPreset());
    }
}

TEST_F (XmlPresetServiceTest, APresetThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    setGain (0.75f);
    service().savePreset ("Lead");
    const auto tree = state().state;

    // Reading a pipe can block until something is written to it, so the name has to be refused by
    // the kind of file it stands for. The listing must leave it out for the same reason.
    const testing_support::NamedPipe pipe (presetFile ("Pipe"), "<other/>");
    ASSERT_TRUE (pipe.isReady());

    service().loadPreset ("Pipe");

    EXPECT_EQ (state().state, tree);
    EXPECT_EQ (service().getCurrentPreset(), "Lead");
    EXPECT_FLOAT_EQ (gain(), 0.75f);
    EXPECT_EQ (service().getAllPresets(), juce::StringArray ("Lead"));
}

TEST_F (XmlPresetServiceTest, FilesThatCannotBeLoadedChangeNothing)
{
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("not xml at all"));
    ASSERT_TRUE (presetFile ("Folder").createDirectory());
    setGain (0.75f);
    service().savePreset ("Lead");
    const auto tree = state().state;

    // Text that is not XML, a directory bearing a preset's file name, and no file at all. Lead is
    // saved beforehand so that there is a current name and a gain to lose.
    for (const juce::String name : { "Broken", "Folder", "Missing" })
    {
        SCOPED_TRACE (name);
        service().loadPreset (name);
        EXPECT_EQ (state().state, tree);
        EXPECT_EQ (service().getCurrentPreset(), "Lead");
        EXPECT_FLOAT_EQ (gain(), 0.75f);
    }
}

TEST_F (XmlPresetServiceTest, DeleteClearsTheNameOnlyWhenAFileGoes)
{
    ASSERT_TRUE (presetFile ("Folder").createDirectory());
    service().savePreset ("Lead");

    // Lead is the current preset here. Neither call removes a file, the first because there is
    // none and the second because the name belongs to a directory, so the current name has to
    // stay.
    service().deletePreset ("Missing");
    service().deletePreset ("Folder");
    EXPECT_EQ (service().getCurrentPreset(), "Lead");
    EXPECT_TRUE (presetFile ("Folder").isDirectory());

    service().deletePreset ("Lead");
    EXPECT_FALSE (presetFile ("Lead").exists());
    EXPECT_EQ (service().getCurrentPreset(), "");
    EXPECT_TRUE (state().state.hasProperty ("presetName"));
}

TEST_F (XmlPresetServiceTest, SteppingWrapsThroughTheFolderListing)
{
    // Every preset has a gain of its own, so the name and the contents can be checked against each
    // other: Beta, for one, must come with 0.2.
    const std::map<juce::String, float> gains{ { "Alpha", 0.1f }, { "Beta", 0.2f }, { "Gamma", 0.3f } };

    for (const auto& [name, value] : gains)
    {
        setGain (value);
        service().savePreset (name);
    }

    // The listing's order is the folder's own, so the steps are checked against it.
    auto names = service().getAllPresets();
    ASSERT_EQ (names.size(), 3);
    auto sorted = names;
    sorted.sort (false);
    EXPECT_EQ (sorted, juce::StringArray ({ "Alpha", "Beta", "Gamma" }));

    // Holds names by reference, because leaveUnlisted reads the listing again and the indexes must
    // refer to the newest one.
    const auto expectLoaded = [&] (int index)
    {
        EXPECT_EQ (service().getCurrentPreset(), names[index]);
        EXPECT_FLOAT_EQ (gain(), gains.at (names[index]));
    };

    // From index 2, the last of three, the next step wraps to 0 and then goes on to 1. Backwards
    // from 0 it wraps to 2 and then goes to 1.
    service().loadPreset (names[2]);
    EXPECT_EQ (service().loadNextPreset(), 0);
    expectLoaded (0);
    EXPECT_EQ (service().loadNextPreset(), 1);
    expectLoaded (1);

    service().loadPreset (names[0]);
    EXPECT_EQ (service().loadPreviousPreset(), 2);
    expectLoaded (2);
    EXPECT_EQ (service().loadPreviousPreset(), 1);
    expectLoaded (1);

    // A current name that is not in the folder steps to either end.
    const auto leaveUnlisted = [&]
    {
        // Saving makes Scratch the current preset and deleting it clears the name, which leaves
        // the three presets and no current one.
        service().savePreset ("Scratch");
        service().deletePreset ("Scratch");
        names = service().getAllPresets();
        ASSERT_EQ (service().getCurrentPreset(), "");
    };

    leaveUnlisted();
    EXPECT_EQ (service().loadNextPreset(), 0);
    expectLoaded (0);

    leaveUnlisted();
    EXPECT_EQ (service().loadPreviousPreset(), 2);
    expectLoaded (2);
}

TEST_F (XmlPresetServiceTest, SteppingThroughAnEmptyFolderGivesMinusOne)
{
    setGain (0.75f);
    const auto tree = state().state;

    EXPECT_EQ (service().loadNextPreset(), -1);
    EXPECT_EQ (service().loadPreviousPreset(), -1);

    // tree shares its data with the state, so these checks show both that no other tree was put in
    // and that no name was written into this one.
    EXPECT_EQ (state().state, tree);
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    EXPECT_FLOAT_EQ (gain(), 0.75f);
}
