#include "processor/ProcessorPresetManager.h"

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor&,
                                                juce::AudioProcessorValueTreeState&,
                                                const juce::File&,
                                                const juce::String&)
{
}
