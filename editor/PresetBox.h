#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

// The editor's preset bar: a combo box of the preset files, kept in step with the
// current preset's name and modified flag in the state tree.
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    // Binds the two values to the state tree in use; the manager calls it after
    // every load, because a load replaces that tree.
    void attachToState();

    // Rebuilds the items from the preset folder and shows the current preset.
    void refreshPresetList();

    void savePreset();
    void deletePreset();
    void nextPreset();
    void previousPreset();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    const juce::Value& getModifiedValue() const noexcept { return modifiedValue; }
    const juce::Value& getCurrentPresetValue() const noexcept { return currentPresetValue; }

private:
    void scanPresetDirectory (juce::PopupMenu& menu, const juce::File& folder);
    void loadSelectedPreset();
    void showCurrentPreset();
    void markModifiedInLabel();

    ProcessorPresetManager& manager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    // Real paths of the folders being scanned, outermost first, so a link back
    // into one of them is not followed round and round.
    juce::StringArray foldersBeingScanned;

    // A host saves and restores its project on a thread of its own, and the state
    // tree changes there; the label follows on the message thread.
    struct LabelUpdater final : public juce::AsyncUpdater
    {
        explicit LabelUpdater (PresetBox& owner) : bar (owner) {}
        void handleAsyncUpdate() override { bar.showCurrentPreset(); }
        PresetBox& bar;
    };

    LabelUpdater labelUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
