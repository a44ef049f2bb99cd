#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
    // Named presets of a parameter state, kept as XML files side by side in one folder
    // and loaded by name or by stepping through the folder's listing.
    //
    // The service listens to the state's tree and never lets go of it, so the state
    // must be destroyed before the service (the processor server declares them so).
    class PresetManager : public juce::ValueTree::Listener
    {
    public:
        // The folder shared by all users' documents.
        static const juce::File defaultDirectory;
        static constexpr const char* extension = "preset";
        static constexpr const char* presetNameProperty = "presetName";

        // Creates the folder when it is missing; a failure shows only as failed saves.
        explicit PresetManager (juce::AudioProcessorValueTreeState& stateToUse,
                                juce::File directory = defaultDirectory);
        ~PresetManager() override;

        // Every name becomes a file name in the folder: an empty name, ".", "..", or one
        // that would lead out of the folder is refused and nothing happens.
        void savePreset (const juce::String& name);
        void deletePreset (const juce::String& name);
        void loadPreset (const juce::String& name);

        // Step through the folder's listing, wrapping at either end; the index chosen,
        // or -1 when the folder holds no preset.
        int loadNextPreset();
        int loadPreviousPreset();

        // In the order the folder lists them, unsorted; only the names that loadPreset
        // can take, so a name refused above or a pipe is left out.
        juce::StringArray getAllPresets() const;

        juce::String getCurrentPreset() const;

        void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

    private:
        // The file that holds the named preset, or an empty File for a refused name.
        juce::File getPresetFile (const juce::String& name) const;

        void bindCurrentPreset (juce::ValueTree& tree);

        juce::AudioProcessorValueTreeState& valueTreeState;
        juce::Value currentPreset;
        juce::File presetDirectory;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    };
} // namespace Service
