#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Keeps the presets as files of the processor's state bytes.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetDirectory,
                            const juce::String& presetExtension);

private:
    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
