#include "processor/VirozadedAudioProcessor.h"

// The wrappers call this for every instance and for every description query.
// The processor is over-aligned, so this new and the wrapper's delete use the
// 64-byte aligned allocation functions.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VirozadedAudioProcessor();
}
