#include "engine/RestoredState.h"

#include <cmath>
#include <limits>

namespace vx
{
    namespace
    {
        // How the parameter state names its entries.
        const juce::Identifier entryType{ "PARAM" };
        const juce::Identifier idProperty{ "id" };
        const juce::Identifier valueProperty{ "value" };

        bool holdsFiniteFloat (const juce::var& value)
        {
            const auto number = static_cast<double> (value);
            return std::isfinite (number) && std::abs (number) <= static_cast<double> (std::numeric_limits<float>::max());
        }
    } // namespace

    void prepareRestoredState (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& state)
    {
        juce::StringArray missingIds;

        for (auto* parameter : state.processor.getParameters())
        {
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || state.getParameter (ranged->paramID) != ranged)
                continue;

            // The state binds a parameter to every child that carries its ID, whatever the child's type.
            bool hasEntry = false;

            for (auto entry : restored)
            {
                if (entry[idProperty].toString() != ranged->paramID)
                    continue;

                hasEntry = true;

                // The default, as a missing value would give it, but kept in the tree, so
                // every later state carries a value for the entry.
                if (entry.hasProperty (valueProperty) && ! holdsFiniteFloat (entry[valueProperty]))
                    entry.setProperty (valueProperty, static_cast<double> (ranged->convertFrom0to1 (ranged->getDefaultValue())), nullptr);
            }

            if (! hasEntry)
                missingIds.add (ranged->paramID);
        }

        missingIds.sort (false);

        for (const auto& id : missingIds)
        {
            const double value = state.getRawParameterValue (id)->load();
            restored.appendChild (juce::ValueTree (entryType, { { idProperty, id }, { valueProperty, value } }), nullptr);
        }
    }
} // namespace vx
