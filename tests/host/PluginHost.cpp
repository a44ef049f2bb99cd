/*
 * Scans the built bundle and creates instances from what the scan finds, scanning again for each
 * load. A failure is recorded in the running test but does not stop it, so callers check for null
 * before using an instance.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace host
{
    juce::File bundle()
    {
        return juce::File (DUZODU_VST3_BUNDLE);
    }

    juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());

        if (found.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found in " << bundle().getFullPathName();
            return {};
        }

        // Returned by value, because the array deletes its descriptions on leaving this function.
        return *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not load the plug-in: " << error;

        return instance;
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}
