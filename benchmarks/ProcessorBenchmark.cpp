#include "TestEnvironment.h"
#include "editor/VirozadedAudioProcessorEditor.h"
#include "engine/RTNeuralProcessor.h"
#include "processor/VirozadedAudioProcessor.h"
#include "resources/models/NeuralModels.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;

    // Stereo noise at about the level a mix bus carries, made once so that drawing it is not timed.
    juce::AudioBuffer<float> makeNoise (int numSamples)
    {
        juce::AudioBuffer<float> noise (2, numSamples);
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);

        return noise;
    }

    // Audio seconds handled per second of benchmark time.
    benchmark::Counter realTimeFactor (benchmark::IterationCount iterations, int blockSize)
    {
        return benchmark::Counter (static_cast<double> (iterations) * blockSize / sampleRate, benchmark::Counter::kIsRate);
    }

    juce::AudioProcessor::BusesLayout stereoLayout()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }

    // One block through the whole chain, at the defaults, in the (2, 2) layout.
    void processBlock (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        VirozadedAudioProcessor processor;

        if (! processor.setBusesLayout (stereoLayout()))
        {
            state.SkipWithError ("the processor refused the stereo layout");
            return;
        }

        processor.prepareToPlay (sampleRate, blockSize);

        const auto noise = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            buffer.makeCopyOf (noise, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::DoNotOptimize (buffer.getReadPointer (1));
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["realTime"] = realTimeFactor (state.iterations(), blockSize);
    }

    // The network stage alone: the bias-off model on a stereo block, as the bank runs it.
    void neuralModelBlock (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        vx::RTNeuralProcessor network;
        network.loadModel (nlohmann::json::parse (resources::model5Json, resources::model5Json + resources::model5JsonSize));
        network.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });

        const auto noise = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            buffer.makeCopyOf (noise, true);
            network.process (buffer, midi, 5);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Time per sample of one channel.
        state.counters["perSampleAndChannel"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize * 2,
                                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // Building an instance parses the six models and writes the default preset if missing. Only
    // building and preparing are timed: the loader thread that every convolution shares is kept
    // running, as other instances in a host keep it, so that no iteration waits for it to stop.
    void constructProcessor (benchmark::State& state)
    {
        juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> sharedLoader;

        for (auto _ : state)
        {
            auto processor = std::make_unique<VirozadedAudioProcessor>();
            processor->prepareToPlay (sampleRate, 512);
            benchmark::DoNotOptimize (processor.get());

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }
    }

    juce::File editorSettingsFolder()
    {
        return testing_support::temporaryHome().getChildFile ("editor-settings");
    }

    juce::Image paintWhole (juce::Component& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), false);
    }

    // The first editor of a process: nothing decoded yet. Every iteration empties the image cache first.
    void editorFirstOpen (benchmark::State& state)
    {
        VirozadedAudioProcessor processor;

        for (auto _ : state)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            benchmark::DoNotOptimize (paintWhole (*editor).getPixelAt (0, 0));

            state.PauseTiming();
            editor.reset();
            state.ResumeTiming();
        }
    }

    // A repaint of an open editor at the default size.
    void editorLaterPaint (benchmark::State& state)
    {
        VirozadedAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        paintWhole (*editor);

        for (auto _ : state)
            benchmark::DoNotOptimize (paintWhole (*editor).getPixelAt (0, 0));

        state.counters["width"] = editor->getWidth();
    }
}

BENCHMARK (processBlock)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (neuralModelBlock)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFirstOpen)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (editorLaterPaint)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Instances write their default preset, editors their settings: keep both out of the real home.
    testing_support::redirectHome();
    VirozadedAudioProcessorEditor::setSettingsFolder (editorSettingsFolder());
    benchmark::Initialize (&argc, argv);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    testing_support::removeTemporaryHome();
    return 0;
}
