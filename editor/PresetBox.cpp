#include "editor/PresetBox.h"

#include "processor/ProcessorPresetManager.h"

#include <filesystem>
#include <system_error>

namespace
{
    // Link cycles are caught by real path. This only bounds the recursion, about
    // half a kilobyte of stack a level, for a tree that is deep without a link
    // cycle (a folder mounted inside itself); it is far deeper than anyone files presets.
    constexpr int maxScanDepth = 128;

    // The path with every link resolved, or the path itself when that fails.
    juce::String realPath (const juce::String& path)
    {
        std::error_code error;
        const auto resolved = std::filesystem::canonical (std::filesystem::u8path (path.toStdString()), error);

        if (error)
            return path;

        return juce::String (juce::CharPointer_UTF8 (resolved.u8string().c_str()));
    }
}

PresetBox::PresetBox (ProcessorPresetManager& presetManager)
    : manager (presetManager)
    , presetDirectory (presetManager.getPresetDirectory())
    , presetExtension (presetManager.getPresetExtension())
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this] { loadSelectedPreset(); };

    attachToState();
    manager.getValueTreeState().state.addListener (this);

    // A fresh box has an empty label, so this clears without notifying and loads nothing.
    refreshPresetList();
}

PresetBox::~PresetBox()
{
    manager.getValueTreeState().state.removeListener (this);
}

void PresetBox::attachToState()
{
    auto& state = manager.getValueTreeState().state;

    // Synchronous, so a write reaches the tree at once.
    currentPresetValue.referTo (state.getPropertyAsValue (manager.getCurrentPresetId(), nullptr, true));
    modifiedValue.referTo (state.getPropertyAsValue (manager.getPresetModifiedId(), nullptr, true));
}

void PresetBox::refreshPresetList()
{
    manager.getPresetPaths().clear();

    // Notifies when the label showed anything, so once the message loop runs the
    // preset that ends up selected is loaded again.
    clear (juce::sendNotificationAsync);

    scanPresetDirectory (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    showCurrentPreset();
}

void PresetBox::scanPresetDirectory (juce::PopupMenu& menu, const juce::File& folder)
{
    // Below the top, the caller has already put the folder's real path on the list.
    const auto isTopFolder = foldersBeingScanned.isEmpty();

    if (isTopFolder)
        foldersBeingScanned.add (realPath (folder.getFullPathName()));

    juce::Array<juce::File> presetFiles;
    juce::DefaultElementComparator<juce::File> fileOrder;

    for (const auto& entry : juce::RangedDirectoryIterator (folder,
                                                            false,
                                                            "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();

        // The extension is tested first, so a folder named like a preset is listed as one.
        if (file.hasFileExtension (presetExtension))
        {
            presetFiles.addSorted (fileOrder, file);
        }
        else if (file.isDirectory() && foldersBeingScanned.size() < maxScanDepth)
        {
            // Resolved from this folder's real path, which holds no links, so the
            // lookup never runs through the links that led down here.
            const auto subFolder = realPath (foldersBeingScanned.strings.getLast()
                                             + juce::File::getSeparatorString() + file.getFileName());

            // A folder already open above this one is a link cycle.
            if (foldersBeingScanned.contains (subFolder))
                continue;

            foldersBeingScanned.add (subFolder);
            juce::PopupMenu subMenu;
            scanPresetDirectory (subMenu, file);
            foldersBeingScanned.strings.removeLast();

            // Disabled by the menu itself when the folder gave no entries.
            menu.addSubMenu (file.getFileNameWithoutExtension(), std::move (subMenu));
        }
    }

    if (isTopFolder)
        foldersBeingScanned.clear();

    for (const auto& file : presetFiles)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        manager.getPresetPaths().add (file.getFullPathName());
    }
}

void PresetBox::loadSelectedPreset()
{
    const auto wasLoading = isLoadingPreset;
    isLoadingPreset = true;

    const auto index = getSelectedItemIndex();

    if (index != -1)
    {
        const auto& paths = manager.getPresetPaths();
        manager.loadPreset (juce::isPositiveAndBelow (index, paths.size()) ? juce::File (paths[index]) : juce::File(),
                            this);
    }

    isLoadingPreset = wasLoading;
}

void PresetBox::savePreset()
{
    // The dialog may answer after the editor has closed.
    juce::Component::SafePointer<PresetBox> bar (this);

    manager.savePreset (this,
                        {},
                        [bar]
                        {
                            if (bar != nullptr)
                                bar->refreshPresetList();
                        });
}

void PresetBox::deletePreset()
{
    const auto index = getSelectedItemIndex();
    const auto& paths = manager.getPresetPaths();
    const auto file = juce::isPositiveAndBelow (index, paths.size()) ? juce::File (paths[index]) : juce::File();

    if (! file.existsAsFile())
        return;

    file.deleteFile();

    modifiedValue = false;
    currentPresetValue = juce::String();

    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::nextPreset()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    // With nothing selected the index is -1, so this starts at the first item.
    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::previousPreset()
{
    auto index = getSelectedItemIndex();

    if (index <= 0)
        index = getNumItems();

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The load replaces the tree and the manager binds the bar again afterwards.
    if (isLoadingPreset)
        return;

    // Read anew each time: the bound values may still point at a replaced tree.
    auto& state = manager.getValueTreeState().state;
    const auto& modifiedId = manager.getPresetModifiedId();
    const auto& presetNameId = manager.getCurrentPresetId();

    // Off the message thread (a host saving its project writes pending values into
    // the tree): the flag follows in the tree at once, the label a moment later.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (property == presetNameId)
            state.setProperty (modifiedId, false, nullptr);
        else if (property != modifiedId && ! static_cast<bool> (state[modifiedId]))
            state.setProperty (modifiedId, true, nullptr);

        labelUpdater.triggerAsyncUpdate();
        return;
    }

    if (property == modifiedId)
    {
        if (static_cast<bool> (state[modifiedId]))
            markModifiedInLabel();
        else
            setText (state[presetNameId].toString(), juce::sendNotificationAsync);
    }
    else if (property == presetNameId)
    {
        state.setProperty (modifiedId, false, nullptr);
        refreshPresetList();
    }
    else if (! static_cast<bool> (state[modifiedId]))
    {
        // Heard again at once, as a change of the modified flag.
        state.setProperty (modifiedId, true, nullptr);
    }
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // A state restored by the host replaces the tree without the bar: follow it,
    // so the label and a later delete act on the state in use. A load made by the
    // bar leaves the label to the pick.
    attachToState();

    if (isLoadingPreset)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        showCurrentPreset();
    else
        labelUpdater.triggerAsyncUpdate();
}

void PresetBox::showCurrentPreset()
{
    // Silent: showing the current preset must not load it.
    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if (static_cast<bool> (modifiedValue.getValue()))
        markModifiedInLabel();
}

void PresetBox::markModifiedInLabel()
{
    const auto markedName = getItemText (getSelectedItemIndex()) + "*";
    setText (markedName, juce::dontSendNotification);

    // A file name may hold "*" too (Lead*.rud beside Lead.rud), and setText has then
    // selected that file's item. The mark only shows in the label: nothing is selected.
    if (getSelectedId() != 0)
    {
        setSelectedId (0, juce::dontSendNotification);

        for (auto* child : getChildren())
            if (auto* shown = dynamic_cast<juce::Label*> (child))
                shown->setText (markedName, juce::dontSendNotification);
    }
}
