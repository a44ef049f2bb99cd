/*
 * Measures how long each input check takes next to the JUCE reader it precedes, once for binary
 * state and once for XML text. Every benchmark builds and serialises a tree before its timed loop,
 * so only the check or the read is measured. Both sides of a pair get the same content, which
 * makes their bytes per second comparable.
 */
#include "engine/ValueTreeStreamCheck.h"
#include "engine/XmlTextCheck.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
    // A state of the plug-in's shape, with `extraChildren` more trees of the same kind.
    juce::ValueTree stateTree (int extraChildren)
    {
        juce::ValueTree state ("Duzodu", { { "Current_Selected_Preset", "Default" }, { "Preset_Has_Been_Modified", false } });

        // An argument of 0 gives 10 PARAM children and 10000 gives 10010, so the smallest tree
        // still has parameters to walk.
        for (int i = 0; i < 10 + extraChildren; ++i)
            state.appendChild (juce::ValueTree ("PARAM", { { "id", "parameter " + juce::String (i) }, { "value", -12.5 } }), nullptr);

        return state;
    }

    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        // Returns a block with its own copy of the written bytes, since the stream's buffer dies
        // with this function.
        return stream.getMemoryBlock();
    }

    // The check ahead of JUCE's reader, against the reader itself, on the same bytes.
    void checkStateBytes (benchmark::State& state)
    {
        const auto bytes = streamOf (stateTree (static_cast<int> (state.range (0))));

        for (auto _ : state)
            benchmark::DoNotOptimize (vx::ValueTreeStreamCheck::accepts (bytes.getData(), bytes.getSize()));

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (bytes.getSize()));
    }

    void decodeStateBytes (benchmark::State& state)
    {
        const auto bytes = streamOf (stateTree (static_cast<int> (state.range (0))));

        // The decoded tree is also destroyed within the iteration, so freeing it counts towards
        // the reader's time.
        for (auto _ : state)
            benchmark::DoNotOptimize (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()));

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (bytes.getSize()));
    }

    void checkXmlText (benchmark::State& state)
    {
        const auto text = stateTree (static_cast<int> (state.range (0))).createXml()->toString();

        // The byte count is asked for inside the loop, so finding it is part of the measured work.
        for (auto _ : state)
            benchmark::DoNotOptimize (vx::XmlTextCheck::accepts (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (text.getNumBytesAsUTF8()));
    }

    void parseXmlText (benchmark::State& state)
    {
        const auto text = stateTree (static_cast<int> (state.range (0))).createXml()->toString();

        for (auto _ : state)
            benchmark::DoNotOptimize (juce::parseXML (text));

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (text.getNumBytesAsUTF8()));
    }
} // namespace

BENCHMARK (checkStateBytes)->Arg (0)->Arg (10000);
BENCHMARK (decodeStateBytes)->Arg (0)->Arg (10000);
BENCHMARK (checkXmlText)->Arg (0)->Arg (10000);
BENCHMARK (parseXmlText)->Arg (0)->Arg (10000);

BENCHMARK_MAIN();
