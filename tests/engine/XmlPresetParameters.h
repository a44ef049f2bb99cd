#pragma once

#include "engine/ParameterManager.h"

namespace testing_support
{
    // The parameters the XML preset service is tried on: a float "gain" (default
    // 0.5) and a choice "mode" of Low and High.
    inline juce::Array<ParameterManager::ParamData> xmlPresetParameters()
    {
        ParameterManager::ParamData gain;
        gain.id = "gain";
        gain.name = "Gain";
        gain.defaultValue = 0.5f;

        ParameterManager::ParamData mode;
        mode.type = ParameterManager::ParamData::choiceType;
        mode.id = "mode";
        mode.name = "Mode";
        mode.choices = { "Low", "High" };

        return { gain, mode };
    }
}
