#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
    // The temporary folder that stands in for the user's home in this test program.
    juce::File temporaryHome();

    // Points HOME at a fresh temporary folder; call before JUCE reads a special folder.
    void redirectHome();

    // Removes the temporary home and everything in it.
    void removeTemporaryHome();
}
