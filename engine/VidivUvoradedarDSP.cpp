/*
 * Loads six neural models from compiled-in JSON when constructed, then passes each audio block to
 * the one whose number equals the block's mode. One lookup from number to model serves loading,
 * preparing, resetting and processing, and its null result is what lets a block through unchanged.
 * The selected number is shared by parameter changes and blocks, and the later write wins.
 */
#include "engine/VidivUvoradedarDSP.h"

#include "resources/models/NeuralModels.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vx
{
    namespace
    {
        nlohmann::json parseModelText (const char* text, int size)
        {
            // Exceptions are on and JSON comments are not allowed, so malformed text throws here
            // instead of yielding a discarded value.
            return nlohmann::json::parse (text, text + size, nullptr, true, false);
        }
    }

    VidivUvoradedarDSP::VidivUvoradedarDSP (ProcessorServer* owningServer)
        : server (owningServer)
    {
        processChildren = false;

        using namespace resources;
        const std::pair<const char*, int> texts[numModels] = { { model1Json, model1JsonSize }, { model2Json, model2JsonSize },
                                                               { model3Json, model3JsonSize }, { model4Json, model4JsonSize },
                                                               { model5Json, model5JsonSize }, { model6Json, model6JsonSize } };

        for (int number = 1; number <= numModels; ++number)
        {
            const auto& text = texts[number - 1];
            // Numbers start at 1 and the table at 0, so model 1 takes texts[0].
            modelNumbered (number)->loadModel (parseModelText (text.first, text.second));
        }

        resetModels();
    }

    VidivUvoradedarDSP::~VidivUvoradedarDSP() = default;

    void VidivUvoradedarDSP::handleMessage (Message&)
    {
    }

    void VidivUvoradedarDSP::prepare (juce::dsp::ProcessSpec spec)
    {
        ProcessorBase::prepare (spec);

        // The models are members, not children, so the base prepares none of them.
        for (int number = 1; number <= numModels; ++number)
            modelNumbered (number)->prepare (spec);
    }

    void VidivUvoradedarDSP::parameterChanged (const juce::String& id, float value)
    {
        // Truncated toward zero, which an int holds exactly when the value lies in
        // [INT_MIN, INT_MAX + 1); NaN fails both comparisons.
        constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
        // Computed in double, since a float cannot hold INT_MAX exactly. A value of 3.9 selects 3,
        // while 2147483648 is ignored.
        constexpr auto beyondHighest = static_cast<double> (std::numeric_limits<int>::max()) + 1.0;

        if (id == "dsp/modelselect" && value >= lowest && value < beyondHighest)
            selectedModel = static_cast<int> (value);
    }

    void VidivUvoradedarDSP::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode)
    {
        if (! enabled)
            return;

        // Stored before the lookup, so getSelectedModel also reports a mode that names no model,
        // such as 0 or 7.
        selectedModel = mode;

        if (auto* model = modelNumbered (selectedModel))
            model->processTree (buffer, midi, mode);
    }

    void VidivUvoradedarDSP::resetModels()
    {
        for (int number = 1; number <= numModels; ++number)
            modelNumbered (number)->resetModels();
    }

    // The null default is the range check that process relies on. The loops over 1 to numModels
    // use the result untested, so a larger numModels needs a matching case here.
    RTNeuralProcessor* VidivUvoradedarDSP::modelNumbered (int number) noexcept
    {
        switch (number)
        {
            case 1: return &model1;
            case 2: return &model2;
            case 3: return &model3;
            case 4: return &model4;
            case 5: return &model5;
            case 6: return &model6;
            default: return nullptr;
        }
    }
}
