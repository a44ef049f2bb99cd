#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
    // The built bundle, as the build left it.
    juce::File bundle();

    // The bundle's description, as a VST3 host's scan finds it.
    juce::PluginDescription describe();

    // A new instance, created as a host creates one.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512);

    // Runs the message loop for a while, so that asynchronous notices arrive.
    void pumpMessages (int milliseconds = 200);
}
