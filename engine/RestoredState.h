#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vx
{
    // Readies a tree that is about to become a parameter state's tree, so that the
    // state's re-binding keeps what it should. A parameter without an entry keeps its
    // value: an entry with that value is appended, the missing ones in ascending
    // code-point order of their IDs, the order in which the state would append them.
    // An entry's value that no float holds as a finite number is replaced by the
    // parameter's default, which a missing value would give it too. Everything else
    // in the tree stays as it is.
    void prepareRestoredState (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& state);
} // namespace vx
