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

    // Binds the two values to the state tree in use; the manager calls it after
    // every load, because a load replaces that tree.
    void attachToState();

    const juce::Value& getModifiedValue() const noexcept { return modifiedValue; }
    const juce::Value& getCurrentPresetValue() const noexcept { return currentPresetValue; }

private:
    ProcessorPresetManager& manager;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
