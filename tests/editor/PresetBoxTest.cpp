/*
 * Runs the preset box against a real processor and real files in a temporary home folder, with the
 * file dialogs replaced by a queue that the tests answer themselves. A test writes preset files,
 * sets the name and modified flag in the state, opens the box and acts on it. Asynchronous
 * selections take effect when the message loop runs, so the usual order is act, run the loop, then
 * compare. The checks look at the box's text and index, the state tree and one parameter, whose
 * value differs between files and so reveals which one was loaded.
 */
#include "MessageLoop.h"
#include "PresetTestSupport.h"
#include "TestEnvironment.h"
#include "editor/PresetBox.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Request = ProcessorPresetManager::FileRequest;

    using namespace testing_support;

    // Holds every dialog open until the test answers it.
    struct HeldChooser
    {
        // The handler stored in the manager captures this, so no dialog may be requested once the
        // chooser has been destroyed.
        explicit HeldChooser (ProcessorPresetManager& manager)
        {
            manager.setFileChooser ([this] (const Request& request, ProcessorPresetManager::FileAnswer answer)
                                    {
                                        requests.push_back (request);
                                        answers.push_back (std::move (answer));
                                    });
        }

        // Answers the oldest open dialog. The callback is moved out and removed from the queue
        // before it runs, so a dialog it opens in turn is queued cleanly behind the others.
        void answer (const juce::File& file)
        {
            ASSERT_FALSE (answers.empty());
            auto next = std::move (answers.front());
            answers.pop_front();
            next (file);
        }

        std::vector<Request> requests;
        std::deque<ProcessorPresetManager::FileAnswer> answers;
    };

    // Item indices run through the sub-menus as well, so this gives the flat order that the box
    // navigates in.
    juce::StringArray itemTexts (const PresetBox& bar)
    {
        juce::StringArray texts;

        for (int i = 0; i < bar.getNumItems(); ++i)
            texts.add (bar.getItemText (i));

        return texts;
    }
}

class PresetBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (documentsFolder().isAChildOf (testing_support::temporaryHome()));
        // Must come before the processor is created, because its constructor writes a file into
        // this folder. It also removes whatever an earlier test left, so item lists start from a
        // known content.
        makerFolder().deleteRecursively();

        // Writes Default.rud; tests that want another folder remove it.
        processor = std::make_unique<VirozadedAudioProcessor>();
        chooser = std::make_unique<HeldChooser> (manager());
    }

    void TearDown() override
    {
        // The order matters. The bar goes first because it uses the manager inside the processor.
        // The loop then delivers messages still waiting while the processor exists, and after that
        // the chooser and the processor can go.
        bar.reset();
        runMessageLoop();
        chooser.reset();
        processor.reset();
        makerFolder().deleteRecursively();
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    // A reference to the parameter state's own member, so it keeps naming the current tree after a
    // load or a restore. Copying it into a variable copies a handle to the same data, not the
    // data.
    juce::ValueTree& state() { return processor->getValueTreeState().state; }

    float predrive() { return processor->getValueTreeState().getRawParameterValue ("predrive")->load(); }

    // Opens a bar on the current state and replaces any earlier one. The new bar is built before
    // the old one is destroyed, so tests that must not have two at once reset it first. The
    // returned reference ends with the bar.
    PresetBox& openBar()
    {
        bar = std::make_unique<PresetBox> (manager());
        return *bar;
    }

    // A preset as the plug-in writes it: the current state under the file's own
    // name, not modified, with its own drive so a load shows which file it was.
    juce::File writePreset (const juce::String& relativePath, double drive)
    {
        // The path may contain sub-folders, and "../" leads out of the preset folder.
        const auto file = presetFolder().getChildFile (relativePath);
        // A deep copy, so the properties set below do not touch the live state or its listeners.
        auto tree = state().createCopy();
        tree.setProperty (currentPresetId, file.getFileNameWithoutExtension(), nullptr);
        tree.setProperty (presetModifiedId, false, nullptr);
        tree.getChildWithProperty ("id", "predrive").setProperty ("value", drive, nullptr);

        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        // Expectations are used instead of assertions because a fatal assertion can only stand in
        // a function that returns void.
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithData (stream.getData(), stream.getDataSize()));
        return file;
    }

    void setCurrentPreset (const juce::String& name, bool modified)
    {
        state().setProperty (currentPresetId, name, nullptr);
        state().setProperty (presetModifiedId, modified, nullptr);
    }

    // Through the tree, which the bar hears at once.
    void changeDriveInTree (double drive)
    {
        state().getChildWithProperty ("id", "predrive").setProperty ("value", drive, nullptr);
    }

    // A property that is absent reads as an empty string here and as false in isModified.
    juce::String currentName() { return state()[currentPresetId].toString(); }
    bool isModified() { return static_cast<bool> (state()[presetModifiedId]); }

    // Members are destroyed in reverse order, so the bar and the chooser would go before the
    // processor even without the resets in TearDown.
    std::unique_ptr<VirozadedAudioProcessor> processor;
    std::unique_ptr<HeldChooser> chooser;
    std::unique_ptr<PresetBox> bar;
};

TEST_F (PresetBoxTest, OpeningShowsTheStateAndLoadsNothing)
{
    // An index of -1 means that nothing is selected. A name without a file is still shown while
    // unmodified, but with the flag set just the mark remains: "Gone" becomes "*".
    struct Case
    {
        const char* name;
        bool modified;
        const char* text;
        int index;
    };

    // Items: Bass, Default, Lead.
    const std::vector<Case> cases {
        { "Lead", false, "Lead", 2 },
        { "Lead", true, "Lead*", -1 },
        { "Gone", false, "Gone", -1 },
        { "Gone", true, "*", -1 },
        { "", false, "", -1 },
    };

    writePreset ("Bass.rud", -10.0);
    writePreset ("Lead.rud", -20.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.modified ? " modified" : ""));
        setCurrentPreset (c.name, c.modified);
        // Keeps a handle to the same tree. Comparing two value trees with == asks whether they are
        // the same object, not whether their contents match, so equality later means that no load
        // has replaced the tree.
        const auto treeBefore = state();

        auto& box = openBar();
        // Gives a pending notification the chance to load a file, so the checks below do not pass
        // merely because it was still waiting.
        runMessageLoop();

        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (box.getSelectedItemIndex(), c.index);
        EXPECT_TRUE (state() == treeBefore);
        EXPECT_EQ (currentName(), c.name);
        EXPECT_EQ (isModified(), c.modified);
        EXPECT_TRUE (chooser->requests.empty());
        // Closed before the next case changes the name, or this bar would react to that change.
        bar.reset();
    }
}

TEST_F (PresetBoxTest, ItemsRunDepthFirstWithSubFoldersBeforeEachFoldersSortedFiles)
{
    writePreset ("Lead.rud", -1.0);
    writePreset ("Lead 2.rud", -2.0);
    writePreset ("Bass.RUD", -3.0);
    // A folder whose name ends in .rud is listed as if it were a preset file, not as a sub-menu.
    ASSERT_TRUE (presetFolder().getChildFile ("Folder.rud").createDirectory());
    ASSERT_TRUE (presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    writePreset ("Amps/LEAD.RUD", -4.0);
    writePreset ("Amps/Clean.rud", -5.0);
    writePreset ("Amps/Deep/Low.rud", -6.0);
    // A folder without presets, whether empty or holding other files, still gets a menu entry, but
    // a disabled one.
    ASSERT_TRUE (presetFolder().getChildFile ("Empty").createDirectory());
    ASSERT_TRUE (presetFolder().getChildFile ("Texts/readme.txt").create());

    struct SubFolder
    {
        juce::String name;
        juce::StringArray items; // relative paths, in item order
    };

    // Sub-folders come in the order the file system lists them.
    std::vector<SubFolder> expectedFolders;

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (name == "Amps")
            expectedFolders.push_back ({ name, { "Amps/Deep/Low.rud", "Amps/Clean.rud", "Amps/LEAD.RUD" } });
        else if (name == "Empty" || name == "Texts")
            expectedFolders.push_back ({ name, {} });
    }

    ASSERT_EQ (expectedFolders.size(), 3u);

    juce::StringArray expectedPresets;

    for (const auto& folder : expectedFolders)
        expectedPresets.addArray (folder.items);

    // The sort works on file names with their extension: the space in "Lead 2.rud" comes before
    // the dot in "Lead.rud".
    expectedPresets.addArray ({ "Bass.RUD", "Default.rud", "Folder.rud", "Lead 2.rud", "Lead.rud" });

    juce::StringArray expectedItems, expectedPaths;

    for (const auto& relative : expectedPresets)
    {
        const auto file = presetFolder().getChildFile (relative);
        expectedItems.add (file.getFileNameWithoutExtension());
        expectedPaths.add (file.getFullPathName());
    }

    auto& box = openBar();

    EXPECT_EQ (itemTexts (box), expectedItems);
    // The manager's paths run parallel to the box's items, so an item's index also finds its file.
    EXPECT_EQ (manager().getPresetPaths(), expectedPaths);

    // Ids start at 1 because a combo box uses 0 for no selection.
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);

    // The root menu: one entry per sub-folder, then the folder's own presets.
    juce::PopupMenu::MenuItemIterator entries (*box.getRootMenu());

    for (const auto& folder : expectedFolders)
    {
        SCOPED_TRACE (folder.name);
        ASSERT_TRUE (entries.next());
        const auto& entry = entries.getItem();
        EXPECT_EQ (entry.text, folder.name);
        // An id of 0 means the entry opens its sub-menu and cannot be selected itself.
        EXPECT_EQ (entry.itemID, 0);
        ASSERT_NE (entry.subMenu, nullptr);
        EXPECT_EQ (entry.isEnabled, ! folder.items.isEmpty());
    }

    ASSERT_TRUE (entries.next());
    EXPECT_EQ (entries.getItem().text, "Bass");
    EXPECT_EQ (entries.getItem().subMenu, nullptr);

    // Picking the folder named like a preset loads nothing.
    const auto treeBefore = state();
    box.setSelectedItemIndex (expectedItems.indexOf ("Folder"), juce::sendNotificationAsync);
    runMessageLoop();
    EXPECT_TRUE (state() == treeBefore);
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (PresetBoxTest, ALinkBackIntoTheScannedFoldersIsNotFollowed)
{
    writePreset ("Lead.rud", -1.0);
    writePreset ("Amps/Clean.rud", -2.0);

    // One link back to the root from inside, one sideways to a folder that is not an ancestor.
    ASSERT_TRUE (presetFolder().createSymbolicLink (presetFolder().getChildFile ("Amps/Loop"), true));
    // The file the call is made on is the target and the argument is the link to create, so Alias
    // points to Amps.
    ASSERT_TRUE (presetFolder().getChildFile ("Amps").createSymbolicLink (presetFolder().getChildFile ("Alias"), true));

    // Loop is met twice, in Amps and again through Alias. Both times it leads to the root, which
    // is already being scanned, so each visit adds Clean and nothing more.
    auto& box = openBar();

    // Amps is listed twice, once through the sideways link; the loop is skipped.
    EXPECT_EQ (itemTexts (box), (juce::StringArray { "Clean", "Clean", "Default", "Lead" }));
}

TEST_F (PresetBoxTest, ALinkBackToAFolderReachedThroughAnotherLinkIsNotFollowed)
{
    writePreset ("Lead.rud", -1.0);
    // Shelf lies beside the preset folder, not in it, so its files can be reached through a link
    // alone.
    writePreset ("../Shelf/Shelved.rud", -2.0);
    writePreset ("../Shelf/Shared/Shared.rud", -3.0);
    const auto shelf = presetFolder().getSiblingFile ("Shelf");

    // In through Via, up to the shelf from there, and back to Via's folder and to the top.
    ASSERT_TRUE (shelf.getChildFile ("Shared").createSymbolicLink (presetFolder().getChildFile ("Via"), true));
    ASSERT_TRUE (shelf.createSymbolicLink (shelf.getChildFile ("Shared/Up"), true));
    ASSERT_TRUE (presetFolder().createSymbolicLink (shelf.getChildFile ("Home"), true));

    // Via leads into Shared, and Up leads from there to Shelf. Inside Shelf, its Shared folder is
    // the one entered through Via and Home is the root, so both are skipped. Sub-folders come
    // first, which puts Shelved before Shared and the root's own files last.
    auto& box = openBar();

    EXPECT_EQ (itemTexts (box), (juce::StringArray { "Shelved", "Shared", "Default", "Lead" }));
}

TEST_F (PresetBoxTest, ADeepTreeIsListedToItsBottom)
{
    juce::String folder;
    juce::StringArray expected { "Default" };

    for (int level = 1; level <= 40; ++level)
    {
        // The path grows with each pass, so a level's folder lies inside the one before it.
        folder += "Level " + juce::String (level) + "/";
        writePreset (folder + "Preset " + juce::String (level) + ".rud", -1.0);
        // Inserted at the front because deeper folders are listed first: the list runs from Preset
        // 40 down to Preset 1, then Default.
        expected.insert (0, "Preset " + juce::String (level));
    }

    auto& box = openBar();

    EXPECT_EQ (itemTexts (box), expected);
    EXPECT_EQ (manager().getPresetPaths()[0], presetFolder().getChildFile (folder + "Preset 40.rud").getFullPathName());
}

TEST_F (PresetBoxTest, NextAndPreviousWrapAndLoadWhatTheySelect)
{
    // Items: Bass, Default, Lead.
    writePreset ("Bass.rud", -10.0);
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();
    ASSERT_EQ (box.getText(), "Lead");

    // Lead is the last of three items, so next wraps from index 2 to 0.
    box.nextPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Bass");
    EXPECT_EQ (currentName(), "Bass");
    EXPECT_NEAR (predrive(), -10.0f, 1.0e-3f);

    box.previousPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_NEAR (predrive(), -20.0f, 1.0e-3f);
    EXPECT_FALSE (isModified());

    // While the name is marked nothing is selected: next goes to the first, previous to the last.
    box.setSelectedItemIndex (1, juce::sendNotificationAsync);
    runMessageLoop();
    ASSERT_EQ (currentName(), "Default");

    // A changed parameter sets the mark and clears the selection. From index -1, next is expected
    // to give 0, Bass, and previous 2, Lead, although Default was shown.
    changeDriveInTree (-3.0);
    EXPECT_EQ (box.getText(), "Default*");
    box.nextPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Bass");
    EXPECT_NEAR (predrive(), -10.0f, 1.0e-3f);

    changeDriveInTree (-3.0);
    EXPECT_EQ (box.getText(), "Bass*");
    box.previousPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_NEAR (predrive(), -20.0f, 1.0e-3f);
    EXPECT_FALSE (isModified());
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (PresetBoxTest, NavigationWithOneItemOrNoneLoadsNothing)
{
    // The processor's constructor wrote this file, so it has to go for the list to hold a single
    // item.
    ASSERT_TRUE (presetFolder().getChildFile ("Default.rud").deleteFile());
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);

    {
        auto& box = openBar();
        const auto treeBefore = state();

        // With one item both directions end at the index already selected. A combo box notifies on
        // a change of selection, so nothing is loaded.
        box.nextPreset();
        box.previousPreset();
        runMessageLoop();

        EXPECT_EQ (box.getText(), "Lead");
        EXPECT_EQ (box.getSelectedItemIndex(), 0);
        EXPECT_TRUE (state() == treeBefore);
        bar.reset();
    }

    ASSERT_TRUE (presetFolder().getChildFile ("Lead.rud").deleteFile());
    auto& box = openBar();
    const auto treeBefore = state();
    ASSERT_EQ (box.getNumItems(), 0);
    // The name comes from the state, so it shows even though the list is empty.
    ASSERT_EQ (box.getText(), "Lead");

    box.nextPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Lead");

    // In an empty list the two directions differ: next leaves the text alone, while previous
    // clears it. The name in the state stays as it was either way.
    box.previousPreset();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "");
    EXPECT_TRUE (state() == treeBefore);
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (PresetBoxTest, SavingRefreshesOnceTheDialogHasAnsweredAndReloadsTheNewFile)
{
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();
    ASSERT_EQ (box.getText(), "Lead");

    // Returns while the dialog is still open; saving and refreshing wait for the answer.
    box.savePreset();

    ASSERT_EQ (chooser->requests.size(), 1u);
    EXPECT_EQ (chooser->requests[0].purpose, Request::Purpose::save);
    const auto newFile = chooser->requests[0].initialFile;
    EXPECT_EQ (newFile, presetFolder().getChildFile ("New Preset.rud"));

    // Nothing has happened while the dialog is open.
    runMessageLoop();
    EXPECT_EQ (itemTexts (box), (juce::StringArray { "Default", "Lead" }));
    EXPECT_EQ (box.getText(), "Lead");

    // The file, the list and the selection are up to date as soon as the answer returns. Loading
    // waits for the message loop.
    chooser->answer (newFile);
    const auto savedTree = state();

    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_EQ (itemTexts (box), (juce::StringArray { "Default", "Lead", "New Preset" }));
    EXPECT_EQ (box.getText(), "New Preset");
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    // The refresh's notification then loads the file just written.
    runMessageLoop();
    // A different tree object shows that the file was really loaded again, which equal parameter
    // values would not.
    EXPECT_FALSE (state() == savedTree);
    EXPECT_EQ (currentName(), "New Preset");
    EXPECT_FALSE (isModified());
    EXPECT_EQ (box.getCurrentPresetValue().toString(), "New Preset");

    // A bar that closes while the dialog is open is left alone by the answer.
    box.savePreset();
    bar.reset();
    // The manager handles the answer on its own: the file is written and becomes the current
    // preset without a bar to refresh.
    chooser->answer (presetFolder().getChildFile ("Late.rud"));
    runMessageLoop();
    EXPECT_TRUE (presetFolder().getChildFile ("Late.rud").existsAsFile());
    EXPECT_EQ (currentName(), "Late");
}

TEST_F (PresetBoxTest, SavingANameThatASubFolderAlsoHoldsReloadsTheSubFoldersPreset)
{
    writePreset ("Lead.rud", -20.0);
    writePreset ("Amps/Lead.rud", -5.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();
    // The items are Amps/Lead, Default and Lead. The state stores a bare name and the first match
    // wins, so the preset in the sub-folder is the one selected.
    ASSERT_EQ (box.getSelectedItemIndex(), 0);

    // Picks the preset in the root by its index, which loads its own drive of -20.
    box.setSelectedItemIndex (2, juce::sendNotificationAsync);
    runMessageLoop();
    ASSERT_NEAR (predrive(), -20.0f, 1.0e-3f);

    box.savePreset();
    chooser->answer (presetFolder().getChildFile ("Lead.rud"));
    runMessageLoop();

    // The file in the root was written, but the refresh looks the name up again and finds the
    // sub-folder's preset first. That is why the drive ends at -5 and not at the -20 just saved.
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_NEAR (predrive(), -5.0f, 1.0e-3f);
}

TEST_F (PresetBoxTest, DeletingTheShownPresetRemovesItAndLoadsNothing)
{
    writePreset ("Bass.rud", -10.0);
    const auto lead = writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();

    // Nothing selected while the name is marked: nothing to delete.
    changeDriveInTree (-3.0);
    ASSERT_EQ (box.getText(), "Lead*");
    box.deletePreset();
    EXPECT_TRUE (lead.existsAsFile());

    // Picking the item again reloads the file, which removes the mark and gives the delete
    // something selected to work on.
    box.setSelectedItemIndex (2, juce::sendNotificationAsync);
    runMessageLoop();
    ASSERT_EQ (box.getText(), "Lead");
    const auto treeBefore = state();
    const auto driveBefore = predrive();

    box.deletePreset();
    runMessageLoop();

    EXPECT_FALSE (lead.exists());
    EXPECT_EQ (itemTexts (box), (juce::StringArray { "Bass", "Default" }));
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (currentName(), "");
    EXPECT_FALSE (isModified());
    // Clearing the name changes a property inside the same tree object. Identity is compared here,
    // so the result stays true unless a preset was loaded.
    EXPECT_TRUE (state() == treeBefore);
    EXPECT_EQ (predrive(), driveBefore);
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (PresetBoxTest, TheModifiedMarkNeverSelectsAPresetNamedLikeIt)
{
    // Items: Default, Lead*, Lead ("*" sorts before ".").
    const auto marked = writePreset ("Lead*.rud", -10.0);
    const auto lead = writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();
    ASSERT_EQ (itemTexts (box), (juce::StringArray { "Default", "Lead*", "Lead" }));
    ASSERT_EQ (box.getSelectedItemIndex(), 2);

    // The marked name equals the text of another item. A combo box selects an item whose text
    // matches what it is set to, so without special care the mark would pick the preset "Lead*".
    const auto modifyLead = [&]
    {
        changeDriveInTree (-3.0);
        ASSERT_EQ (box.getText(), "Lead*");
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getSelectedItemIndex(), -1);
    };

    modifyLead();
    // With nothing selected there is nothing to delete. Had the mark picked an item, "Lead*.rud"
    // would be gone.
    box.deletePreset();
    runMessageLoop();
    EXPECT_TRUE (marked.existsAsFile());
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_EQ (box.getText(), "Lead*");

    // A refresh while marked keeps the mark and selects nothing either.
    box.refreshPresetList();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Lead*");
    EXPECT_EQ (box.getSelectedId(), 0);
    // The drive still has its edited value, so the refresh loaded no file over it.
    EXPECT_NEAR (predrive(), -3.0f, 1.0e-3f);

    // Nothing is selected while marked: next goes to the first item, previous to the last.
    box.nextPreset();
    runMessageLoop();
    // This tells the two cases apart: had "Lead*" at index 1 been selected, next would have gone
    // to Lead at index 2.
    EXPECT_EQ (currentName(), "Default");

    box.setSelectedItemIndex (2, juce::sendNotificationAsync);
    runMessageLoop();
    modifyLead();
    box.previousPreset();
    runMessageLoop();
    // Here too, a selected "Lead*" would have sent previous to Default at index 0.
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_NEAR (predrive(), -20.0f, 1.0e-3f);
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (PresetBoxTest, SavingRightAfterAParameterMovesKeepsTheMove)
{
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();

    // Before the parameter state's timer has copied the value into its tree.
    auto* drive = processor->getValueTreeState().getParameter ("predrive");
    // The call takes a value between 0 and 1, so -7 is converted first. It changes the parameter
    // at once, while the tree follows later.
    drive->setValueNotifyingHost (drive->convertTo0to1 (-7.0f));
    box.savePreset();
    chooser->answer (presetFolder().getChildFile ("Moved.rud"));

    // The refresh's notification loads the file just written.
    runMessageLoop();
    // The load takes its values from the file. Had the save written the tree without the pending
    // value, the drive would now jump back.
    EXPECT_NEAR (predrive(), -7.0f, 1.0e-3f);
    EXPECT_EQ (box.getText(), "Moved");
    EXPECT_EQ (currentName(), "Moved");
    EXPECT_FALSE (isModified());
}

TEST_F (PresetBoxTest, AParameterChangeMarksTheNameAtTheParameterStatesNextTick)
{
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();

    processor->getValueTreeState().getParameter ("postgain")->setValueNotifyingHost (0.25f);
    // The parameter has moved but its tree has not been updated yet, so the label is still
    // unmarked.
    EXPECT_EQ (box.getText(), "Lead");

    // Runs the loop until the condition holds, since the moment of the timer's tick is not known
    // in advance.
    EXPECT_TRUE (runMessageLoop ([&] { return box.getText() == "Lead*"; }));
    EXPECT_TRUE (isModified());
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
}

TEST_F (PresetBoxTest, AStateRestoredByTheHostRebindsTheBar)
{
    const auto bass = writePreset ("Bass.rud", -10.0);
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();

    // Imitates a host that reopens a project: a copy of the state gets another name and flag, is
    // written to bytes and handed to the processor, which puts a new tree in place of the current
    // one.
    const auto restore = [this] (const juce::String& name, bool modified)
    {
        auto tree = state().createCopy();
        tree.setProperty (currentPresetId, name, nullptr);
        tree.setProperty (presetModifiedId, modified, nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        processor->setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    };

    restore ("Bass", true);
    // Read without running the loop: on the message thread the bar follows a restore at once, and
    // its values already refer to the new tree.
    EXPECT_EQ (box.getCurrentPresetValue().toString(), "Bass");
    EXPECT_TRUE (static_cast<bool> (box.getModifiedValue().getValue()));
    EXPECT_EQ (box.getText(), "Bass*");

    restore ("Bass", false);
    const auto restoredTree = state();
    runMessageLoop();
    EXPECT_EQ (box.getText(), "Bass");
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    // The project's own parameter values may differ from those in the preset file, and a load
    // would overwrite them.
    EXPECT_TRUE (state() == restoredTree) << "showing the restored preset must not load it";

    // The delete writes the state in use, not the tree the bar was opened on.
    box.deletePreset();
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (currentName(), "");
    EXPECT_EQ (box.getText(), "");
}

// Hosts save and restore their projects on a thread of their own. The state follows
// there; the bar, a component, follows only on the message thread.
TEST_F (PresetBoxTest, AHostThreadChangesTheStateAndTheLabelFollowsOnTheMessageThread)
{
    writePreset ("Bass.rud", -10.0);
    writePreset ("Lead.rud", -20.0);
    setCurrentPreset ("Lead", false);
    auto& box = openBar();

    // Not yet in the tree: the host's save writes it there, on the host's thread.
    processor->getValueTreeState().getParameter ("postgain")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock saved;
    // Joined at once, so the thread has finished before its result is read, and the message loop
    // has had no chance to run in between.
    std::thread ([&] { processor->getStateInformation (saved); }).join();

    EXPECT_TRUE (static_cast<bool> (juce::ValueTree::readFromData (saved.getData(), saved.getSize())[presetModifiedId]));
    EXPECT_TRUE (isModified());
    // The tree is already marked, but the box may not be touched from the host's thread, so its
    // text waits for the loop.
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_TRUE (runMessageLoop ([&] { return box.getText() == "Lead*"; }));

    auto tree = state().createCopy();
    tree.setProperty (currentPresetId, "Bass", nullptr);
    tree.setProperty (presetModifiedId, false, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    std::thread ([&] { processor->setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize())); }).join();

    EXPECT_EQ (currentName(), "Bass");
    // The state already names Bass while the label still shows the old name with its mark, because
    // no message has been handled since the restore.
    EXPECT_EQ (box.getText(), "Lead*");
    EXPECT_TRUE (runMessageLoop ([&] { return box.getText() == "Bass"; }));
    // The late update selects the matching item as well as changing the text.
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
}
