/*
 * Names the preset properties and builds the preset paths under the user's documents folder. Each
 * call asks JUCE again, so the paths follow a redirected home, and no folder is created here.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace testing_support
{
    inline const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    inline const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };

    inline juce::File documentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    inline juce::File makerFolder()
    {
        return documentsFolder().getChildFile ("Devazivaz");
    }

    inline juce::File presetFolder()
    {
        return documentsFolder().getChildFile ("Devazivaz/Presets/Duzodu");
    }
}
