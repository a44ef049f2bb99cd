#include "editor/PresetBox.h"

#include "processor/ProcessorPresetManager.h"

PresetBox::PresetBox (ProcessorPresetManager& presetManager)
    : manager (presetManager)
{
    attachToState();
}

void PresetBox::attachToState()
{
    auto& state = manager.getValueTreeState().state;

    // Synchronous, so a write reaches the tree at once.
    currentPresetValue.referTo (state.getPropertyAsValue (manager.getCurrentPresetId(), nullptr, true));
    modifiedValue.referTo (state.getPropertyAsValue (manager.getPresetModifiedId(), nullptr, true));
}
