/*
 * Drives a ProcessorPresetManager that belongs to a real VirozadedAudioProcessor and checks the
 * results on disk, in the parameter state and in the requests for a file dialog. Building the
 * processor already touches the preset folder, so the fixture wipes that shared folder around each
 * test, and tests that need something in place beforehand create it before the processor. Saves
 * are judged by comparing file bytes with the serialised state, loads by the parameter values and
 * the two preset properties afterwards. Where a dialog could open, ScriptedChooser replies within
 * the same call, so the outcome can be checked on the next line.
 */
#include "NamedPipe.h"
#include "PresetTestSupport.h"
#include "TestEnvironment.h"
#include "editor/PresetBox.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace
{
    using Request = ProcessorPresetManager::FileRequest;

    using namespace testing_support;

    // The same serialisation a preset file is expected to hold, so a saved file can be compared
    // with it byte for byte.
    juce::MemoryBlock stateBytes (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // The load result is not checked: a missing file yields an empty block, which then fails the
    // caller's comparison with real content.
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Returns void because ASSERT_TRUE needs that. A failure here leaves only this helper; the
    // calling test is marked failed but carries on.
    void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Returns a reference on purpose. JUCE keeps listeners with the individual ValueTree object,
    // not with the data it shares, so a listener added to a copy would be lost with that copy. The
    // reference also stays usable when a load points the state at another tree.
    juce::ValueTree& stateOf (VirozadedAudioProcessor& processor)
    {
        return processor.getValueTreeState().state;
    }

    // Reads the live value in the parameter's own range, not 0 to 1. The id must belong to an
    // existing parameter, since the lookup gives null for an unknown one and the result is
    // dereferenced at once.
    float valueOf (VirozadedAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Written through the tree, which the parameter state follows at once.
    void setParameterInTree (VirozadedAudioProcessor& processor, const char* id, double value)
    {
        // The id must match a child of the tree, because an invalid tree cannot take a property.
        // The null argument means that no undo step is recorded.
        stateOf (processor).getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    }

    // Answers every dialog at once with the test's choice and remembers what was asked.
    struct ScriptedChooser
    {
        // The lambda captures this, so the object must stay where it is for as long as the manager
        // may still ask for a file.
        explicit ScriptedChooser (ProcessorPresetManager& manager)
        {
            manager.setFileChooser ([this] (const Request& request, ProcessorPresetManager::FileAnswer reply)
                                    {
                                        // Recorded before replying, because the reply can run the
                                        // caller's completion straight away and that may already
                                        // look at the list.
                                        requests.push_back (request);
                                        reply (answer (request));
                                    });
        }

        std::vector<Request> requests;
        // An invalid juce::File stands for a cancelled dialog, so a test that sets no answer
        // cancels each request. Tests replace this function to pick a file.
        std::function<juce::File (const Request&)> answer = [] (const Request&) { return juce::File(); };
    };

    // Keeps the names of changed properties in the order they were heard. A tree listener also
    // hears changes in child trees, so a parameter's "value" would turn up here as well. It must
    // be removed from the tree before it goes out of scope.
    struct PropertyRecorder : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            heard.push_back (property.toString());
        }

        std::vector<juce::String> heard;
    };

    using Heard = std::vector<juce::String>;

    // A folder in which no entry can be made, removed or renamed, while the files in
    // it stay writable: made immutable where permissions do not bind (as for root),
    // else read-only.
    class FrozenFolder
    {
    public:
        explicit FrozenFolder (const juce::File& folderToFreeze)
            : folder (folderToFreeze)
        {
            // Setting the flag fails without the privilege for it or on a file system that lacks
            // it. Plain permissions are the fallback.
            if (! setImmutable (true))
                folder.setReadOnly (true);

            // Whether the freeze worked is found by trying to make an entry, since a read-only
            // mode can be set successfully and still not bind the user running the tests. The
            // Result of create() negates to true on failure.
            const auto probe = folder.getChildFile ("probe");
            frozen = ! probe.create();
            // Matters when the folder did not freeze: the probe would otherwise remain as an extra
            // entry.
            probe.deleteFile();
        }

        // Undoes both methods, whichever one took effect, so that later steps and the fixture's
        // clean-up can change the folder again. The immutable flag goes first because Linux
        // refuses permission changes on an immutable folder.
        ~FrozenFolder()
        {
            setImmutable (false);
            folder.setReadOnly (false);
        }

        bool isFrozen() const { return frozen; }

    private:
        // Returns true only if the flags were both read and written back. O_DIRECTORY makes the
        // open fail for anything that is not a folder.
        bool setImmutable (bool shouldBeImmutable)
        {
            const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);

            if (descriptor < 0)
                return false;

            int flags = 0;
            auto done = ::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) == 0;

            if (done)
            {
                // Changes just the one bit of the flags read above, so other attributes of the
                // folder are kept.
                flags = shouldBeImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
                done = ::ioctl (descriptor, FS_IOC_SETFLAGS, &flags) == 0;
            }

            ::close (descriptor);
            return done;
        }

        juce::File folder;
        bool frozen = false;
    };
}

class PresetManager : public ::testing::Test
{
protected:
    // Every processor writes into the preset folder, so each test starts and ends without it.
    void SetUp() override { makerFolder().deleteRecursively(); }
    void TearDown() override { makerFolder().deleteRecursively(); }
};

TEST_F (PresetManager, FirstConstructionCreatesTheFolderChainAndADefaultPresetOfTheDefaults)
{
    // Confirms that the documents folder resolves inside the temporary home before the processor
    // writes anything there.
    ASSERT_TRUE (documentsFolder().isAChildOf (testing_support::temporaryHome()));
    ASSERT_FALSE (makerFolder().exists());

    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    EXPECT_EQ (manager.getPresetDirectory(), presetFolder());
    EXPECT_EQ (manager.getPresetExtension(), ".rud");
    ASSERT_TRUE (presetFolder().isDirectory());

    const auto defaultFile = presetFolder().getChildFile ("Default.rud");
    ASSERT_TRUE (defaultFile.existsAsFile());
    // Nothing has changed since construction, so the default preset must equal the state as it
    // stands now.
    EXPECT_EQ (fileBytes (defaultFile), stateBytes (processor));

    const auto bytes = fileBytes (defaultFile);
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Duzodu");
    EXPECT_EQ (tree[currentPresetId].toString(), "Default");
    // Presence is checked separately because a missing property would also read as false below.
    ASSERT_TRUE (tree.hasProperty (presetModifiedId));
    EXPECT_FALSE (static_cast<bool> (tree[presetModifiedId]));

    // Values are in each parameter's own units rather than 0 to 1, as predrive's -30.0 shows.
    const std::map<juce::String, double> defaults { { "highband", 1.0 }, { "lowband", 1.0 }, { "predrive", -30.0 },
                                                    { "postgain", 30.0 }, { "inTrimgain", 0.0 }, { "outTrimgain", 0.0 },
                                                    { "tStereO power", 0.0 }, { "fastSloW power", 0.0 },
                                                    { "biasOnOfF power", 0.0 }, { "linkOnOfF power", 1.0 } };

    // Ten children, together with the ten distinct ids looked up below, leave no room for an
    // unexpected entry.
    ASSERT_EQ (tree.getNumChildren(), 10);

    for (const auto& [id, value] : defaults)
    {
        SCOPED_TRACE (id);
        const auto entry = tree.getChildWithProperty ("id", id);
        ASSERT_TRUE (entry.isValid());
        EXPECT_DOUBLE_EQ (static_cast<double> (entry["value"]), value);
    }

    EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), "Default");
    EXPECT_FALSE (static_cast<bool> (stateOf (processor)[presetModifiedId]));
}

TEST_F (PresetManager, AnExistingDefaultPresetSurvivesConstructionByteForByte)
{
    ASSERT_TRUE (presetFolder().createDirectory());
    const auto defaultFile = presetFolder().getChildFile ("Default.rud");

    // The content differs from what a new processor would write in name, flag and missing
    // parameters. The trailing bytes would be lost if the file were parsed and written again.
    juce::MemoryOutputStream earlier;
    juce::ValueTree ("Duzodu", { { currentPresetId, "Elsewhere" }, { presetModifiedId, true } }).writeToStream (earlier);
    earlier.writeString ("and some trailing bytes");
    writeBytes (defaultFile, earlier.getMemoryBlock());

    VirozadedAudioProcessor processor;

    EXPECT_EQ (fileBytes (defaultFile), earlier.getMemoryBlock());
    // The name is "Default" and not the file's "Elsewhere", so construction does not load the
    // existing file either.
    EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), "Default");
    EXPECT_FALSE (static_cast<bool> (stateOf (processor)[presetModifiedId]));
}

TEST_F (PresetManager, TheSaveDialogProposesNumberedNewPresetNamesAndTheSaveIsDoneBeforeItsCompletion)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ScriptedChooser chooser (manager);
    // Returning the proposed file acts like a user who accepts the suggestion unchanged.
    chooser.answer = [] (const Request& request) { return request.initialFile; };

    const juce::StringArray expectedNames { "New Preset.rud", "New Preset(2).rud", "New Preset(3).rud" };

    // Each round's save creates the file that the next proposal has to avoid: once "New
    // Preset.rud" exists the name becomes "New Preset(2).rud", then "New Preset(3).rud".
    for (const auto& name : expectedNames)
    {
        SCOPED_TRACE (name);
        const auto expectedFile = presetFolder().getChildFile (name);
        int completions = 0;

        // The empty file argument is what makes the manager ask for a location.
        manager.savePreset (nullptr,
                            {},
                            [&]
                            {
                                ++completions;
                                EXPECT_TRUE (expectedFile.existsAsFile());
                                EXPECT_EQ (fileBytes (expectedFile), stateBytes (processor));
                            });

        // Counted outside the callback, since the expectations inside it would pass unnoticed if
        // it never ran.
        EXPECT_EQ (completions, 1);
        ASSERT_FALSE (chooser.requests.empty());

        const auto& request = chooser.requests.back();
        EXPECT_EQ (request.purpose, Request::Purpose::save);
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.filePatterns, "*.rud");
        EXPECT_EQ (request.initialFile, expectedFile);
        EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), expectedFile.getFileNameWithoutExtension());
    }

    EXPECT_EQ (chooser.requests.size(), 3u);
}

// What the manager asks for, and how the system's own dialog is opened for it.
TEST_F (PresetManager, EachRequestOpensTheNativeDialogWithoutAParentAndOnlyASaveWarnsBeforeOverwriting)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ScriptedChooser chooser (manager);

    // The chooser cancels by default, so this writes nothing and leaves just its request behind.
    // The load after it asks because Gone.rud does not exist.
    manager.savePreset (nullptr, {});
    manager.loadPreset (presetFolder().getChildFile ("Gone.rud"), nullptr);
    ASSERT_EQ (chooser.requests.size(), 2u);

    const struct
    {
        Request::Purpose purpose;
        const char* title;
        juce::File initialFile;
        int flags;
    } expected[] = {
        { Request::Purpose::save, "Choose output file location...", presetFolder().getChildFile ("New Preset.rud"),
          juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting },
        { Request::Purpose::open, "Choose preset...", presetFolder(),
          juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
    };

    // Expected entries and recorded requests are paired by position, so the table must keep the
    // order of the two calls above.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        const auto& request = chooser.requests[i];
        SCOPED_TRACE (e.title);

        EXPECT_EQ (request.purpose, e.purpose);
        EXPECT_EQ (request.title, e.title);
        EXPECT_EQ (request.initialFile, e.initialFile);
        EXPECT_EQ (request.filePatterns, "*.rud");

        // The scripted chooser takes the place of the native dialog, so its settings are queried
        // directly from the purpose of the request.
        const auto settings = ProcessorPresetManager::nativeChooserSettings (request.purpose);
        EXPECT_TRUE (settings.useNativeDialog);
        EXPECT_FALSE (settings.treatFilePackagesAsDirectories);
        EXPECT_EQ (settings.parent, nullptr);
        EXPECT_EQ (settings.flags, e.flags);
    }
}

TEST_F (PresetManager, SavingOverAnExistingPresetLeavesOnlyTheNewBytes)
{
    VirozadedAudioProcessor processor;
    const auto lead = presetFolder().getChildFile ("Lead.rud");

    // Longer than any state, so appended or overwritten-in-place bytes would show.
    juce::MemoryBlock old (64 * 1024);
    old.fillWith (0x5a);
    writeBytes (lead, old);

    processor.getPresetManager().savePresetToFile (lead);

    const auto saved = fileBytes (lead);
    // The state is read after the save, so equality also means that the new name and the cleared
    // flag were already in the bytes written.
    EXPECT_EQ (saved, stateBytes (processor));

    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (tree[currentPresetId].toString(), "Lead");
    EXPECT_FALSE (static_cast<bool> (tree[presetModifiedId]));
}

TEST_F (PresetManager, AFailedSaveLeavesTheFileAndBothPresetPropertiesAsTheyWere)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& state = stateOf (processor);
    const auto lead = presetFolder().getChildFile ("Lead.rud");

    juce::MemoryBlock old (1024);
    old.fillWith (0x5a);

    // A writable Lead.rud in a folder that takes no new entry.
    {
        writeBytes (lead, old);
        // Frozen only after Lead.rud is in place, and thawed at the end of this block so that the
        // second half can change the folder again.
        FrozenFolder frozen (presetFolder());

        if (! frozen.isFrozen())
            GTEST_SKIP() << "no way to freeze a folder here";

        // Set before the recorder is attached so that it is not heard. With the flag at true, a
        // save that wrongly cleared it would show.
        state.setProperty (presetModifiedId, true, nullptr);
        PropertyRecorder recorder;
        state.addListener (&recorder);

        manager.savePresetToFile (lead);

        state.removeListener (&recorder);
        EXPECT_EQ (fileBytes (lead), old);
        // An empty list rules out even a change that was made and then taken back, which the final
        // values alone would not reveal.
        EXPECT_EQ (recorder.heard, Heard {});
        EXPECT_EQ (state[currentPresetId].toString(), "Default");
        EXPECT_TRUE (static_cast<bool> (state[presetModifiedId]));
    }

    // A folder in the preset's place, not empty (an empty one would simply give way):
    // the new bytes are written beside it but cannot replace it.
    ASSERT_TRUE (lead.deleteFile());
    // create() also makes missing parent folders, so Lead.rud becomes a folder with one file in
    // it.
    ASSERT_TRUE (lead.getChildFile ("inside").create());
    // Listed recursively, so a temporary file left behind by the failed replacement would appear
    // as an extra entry.
    const auto entriesBefore = presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*");

    manager.savePresetToFile (lead);

    EXPECT_TRUE (lead.isDirectory());
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"), entriesBefore);
    EXPECT_EQ (state[currentPresetId].toString(), "Default");
    EXPECT_TRUE (static_cast<bool> (state[presetModifiedId]));
}

TEST_F (PresetManager, ASaveRightAfterAParameterMovesHoldsTheNewValue)
{
    VirozadedAudioProcessor processor;
    auto* drive = processor.getValueTreeState().getParameter ("predrive");
    // Goes through the parameter as a host would. The parameter state normally copies such changes
    // into its tree a little later, from a timer, so the save has to bring the pending value in
    // itself.
    drive->setValueNotifyingHost (drive->convertTo0to1 (-12.0f));

    const auto lead = presetFolder().getChildFile ("Lead.rud");
    processor.getPresetManager().savePresetToFile (lead);

    const auto saved = fileBytes (lead);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_DOUBLE_EQ (static_cast<double> (tree.getChildWithProperty ("id", "predrive")["value"]), -12.0);
    EXPECT_FALSE (static_cast<bool> (tree[presetModifiedId]));
}

TEST_F (PresetManager, TheExcludedListenerHearsNeitherPresetPropertyAndOthersHearOnlyChanges)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& state = stateOf (processor);
    // With the flag at true and the name at "Default", the save below has to change both
    // properties.
    state.setProperty (presetModifiedId, true, nullptr);

    PropertyRecorder excluded, other;
    state.addListener (&excluded);
    state.addListener (&other);

    const auto lead = presetFolder().getChildFile ("Lead.rud");
    manager.savePreset (&excluded, lead);

    EXPECT_EQ (excluded.heard, Heard {});
    // The order is part of the expectation: the name changes first, then the flag.
    EXPECT_EQ (other.heard, (Heard { "Current_Selected_Preset", "Preset_Has_Been_Modified" }));

    other.heard.clear();
    // The same save again finds both properties at their final values, so no change is announced.
    manager.savePreset (&excluded, lead);
    EXPECT_EQ (other.heard, Heard {});

    // This call takes no listener to exclude, so both recorders hear it. The flag is already
    // false, which leaves the name as the one change.
    manager.savePresetToFile (presetFolder().getChildFile ("Bass.rud"));
    EXPECT_EQ (excluded.heard, Heard { "Current_Selected_Preset" });
    EXPECT_EQ (other.heard, Heard { "Current_Selected_Preset" });

    state.removeListener (&excluded);
    state.removeListener (&other);
}

TEST_F (PresetManager, AMovedPresetStillLoadsTheNameItWasSavedUnder)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto lead = presetFolder().getChildFile ("Lead.rud");
    const auto bass = presetFolder().getChildFile ("Bass.rud");

    setParameterInTree (processor, "predrive", -12.0);
    manager.savePresetToFile (lead);
    ASSERT_TRUE (lead.moveFileTo (bass));

    // The parameter, the name and the flag are all moved away from what was saved, so each
    // expected value below must come from the load.
    setParameterInTree (processor, "predrive", -3.0);
    stateOf (processor).setProperty (currentPresetId, "Other", nullptr);
    stateOf (processor).setProperty (presetModifiedId, true, nullptr);

    manager.loadPresetFromFile (bass);

    // The name comes from the tree inside the file. Taking it from the file name would give
    // "Bass".
    EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), "Lead");
    EXPECT_FALSE (static_cast<bool> (stateOf (processor)[presetModifiedId]));
    EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -12.0f);
}

namespace
{
    // One kind of thing found at the preset's path and its expected effect. The two flags are
    // separate because a file can be read without yielding a tree: the state then stays, but the
    // bar is still bound again.
    struct LoadCase
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool replacesState;
        bool rebindsBar;
    };

    // A tree whose stream ends after its first property: it decodes as far as that.
    juce::MemoryBlock partialTree()
    {
        juce::MemoryOutputStream stream;
        stream.writeString ("Duzodu");
        // Announces two properties while one follows, so the data ends where the second should
        // begin and the child count is missing too.
        stream.writeCompressedInt (2);
        stream.writeString ("Current_Selected_Preset");
        juce::var ("Partial").writeToStream (stream);
        return stream.getMemoryBlock();
    }
}

TEST_F (PresetManager, LoadingReplacesTheStateOnlyWithWhatDecodesAndRebindsTheBarAfterARead)
{
    // Holds a writer, so neither the pipe's open nor its reading waits for long.
    std::unique_ptr<NamedPipe> pipe;

    // The first two cases are not regular files and change nothing. An empty file and one starting
    // with a zero byte, which reads as an empty type name, are read but give no tree. The zero-led
    // block needs its explicit length of 9 because a C string would end at the first byte.
    const std::vector<LoadCase> cases {
        { "Folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, false, false },
        { "NamedPipe", [&pipe] (const juce::File& f)
          {
              // The pipe offers the same bytes that load successfully as PartialTree, so an
              // unchanged state here is due to the kind of file and not its content.
              pipe = std::make_unique<NamedPipe> (f, partialTree());
              ASSERT_TRUE (pipe->isReady());
          },
          false,
          false },
        { "EmptyFile", [] (const juce::File& f) { ASSERT_TRUE (f.create()); }, false, true },
        { "FirstByteZero", [] (const juce::File& f) { writeBytes (f, juce::MemoryBlock ("\0Duzodu\0\1", 9)); }, false, true },
        { "PartialTree", [] (const juce::File& f) { writeBytes (f, partialTree()); }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture cleans up only between tests, so each case must clear the previous Lead.rud
        // itself.
        makerFolder().deleteRecursively();

        VirozadedAudioProcessor processor;
        auto& manager = processor.getPresetManager();
        ScriptedChooser chooser (manager);
        PresetBox bar (manager);

        // Redirected behind the bar's back (it would re-bind itself if it heard the
        // redirect), so its values still read the first tree until the load binds them.
        auto redirected = stateOf (processor).createCopy();
        redirected.setProperty (currentPresetId, "Redirected", nullptr);
        redirected.getChildWithProperty ("id", "predrive").setProperty ("value", -12.0, nullptr);
        juce::MemoryOutputStream stream;
        redirected.writeToStream (stream);
        stateOf (processor).removeListener (&bar);
        processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
        stateOf (processor).addListener (&bar);
        // Confirms the starting point: the processor is now at "Redirected" while the bar still
        // shows the old tree.
        ASSERT_EQ (bar.getCurrentPresetValue().toString(), "Default");

        const auto file = presetFolder().getChildFile ("Lead.rud");
        c.make (file);
        // Taken after the redirect, so it describes the state the load starts from.
        const auto before = stateBytes (processor);

        manager.loadPreset (file, &bar);

        // Something does exist at the path in each case, so no dialog is opened even when it
        // cannot be loaded.
        EXPECT_TRUE (chooser.requests.empty());
        // Holds for PartialTree too: its tree has no parameter entries, and a parameter without
        // one keeps its live value.
        EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -12.0f);

        if (c.replacesState)
        {
            const auto& state = stateOf (processor);
            EXPECT_EQ (state.getType().toString(), "Duzodu");
            EXPECT_EQ (state[currentPresetId].toString(), "Partial");
            EXPECT_FALSE (state.hasProperty (presetModifiedId));
            // The loaded tree brought no children, so the parameter state has added an entry for
            // each parameter again.
            EXPECT_EQ (state.getNumChildren(), 10);
        }
        else
        {
            EXPECT_EQ (stateBytes (processor), before);
        }

        // For example, PartialTree leaves the bar at "Partial", EmptyFile at "Redirected" because
        // it is bound to the unchanged current state, and Folder at the stale "Default".
        EXPECT_EQ (bar.getCurrentPresetValue().toString(), c.rebindsBar ? stateOf (processor)[currentPresetId].toString() : "Default");
        pipe.reset();
    }
}

TEST_F (PresetManager, LoadingByIndexAndLoadingAMissingFile)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ScriptedChooser chooser (manager);
    auto& state = stateOf (processor);

    const auto lead = presetFolder().getChildFile ("Lead.rud");
    manager.savePresetToFile (lead);
    // Filled by hand so that index 0 is Lead.rud and index 1 is the first one past the end.
    manager.getPresetPaths() = juce::StringArray { lead.getFullPathName() };
    // A name that is in no file, so a load shows up as a change back to "Lead".
    state.setProperty (currentPresetId, "Changed", nullptr);

    // A negative index means no selection: nothing is loaded and no dialog opens.
    manager.loadPresetAtIndex (-1, nullptr);
    EXPECT_TRUE (chooser.requests.empty());
    EXPECT_EQ (state[currentPresetId].toString(), "Changed");

    manager.loadPresetAtIndex (0, nullptr);
    EXPECT_TRUE (chooser.requests.empty());
    EXPECT_EQ (state[currentPresetId].toString(), "Lead");

    // Past the end asks for a file; the cancel loads nothing.
    state.setProperty (currentPresetId, "Changed", nullptr);
    manager.loadPresetAtIndex (1, nullptr);
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_EQ (chooser.requests[0].purpose, Request::Purpose::open);
    EXPECT_EQ (chooser.requests[0].title, "Choose preset...");
    EXPECT_EQ (chooser.requests[0].initialFile, presetFolder());
    EXPECT_EQ (chooser.requests[0].filePatterns, "*.rud");
    EXPECT_EQ (state[currentPresetId].toString(), "Changed");

    // A file gone from disk asks too; the answer is loaded and the bar bound to it.
    PresetBox bar (manager);
    // From here on the chooser picks the existing file in place of cancelling.
    chooser.answer = [lead] (const Request&) { return lead; };
    int completions = 0;

    manager.loadPreset (presetFolder().getChildFile ("Gone.rud"),
                        &bar,
                        [&]
                        {
                            ++completions;
                            EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), "Lead");
                        });

    EXPECT_EQ (completions, 1);
    EXPECT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (bar.getCurrentPresetValue().toString(), "Lead");
    EXPECT_FALSE (static_cast<bool> (bar.getModifiedValue().getValue()));
}

TEST_F (PresetManager, ACancelledSaveChangesNoPropertyAndNoFile)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ScriptedChooser chooser (manager);
    auto& state = stateOf (processor);

    manager.savePresetToFile (presetFolder().getChildFile ("Lead.rud"));
    state.setProperty (presetModifiedId, true, nullptr);

    // Records path, size and modification time for each entry, so a file rewritten with identical
    // bytes would normally still show through its time.
    const auto listing = [] ()
    {
        juce::StringArray entries;

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), true, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " " + juce::String (entry.getModificationTime().toMilliseconds()));

        return entries;
    };

    const auto filesBefore = listing();
    const auto stateBefore = stateBytes (processor);
    PropertyRecorder recorder;
    state.addListener (&recorder);
    int completions = 0;

    manager.savePreset (nullptr, {}, [&] { ++completions; });

    state.removeListener (&recorder);
    EXPECT_EQ (chooser.requests.size(), 1u);
    // The completion runs after a cancel as well, so it marks the end of the request and not a
    // successful save.
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (recorder.heard, Heard {});
    EXPECT_EQ (state[currentPresetId].toString(), "Lead");
    EXPECT_TRUE (static_cast<bool> (state[presetModifiedId]));
    EXPECT_EQ (stateBytes (processor), stateBefore);
    EXPECT_EQ (listing(), filesBefore);
}

TEST_F (PresetManager, AFolderThatCannotBeCreatedIsSurvivedQuietly)
{
    // A plain file sits where a folder of the chain belongs, so the preset folder below it cannot
    // be made.
    const auto blocker = documentsFolder().getChildFile ("Devazivaz/Presets");
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    VirozadedAudioProcessor processor;

    EXPECT_FALSE (presetFolder().exists());
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (stateOf (processor)[currentPresetId].toString(), "Default");
    EXPECT_FALSE (static_cast<bool> (stateOf (processor)[presetModifiedId]));

    // Saving into the missing folder must return normally and must not bring the folder into
    // being.
    processor.getPresetManager().savePresetToFile (presetFolder().getChildFile ("Lead.rud"));
    EXPECT_FALSE (presetFolder().exists());
}

TEST_F (PresetManager, DeleteFileIfExistsDeletesOnlyFiles)
{
    VirozadedAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    const auto file = presetFolder().getChildFile ("Lead.rud");
    const auto folder = presetFolder().getChildFile ("Folder.rud");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_TRUE (manager.deleteFileIfExists (file));
    EXPECT_FALSE (file.exists());
    // The file is already gone, so false here means that nothing was deleted.
    EXPECT_FALSE (manager.deleteFileIfExists (file));
    // The folder is empty, and JUCE's own deleteFile() would remove an empty folder, so the
    // manager has to check for a regular file first.
    EXPECT_FALSE (manager.deleteFileIfExists (folder));
    EXPECT_TRUE (folder.isDirectory());
}
