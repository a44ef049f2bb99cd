#include "engine/PresetManager.h"

#include "engine/RegularFile.h"
#include "engine/RestoredState.h"
#include "engine/XmlTextCheck.h"

namespace Service
{
    const juce::File PresetManager::defaultDirectory = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory)
                                                           .getChildFile ("Devazivaz")
                                                           .getChildFile ("Duzodu");

    PresetManager::PresetManager (juce::AudioProcessorValueTreeState& stateToUse, juce::File directory)
        : valueTreeState (stateToUse)
        , presetDirectory (std::move (directory))
    {
        if (! presetDirectory.exists())
            presetDirectory.createDirectory();

        valueTreeState.state.addListener (this);
        bindCurrentPreset (valueTreeState.state);
    }

    PresetManager::~PresetManager() = default;

    void PresetManager::savePreset (const juce::String& name)
    {
        const auto file = getPresetFile (name);

        if (file == juce::File())
            return;

        // Set first, so the file carries its own name.
        currentPreset = name;

        if (auto xml = valueTreeState.copyState().createXml())
            xml->writeTo (file, {});
    }

    void PresetManager::deletePreset (const juce::String& name)
    {
        const auto file = getPresetFile (name);

        if (file == juce::File())
            return;

        if (file.existsAsFile() && file.deleteFile())
            currentPreset = juce::String();
    }

    void PresetManager::loadPreset (const juce::String& name)
    {
        const auto file = getPresetFile (name);

        if (file == juce::File() || ! vx::isRegularFile (file))
            return;

        // Text that JUCE's parser cannot read safely changes nothing, like text that is not XML.
        const auto xml = vx::XmlTextCheck::parseFile (file);

        if (xml == nullptr)
            return;

        auto tree = juce::ValueTree::fromXml (*xml);
        vx::prepareRestoredState (tree, valueTreeState);

        // Replacing redirects the state's tree, and valueTreeRedirected has bound the
        // name to the new tree by the time it is written.
        valueTreeState.replaceState (tree);
        currentPreset = name;
    }

    int PresetManager::loadNextPreset()
    {
        const auto names = getAllPresets();

        if (names.isEmpty())
            return -1;

        const auto index = names.indexOf (getCurrentPreset());
        const auto next = index < names.size() - 1 ? index + 1 : 0;

        loadPreset (names[next]);
        return next;
    }

    int PresetManager::loadPreviousPreset()
    {
        const auto names = getAllPresets();

        if (names.isEmpty())
            return -1;

        auto index = names.indexOf (getCurrentPreset());

        if (index <= 0)
            index = names.size();

        const auto previous = index - 1;

        loadPreset (names[previous]);
        return previous;
    }

    juce::StringArray PresetManager::getAllPresets() const
    {
        juce::StringArray names;

        // Only names that loadPreset takes back to the same file, so stepping always moves on.
        for (const auto& file : presetDirectory.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + extension))
        {
            const auto name = file.getFileNameWithoutExtension();

            if (getPresetFile (name) == file && vx::isRegularFile (file))
                names.add (name);
        }

        return names;
    }

    juce::String PresetManager::getCurrentPreset() const
    {
        return currentPreset.toString();
    }

    void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
    {
        bindCurrentPreset (treeWhichHasBeenChanged);
    }

    juce::File PresetManager::getPresetFile (const juce::String& name) const
    {
        if (presetDirectory == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
            return {};

        // Joined by hand: getChildFile would read a leading "~" as someone's home folder.
        return juce::File (presetDirectory.getFullPathName() + juce::File::getSeparatorString() + name + "." + extension);
    }

    void PresetManager::bindCurrentPreset (juce::ValueTree& tree)
    {
        // Writing the value sets the property at once either way; updates being
        // asynchronous only delays what the value's own listeners hear, and it has none.
        currentPreset.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr, false));
    }
} // namespace Service
