#include "TestEnvironment.h"
#include "processor/VirozadedAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    // One block through the whole chain, at the defaults, in the stereo layout.
    void processBlock (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        VirozadedAudioProcessor processor;
        processor.prepareToPlay (44100.0, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    // Building an instance parses the six models and writes the default preset if missing.
    void constructProcessor (benchmark::State& state)
    {
        for (auto _ : state)
        {
            VirozadedAudioProcessor processor;
            benchmark::DoNotOptimize (&processor);
        }
    }
}

BENCHMARK (processBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Instances write their default preset: keep it out of the real home.
    testing_support::redirectHome();
    benchmark::Initialize (&argc, argv);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    testing_support::removeTemporaryHome();
    return 0;
}
