/*
 * Feeds raw bytes to the plug-in's state, preset, XML preset and model loaders and checks what
 * they leave behind. The three targets that touch state share one set of long-lived objects: each
 * hands over its input, demands that input refused by the matching checker left the state as it
 * was, then puts the initial state back for the next run. A broken demand leaves as an exception,
 * while errors the model loader reports count as normal. The same objects also write the first
 * inputs, by saving real states and presets and generating small models.
 */
#include "FuzzTargets.h"

#include "../engine/BareProcessor.h"
#include "../engine/XmlPresetParameters.h"
#include "../engine/neural/ModelJson.h"
#include "editor/PresetBox.h"
#include "engine/ProcessorServer.h"
#include "engine/ValueTreeStreamCheck.h"
#include "engine/XmlTextCheck.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/VirozadedAudioProcessor.h"

#include <RTNeural/RTNeural.h>

#include <limits>
#include <random>
#include <stdexcept>

namespace fuzz_targets
{
    namespace
    {
        // A broken promise is reported as an exception: libFuzzer stops on it, and
        // the replay test fails on it.
        void expect (bool holds, const char* what)
        {
            if (! holds)
                throw std::logic_error (what);
        }

        void write (const juce::File& file, const void* data, size_t size)
        {
            // The seeds go into subfolders such as state and preset, which may not exist yet.
            file.getParentDirectory().createDirectory();
            file.replaceWithData (data, size);
        }

        void write (const juce::File& file, const juce::MemoryBlock& bytes)
        {
            write (file, bytes.getData(), bytes.getSize());
        }
    } // namespace

    // Members are built in the order declared and destroyed in reverse. The bar needs the
    // processor's preset manager, so it comes after the processor and goes before it.
    struct Bench::Parts
    {
        Parts()
        {
            // Every dialog is answered at once as if cancelled.
            processor.getPresetManager().setFileChooser ([] (const auto&, auto answer)
                                                         { answer ({}); });
            processor.getStateInformation (initialState);

            server.setProcessor (&bareProcessor);
            server.initialiseParameters (testing_support::xmlPresetParameters(), xmlPresetFolder);
            // copyState returns a separate tree, so later parameter changes do not reach this one.
            initialXmlState = server.getValueTreeState()->copyState();
        }

        void restoreState()
        {
            processor.setStateInformation (initialState.getData(), static_cast<int> (initialState.getSize()));
        }

        // Returns the state in its saved form. The targets compare these bytes with initialState,
        // so the same state has to be written as the same bytes each time.
        juce::MemoryBlock currentState()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        VirozadedAudioProcessor processor;
        PresetBox bar{ processor.getPresetManager() };
        juce::MemoryBlock initialState;

        // The home folder is looked up when Parts is built, so a caller that redirects it must do
        // so before creating a Bench.
        const juce::File xmlPresetFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-xml-presets");
        testing_support::BareProcessor bareProcessor;
        vx::ProcessorServer server;
        juce::ValueTree initialXmlState;
    };

    Bench::Bench()
        : parts (std::make_unique<Parts>())
    {
    }

    // Defined here, where Parts is complete, because the unique_ptr must be able to delete it.
    Bench::~Bench() = default;

    int Bench::stateBytes (const uint8_t* data, size_t size)
    {
        // The host interface takes an int, so a size of 3000000000 becomes 2147483647. The checker
        // below gets the same cut length and so judges the same bytes.
        const auto length = static_cast<int> (std::min<size_t> (size, std::numeric_limits<int>::max()));
        parts->processor.setStateInformation (data, length);

        const auto written = parts->currentState();
        // Accepted bytes may change the state or not; only refused ones are held to the initial
        // state. The comparison relies on the previous run having restored it.
        expect (vx::ValueTreeStreamCheck::accepts (data, static_cast<size_t> (length)) || written == parts->initialState,
                "refused state bytes changed the state");

        parts->restoreState();
        return 0;
    }

    int Bench::presetFile (const uint8_t* data, size_t size)
    {
        const auto file = parts->processor.getPresetFolder().getChildFile ("Fuzz.rud");
        write (file, data, size);
        // Passes the bar along, so its part in a preset change runs too.
        parts->processor.getPresetManager().loadPreset (file, &parts->bar);

        expect (vx::ValueTreeStreamCheck::accepts (data, size) || parts->currentState() == parts->initialState,
                "a refused preset file changed the state");

        parts->restoreState();
        return 0;
    }

    int Bench::xmlPreset (const uint8_t* data, size_t size)
    {
        auto& service = *parts->server.getPresetManager();
        auto& state = *parts->server.getValueTreeState();
        // Copying a ValueTree copies a reference to the same node, and == asks whether both refer
        // to one node. The check below therefore tells whether the tree was replaced by another.
        const auto before = state.state;

        write (parts->xmlPresetFolder.getChildFile ("Fuzz.preset"), data, size);
        service.loadPreset ("Fuzz");

        expect (vx::XmlTextCheck::acceptsFileContent (data, size) || state.state == before, "a refused XML preset changed the state");

        // Hands over a copy, since a ValueTree is a reference: given the original, the live state
        // would go on to edit initialXmlState itself.
        state.replaceState (parts->initialXmlState.createCopy());
        return 0;
    }

    int Bench::modelText (const uint8_t* data, size_t size)
    {
        try
        {
            const auto json = nlohmann::json::parse (data, data + size);
            RTNeural::json_parser::parseJson<float> (json, false);
        }
        catch (const std::bad_alloc&)
        {
            // Passed on so that running out of memory counts as a finding. This handler must come
            // first, because std::bad_alloc is also a std::exception.
            throw;
        }
        catch (const std::exception&)
        {
            // The parser's and the loader's reports of what they cannot read.
        }

        return 0;
    }

    // Writes one subfolder per target and restores both states after changing them, so the bench
    // can still be used. Parameters move to 1 - 0.75 * default: a default of 0 gives 1, 0.5 gives
    // 0.625 and 1 gives 0.25, all within the normalised range.
    void Bench::writeSeeds (const juce::File& folder)
    {
        auto& processor = parts->processor;
        auto& parameters = processor.getValueTreeState();

        write (folder.getChildFile ("state/fresh.bin"), parts->initialState);
        juce::MemoryBlock defaultPreset;
        processor.getPresetFolder().getChildFile ("Default.rud").loadFileAsData (defaultPreset);
        write (folder.getChildFile ("preset/Default.rud"), defaultPreset);

        // Every parameter moved, and a value of every kind kept in the tree.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (1.0f - parameter->getDefaultValue() * 0.75f);

        parameters.state.setProperty ("int", 42, nullptr);
        // Widened before the shift, since 1 << 40 does not fit a 32-bit int; the value can only be
        // kept as a 64-bit one.
        parameters.state.setProperty ("int64", juce::int64 (1) << 40, nullptr);
        parameters.state.setProperty ("text", juce::String::fromUTF8 ("Lead \xc3\xa9"), nullptr);
        parameters.state.setProperty ("binary", juce::MemoryBlock ("\x01\x02\x03", 3), nullptr);
        parameters.state.setProperty ("array", juce::Array<juce::var>{ 1, 2.5, "three", juce::Array<juce::var>{ true } }, nullptr);
        parameters.copyState(); // as the parameter state's timer would

        write (folder.getChildFile ("state/changed.bin"), parts->currentState());

        // Saved by the preset manager itself, then read back and copied to the seeds, so the seed
        // has the real file layout. The file is deleted so that it does not stay among the
        // presets.
        const auto saved = processor.getPresetFolder().getChildFile ("Seed.rud");
        processor.getPresetManager().savePresetToFile (saved);
        juce::MemoryBlock savedPreset;
        saved.loadFileAsData (savedPreset);
        write (folder.getChildFile ("preset/Seed.rud"), savedPreset);
        saved.deleteFile();
        // Drops the moved parameters and the extra properties again.
        parts->restoreState();

        auto& service = *parts->server.getPresetManager();
        parts->server.getValueTreeState()->getParameter ("gain")->setValueNotifyingHost (0.25f);
        service.savePreset ("Seed");
        juce::MemoryBlock xmlPreset;
        parts->xmlPresetFolder.getChildFile ("Seed.preset").loadFileAsData (xmlPreset);
        write (folder.getChildFile ("xml/Seed.preset"), xmlPreset);
        parts->xmlPresetFolder.getChildFile ("Seed.preset").deleteFile();
        parts->server.getValueTreeState()->replaceState (parts->initialXmlState.createCopy());

        // The editor's settings file, as JUCE writes it.
        {
            juce::PropertiesFile::Options options;
            options.applicationName = "Duzodu";
            options.filenameSuffix = "settings";
            // A full path puts the settings file beside the XML preset seed instead of under the
            // user's own settings location.
            options.folderName = folder.getChildFile ("xml").getFullPathName();
            juce::PropertiesFile settings (options);
            settings.setValue ("sizeRatio", 0.3499999940395355);
            settings.save();
        }

        // Small models in the layout of the compiled-in ones, each layer type and activation.
        std::mt19937 random (5);
        // The sizes chain from layer to layer: 1 to 2 to 2 to 1 in the first model, 1 to 2 to 1 in
        // the second, whose last layer has no bias and so a single entry in its weights.
        const nlohmann::json models[] = {
            model_json::model (1, { model_json::conv1d (random, 1, 2, 1, 1, "relu"), model_json::conv1d (random, 2, 2, 2, 2, "tanh"), model_json::dense (random, 2, 1, "") }),
            model_json::model (1, { model_json::dense (random, 1, 2, "sigmoid"), model_json::dense (random, 2, 1, "", false) }),
        };

        for (size_t i = 0; i < std::size (models); ++i)
        {
            const auto text = models[i].dump (4);
            write (folder.getChildFile ("model/model" + juce::String (static_cast<int> (i)) + ".json"), text.data(), text.size());
        }
    }
} // namespace fuzz_targets
