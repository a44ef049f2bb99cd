#pragma once

#include <juce_core/juce_core.h>

namespace vx
{
    // True for a regular file, links followed. A named pipe or a device counts as a
    // file for juce::File but is never a preset: opening one can wait forever.
    bool isRegularFile (const juce::File& file);
} // namespace vx
