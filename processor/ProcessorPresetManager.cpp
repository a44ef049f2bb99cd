#include "processor/ProcessorPresetManager.h"

#include "editor/PresetBox.h"
#include "engine/RegularFile.h"

#include <limits>

namespace
{
    const juce::String defaultPresetName { "Default" };
    const juce::String newPresetName { "New Preset" };
    const juce::String saveTitle { "Choose output file location..." };
    const juce::String openTitle { "Choose preset..." };
    constexpr size_t writeBufferSize = 16384;
    constexpr auto largestStateSize = static_cast<juce::int64> (std::numeric_limits<int>::max());
}

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& state,
                                                const juce::File& folder,
                                                const juce::String& extension)
    : processor (processorToUse)
    , valueTreeState (state)
    , presetDirectory (folder)
    , presetExtension (extension)
{
    // A folder that cannot be created is not reported: Default.rud then simply
    // fails to open for writing.
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, defaultPresetName, nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    ensureDefaultPreset();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::ensureDefaultPreset()
{
    const auto defaultFile = presetDirectory.getChildFile (defaultPresetName + presetExtension);

    if (! defaultFile.existsAsFile())
        savePreset (nullptr, defaultFile);
}

void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude,
                                         juce::File file,
                                         std::function<void()> onFinished)
{
    // The excluded listener is only compared, never called, so it may have gone
    // by the time a dialog answers.
    auto save = [this, listenerToExclude, finished = std::move (onFinished)] (const juce::File& target)
    {
        if (target != juce::File())
            writePreset (listenerToExclude, target);

        if (finished)
            finished();
    };

    if (file != juce::File())
    {
        save (file);
        return;
    }

    chooseFile ({ FileRequest::Purpose::save,
                  saveTitle,
                  presetDirectory.getNonexistentChildFile (newPresetName, presetExtension, true),
                  "*" + presetExtension },
                std::move (save));
}

void ProcessorPresetManager::loadPreset (juce::File file,
                                         PresetBox* presetBox,
                                         std::function<void()> onFinished)
{
    // The bar may close while a dialog is open.
    juce::Component::SafePointer<PresetBox> bar (presetBox);

    auto load = [this, bar, finished = std::move (onFinished)] (const juce::File& source)
    {
        readPreset (source, bar.getComponent());

        if (finished)
            finished();
    };

    // A folder counts as existing here, so it opens no dialog; reading refuses it.
    if (file.exists())
    {
        load (file);
        return;
    }

    chooseFile ({ FileRequest::Purpose::open, openTitle, presetDirectory, "*" + presetExtension },
                std::move (load));
}

void ProcessorPresetManager::savePresetToFile (const juce::File& file)
{
    savePreset (nullptr, file);
}

void ProcessorPresetManager::loadPresetFromFile (const juce::File& file)
{
    loadPreset (file, nullptr);
}

void ProcessorPresetManager::loadPresetAtIndex (int index, PresetBox* presetBox)
{
    if (index == -1)
        return;

    loadPreset (juce::isPositiveAndBelow (index, presetPaths.size()) ? juce::File (presetPaths[index]) : juce::File(),
                presetBox);
}

bool ProcessorPresetManager::deleteFileIfExists (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    return true;
}

void ProcessorPresetManager::setFileChooser (FileChooserFunction newChooser)
{
    fileChooser = std::move (newChooser);
}

void ProcessorPresetManager::chooseFile (const FileRequest& request, FileAnswer answer)
{
    if (fileChooser)
        fileChooser (request, std::move (answer));
    else
        launchNativeChooser (request, std::move (answer));
}

ProcessorPresetManager::NativeChooserSettings ProcessorPresetManager::nativeChooserSettings (FileRequest::Purpose purpose)
{
    const auto flags = purpose == FileRequest::Purpose::save
                           ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    return { true, false, nullptr, flags };
}

void ProcessorPresetManager::launchNativeChooser (const FileRequest& request, FileAnswer answer)
{
    const auto settings = nativeChooserSettings (request.purpose);

    // One dialog at a time: a new request closes the previous dialog unanswered.
    nativeChooser = std::make_unique<juce::FileChooser> (request.title,
                                                         request.initialFile,
                                                         request.filePatterns,
                                                         settings.useNativeDialog,
                                                         settings.treatFilePackagesAsDirectories,
                                                         settings.parent);

    nativeChooser->launchAsync (settings.flags,
                                [handler = std::move (answer)] (const juce::FileChooser& chooser)
                                {
                                    // Copied first: the answer may start another dialog,
                                    // which replaces this chooser.
                                    const auto result = chooser.getResult();
                                    handler (result);
                                });
}

void ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
{
    const auto presetName = file.getFileNameWithoutExtension();

    // The processor's state bytes, as getStateInformation writes them, already under
    // the preset's name: the state itself changes only once the file is in place, so
    // a save that fails leaves both properties as they were.
    auto preset = valueTreeState.copyState();
    preset.setProperty (currentPresetId, presetName, nullptr);
    preset.setProperty (presetModifiedId, false, nullptr);

    // Written beside the target and then moved over it, so the target holds either
    // its old bytes or the whole new preset.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile(), writeBufferSize);

        if (! stream.openedOk())
            return;

        preset.writeToStream (stream);
        stream.flush();

        if (stream.getStatus().failed())
            return;
    }

    if (temporary.overwriteTargetFileWithTemporary())
        setPresetProperties (listenerToExclude, presetName);
}

void ProcessorPresetManager::readPreset (const juce::File& file, PresetBox* presetBox)
{
    // A folder opens as a stream on some systems, and a pipe or a device can keep the
    // open waiting forever; neither is a preset.
    if (! vx::isRegularFile (file))
        return;

    juce::FileInputStream stream (file);

    // The processor takes the size as an int: a larger file is refused rather than cut.
    if (! stream.openedOk() || stream.getTotalLength() > largestStateSize)
        return;

    juce::MemoryBlock stateBytes;

    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (stateBytes) == 0)
            break;

    if (stream.getStatus().failed() || stateBytes.getSize() > static_cast<size_t> (largestStateSize))
        return;

    processor.setStateInformation (stateBytes.getData(), static_cast<int> (stateBytes.getSize()));

    // Bytes that do not decode leave the state as it was; binding again is harmless then.
    if (presetBox != nullptr)
        presetBox->attachToState();
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* listenerToExclude,
                                                  const juce::String& presetName)
{
    auto& state = valueTreeState.state;

    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, presetName, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, presetName, nullptr);
        state.setProperty (presetModifiedId, false, nullptr);
    }
}
