#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class PresetBox;

// Keeps the presets as files of the processor's state bytes, and records in the
// state tree which preset is current and whether it has changed since.
class ProcessorPresetManager
{
public:
    // What the manager asks of a file dialog.
    struct FileRequest
    {
        enum class Purpose
        {
            save,
            open
        };

        Purpose purpose;
        juce::String title;
        juce::File initialFile;
        juce::String filePatterns;
    };

    // How the system's own dialog is opened for a request, beside the request's
    // title, file and patterns.
    struct NativeChooserSettings
    {
        bool useNativeDialog;
        bool treatFilePackagesAsDirectories;
        juce::Component* parent;
        int flags;
    };

    static NativeChooserSettings nativeChooserSettings (FileRequest::Purpose purpose);

    // Receives the chosen file, or juce::File() when the dialog was cancelled.
    using FileAnswer = std::function<void (const juce::File&)>;

    // Shows a dialog for the request and answers it exactly once, now or later.
    using FileChooserFunction = std::function<void (const FileRequest&, FileAnswer)>;

    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetDirectory,
                            const juce::String& presetExtension);
    ~ProcessorPresetManager();

    // An empty file asks the user for one. The listener, when given, does not hear
    // the two preset properties change. A save that fails, like a cancelled dialog,
    // changes neither the file nor the properties. onFinished runs once the save is
    // done or has come to nothing.
    void savePreset (juce::ValueTree::Listener* listenerToExclude,
                     juce::File file,
                     std::function<void()> onFinished = nullptr);

    // A file that does not exist asks the user for one. After a read the bar is
    // re-bound, because the processor has replaced the state tree. onFinished runs
    // once the load is done or has come to nothing.
    void loadPreset (juce::File file,
                     PresetBox* presetBox,
                     std::function<void()> onFinished = nullptr);

    void ensureDefaultPreset();

    void savePresetToFile (const juce::File& file);
    void loadPresetFromFile (const juce::File& file);
    void loadPresetAtIndex (int index, PresetBox* presetBox);

    // Tells whether the file existed as a file; the deletion's own success is not reported.
    bool deleteFileIfExists (const juce::File& file);

    // Replaces the dialogs; an empty function brings back the system's own.
    void setFileChooser (FileChooserFunction newChooser);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // The preset bar fills this in its item order; the manager only reads it.
    juce::StringArray& getPresetPaths() noexcept { return presetPaths; }

    const juce::Identifier& getPresetModifiedId() const noexcept { return presetModifiedId; }
    const juce::Identifier& getCurrentPresetId() const noexcept { return currentPresetId; }
    const juce::File& getPresetDirectory() const noexcept { return presetDirectory; }
    const juce::String& getPresetExtension() const noexcept { return presetExtension; }

private:
    void chooseFile (const FileRequest& request, FileAnswer answer);
    void launchNativeChooser (const FileRequest& request, FileAnswer answer);
    void writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file);
    void readPreset (const juce::File& file, PresetBox* presetBox);
    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::String& presetName);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::StringArray presetPaths;
    juce::File presetDirectory;
    juce::String presetExtension;

    FileChooserFunction fileChooser;

    // Last, so it goes first: a dialog still open then closes without answering
    // and its callback never reaches a manager that has gone.
    std::unique_ptr<juce::FileChooser> nativeChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
