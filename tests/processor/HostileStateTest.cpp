/*
 * These tests feed byte blocks to the processor as a host would and compare its state before and
 * after. Blocks from hostileStates() must leave the saved bytes identical, both when loaded
 * directly and when read from a preset file. Well-formed blocks, some saved by the processor and
 * many generated at random, must yield the same tree that JUCE's own reader decodes. The preset
 * test also watches a PresetBox, which must show the current preset name even after a refused
 * load.
 */
#include "HostileInputs.h"
#include "PresetTestSupport.h"
#include "RandomValueTrees.h"
#include "editor/PresetBox.h"
#include "engine/ValueTreeStreamCheck.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using namespace testing_support;

    // Each string serves both as the lookup key in valueOf and as the entry's "id", so case and
    // spaces must match the processor's parameters exactly; JUCE returns null for an unknown ID,
    // and valueOf dereferences the result.
    const char* const parameterIds[] = { "biasOnOfF power", "fastSloW power", "highband", "inTrimgain", "linkOnOfF power", "lowband", "outTrimgain", "postgain", "predrive", "tStereO power" };

    juce::MemoryBlock stateBytes (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (juce::AudioProcessor& processor, const juce::MemoryBlock& bytes)
    {
        processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    }

    float valueOf (VirozadedAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // A state as the plug-in writes it, with every kind of value in extra properties and
    // extra children nested as deep as the check allows.
    juce::ValueTree randomState (juce::Random& random, VirozadedAudioProcessor& processor)
    {
        juce::ValueTree state ("Duzodu", { { currentPresetId, randomText (random) }, { presetModifiedId, random.nextBool() } });

        // nextInt (3) yields 0 to 2, so a state gets at most two extra properties, and sometimes
        // none.
        for (int i = random.nextInt (3); --i >= 0;)
            state.setProperty (randomName (random), randomValue (random, 3), nullptr);

        for (const auto* id : parameterIds)
        {
            juce::ValueTree entry ("PARAM", { { "id", id }, { "value", static_cast<double> (valueOf (processor, id)) } });

            if (random.nextInt (4) == 0)
                entry.setProperty (randomName (random), randomValue (random, 2), nullptr);

            state.appendChild (entry, nullptr);
        }

        // The depth argument runs from 1 to maximumDepth - 1, which leaves one level for the root
        // that the child hangs under.
        for (int i = random.nextInt (3); --i >= 0;)
            state.appendChild (randomTree (random, 1 + random.nextInt (vx::ValueTreeStreamCheck::maximumDepth - 1)), nullptr);

        return state;
    }
} // namespace

TEST (HostileState, RefusedBytesLeaveTheStateAndEveryParameterAsTheyWere)
{
    VirozadedAudioProcessor processor;
    auto* drive = processor.getValueTreeState().getParameter ("predrive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (-12.0f));
    // One baseline serves the whole loop. The processor is shared, so this also catches damage
    // that builds up over several refused loads.
    const auto before = stateBytes (processor);

    for (const auto& hostile : hostileStates())
    {
        SCOPED_TRACE (hostile.name);
        load (processor, hostile.bytes);
        EXPECT_EQ (stateBytes (processor), before);
        // JUCE keeps the live parameter value apart from the tree, so equal state bytes alone
        // would not prove it unchanged.
        EXPECT_FLOAT_EQ (valueOf (processor, "predrive"), -12.0f);
    }
}

TEST (HostileState, WellFormedStatesBecomeTheStateJustAsJuceDecodesThem)
{
    VirozadedAudioProcessor processor;
    std::vector<juce::MemoryBlock> states{ stateBytes (processor) };

    auto* drive = processor.getValueTreeState().getParameter ("predrive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (-7.5f));
    // copyState writes pending parameter values into the tree before copying it; only that effect
    // matters here, so the copy is dropped.
    processor.getValueTreeState().copyState(); // as the parameter state's timer would
    states.push_back (stateBytes (processor));

    juce::MemoryBlock defaultPreset;
    ASSERT_TRUE (presetFolder().getChildFile ("Default.rud").loadFileAsData (defaultPreset));
    states.push_back (defaultPreset);

    // The fixed seed makes a failing state come back on the next run.
    juce::Random random (4711);

    // All random states are built before the first load, so their parameter entries carry the
    // drive value set above.
    for (int i = 0; i < 200; ++i)
        states.push_back (streamOf (randomState (random, processor)));

    for (const auto& bytes : states)
    {
        const auto expected = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        SCOPED_TRACE (expected.toXmlString());
        load (processor, bytes);
        EXPECT_TRUE (processor.getValueTreeState().state.isEquivalentTo (expected));
    }

    makerFolder().deleteRecursively();
}

TEST (HostileState, RefusedPresetFilesChangeNothingAndTheBarIsStillBoundAgain)
{
    makerFolder().deleteRecursively();

    {
        VirozadedAudioProcessor processor;
        auto& manager = processor.getPresetManager();
        // Answers at once with an empty value, so no dialog can hold up the test.
        manager.setFileChooser ([] (const auto&, auto answer)
                                { answer ({}); });
        PresetBox bar (manager);
        auto& state = processor.getValueTreeState().state;

        for (const auto& hostile : hostileStates())
        {
            SCOPED_TRACE (hostile.name);

            // Redirected behind the bar's back, so only the load's re-binding shows it the new name.
            auto redirected = state.createCopy();
            redirected.setProperty (currentPresetId, hostile.name, nullptr);
            // JUCE notifies a tree object's listeners when another tree is assigned to it, so the
            // bar is detached during this load.
            state.removeListener (&bar);
            load (processor, streamOf (redirected));
            state.addListener (&bar);

            const auto file = presetFolder().getChildFile ("Hostile.rud");
            ASSERT_TRUE (file.replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize()));
            // Taken after the redirect, so the baseline already contains the new preset name.
            const auto before = stateBytes (processor);

            manager.loadPreset (file, &bar);

            EXPECT_EQ (stateBytes (processor), before);
            EXPECT_EQ (bar.getCurrentPresetValue().toString(), hostile.name);
        }
    }

    makerFolder().deleteRecursively();
}
