/*
 * Runs audio blocks through the bank of six neural models and compares the output, sample by
 * sample, with a reference network built from the committed JSON files. The mode passed with a
 * block picks the model, and the selection parameter sets a choice that the next block replaces.
 * Further tests hold the bank to what surrounds this: preparing must neither alter a model nor
 * leave allocations for the processing, and the compiled-in texts must equal the files. The last
 * test compares block processing with one-sample processing bit by bit.
 */
#include "AllocationCounter.h"
#include "engine/ProcessorServer.h"
#include "engine/VidivUvoradedarDSP.h"
#include "reference/ReferenceNetwork.h"
#include "resources/models/NeuralModels.h"

#include <RTNeural/RTNeural.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace
{
    juce::File modelFile (int number)
    {
        return juce::File (DUZODU_MODELS_DIR).getChildFile ("model" + juce::String (number) + ".json");
    }

    using reference::ReferenceNetwork;

    // The six compiled-in model texts, model 1 first, each with its size.
    std::array<std::pair<const char*, int>, 6> compiledInTexts()
    {
        return { { { resources::model1Json, resources::model1JsonSize }, { resources::model2Json, resources::model2JsonSize },
                   { resources::model3Json, resources::model3JsonSize }, { resources::model4Json, resources::model4JsonSize },
                   { resources::model5Json, resources::model5JsonSize }, { resources::model6Json, resources::model6JsonSize } } };
    }

    ReferenceNetwork committedModel (int number)
    {
        std::ifstream stream (modelFile (number).getFullPathName().toStdString());
        // nlohmann's parse throws on a stream with nothing to read, so a missing model file fails
        // the test instead of yielding an empty network.
        return ReferenceNetwork (nlohmann::json::parse (stream));
    }

    // Samples run from -2 to just below 2, beyond the usual audio range: a draw of 0 gives -2, 0.5
    // gives 0 and 0.75 gives 1. The channels are filled one after the other from one generator, so
    // they differ, and the same seed gives the same signal again.
    juce::AudioBuffer<float> testSignal (int channels, int samples, int seed)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random (seed);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, 4.0f * random.nextFloat() - 2.0f);

        return buffer;
    }

    // Allows for rounding between the bank and the reference. Where a block is compared with
    // another block, as in expectUnchanged, equality is exact.
    constexpr double tolerance = 1.0e-5;

    void expectModelOutput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            const ReferenceNetwork& network, int channel)
    {
        // Each expected value comes from the input sample at the same place alone, so this suits
        // only models that carry nothing from sample to sample. A failed ASSERT leaves just this
        // helper, so a channel reports its first wrong sample and the test goes on.
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), network (input.getSample (channel, i)), tolerance)
                << "channel " << channel << ", sample " << i;
    }

    void expectUnchanged (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));
    }

    // Nothing here prepares the bank, so a test that does not call prepare itself runs the bank as
    // it was constructed.
    struct NeuralBank : public ::testing::Test
    {
        vx::ProcessorServer server;
        // The bank is given a pointer to the server, so it is declared after it and destroyed
        // before it.
        vx::VidivUvoradedarDSP bank { &server };
        juce::MidiBuffer midi;
        ReferenceNetwork network4 { committedModel (4) }, network5 { committedModel (5) };

        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int mode)
        {
            // processTree works in place, so it gets a copy and the caller keeps the input to
            // compare with.
            juce::AudioBuffer<float> buffer (input);
            bank.processTree (buffer, midi, mode);
            return buffer;
        }
    };
}

TEST_F (NeuralBank, ModeFourAndFiveRunOnlyTheirModelOnBothChannels)
{
    const auto input = testSignal (2, 512, 1);

    // The modes go back and forth and one comes twice running, so anything left over from the
    // model used before would show.
    for (int mode : { 4, 5, 4, 5, 5, 4 })
    {
        SCOPED_TRACE (mode);
        const auto output = run (input, mode);
        const auto& network = mode == 4 ? network4 : network5;
        expectModelOutput (input, output, network, 0);
        expectModelOutput (input, output, network, 1);
        EXPECT_EQ (bank.getSelectedModel(), mode);
    }
}

TEST_F (NeuralBank, ModesOutsideTheBankLeaveTheBlockUnchanged)
{
    const auto input = testSignal (2, 256, 2);

    // The models are numbered 1 to 6, so 0 and 7 lie just outside on either side.
    for (int mode : { 0, 7, -1 })
    {
        SCOPED_TRACE (mode);
        expectUnchanged (input, run (input, mode));
    }
}

TEST_F (NeuralBank, MonoAndThreeChannelBlocks)
{
    const auto mono = testSignal (1, 300, 3);
    const auto monoOut = run (mono, 5);
    ASSERT_EQ (monoOut.getNumChannels(), 1);
    expectModelOutput (mono, monoOut, network5, 0);

    const auto three = testSignal (3, 300, 4);
    const auto threeOut = run (three, 4);
    expectModelOutput (three, threeOut, network4, 0);
    expectModelOutput (three, threeOut, network4, 1);

    // The third channel held a signal and comes out as zeros; it is not passed through as it would
    // be with a mode outside the bank.
    for (int i = 0; i < three.getNumSamples(); ++i)
        ASSERT_EQ (threeOut.getSample (2, i), 0.0f);
}

TEST_F (NeuralBank, SilenceGivesEachModelsOutputForZero)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    const auto output = run (silence, 5);

    // If model 5 gave zero for zero, the two checks after this one could not tell its output from
    // untouched silence.
    EXPECT_NE (network5 (0.0), 0.0);
    EXPECT_NEAR (output.getSample (0, 63), network5 (0.0), tolerance);
    EXPECT_NEAR (output.getSample (1, 0), network5 (0.0), tolerance);
}

TEST_F (NeuralBank, ModelSelectionByParameterLastsUntilTheNextBlock)
{
    // The fraction is dropped, so 2.9 selects model 2. The later call with another parameter name
    // has to leave that choice alone.
    bank.parameterChanged ("dsp/modelselect", 2.9f);
    EXPECT_EQ (bank.getSelectedModel(), 2);

    bank.parameterChanged ("dsp/other", 6.0f);
    EXPECT_EQ (bank.getSelectedModel(), 2);

    const auto input = testSignal (2, 128, 5);
    const auto output = run (input, 5);
    EXPECT_EQ (bank.getSelectedModel(), 5);
    expectModelOutput (input, output, network5, 0);
}

TEST_F (NeuralBank, ModelSelectionTakesEveryValueAnIntHolds)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr int unchanged = 3;

    // The float nearest below 2^31 is 2^31 - 128; the next one up, 2^31, is beyond every int.
    const std::pair<float, int> cases[] = {
        { 1.5e9f, 1500000000 }, { 2147483520.0f, 2147483520 }, { -2147483648.0f, std::numeric_limits<int>::min() },
        { -2.9f, -2 }, { 2147483648.0f, unchanged }, { -2147483904.0f, unchanged },
        { nan, unchanged }, { infinity, unchanged }, { -infinity, unchanged },
    };

    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        // Starting from 3 makes a refused value visible: after NaN the selection is still 3, while
        // -2.9 is cut toward zero and gives -2. The lowest int, -2147483648, is a float exactly
        // and is taken; the next float below it, -2147483904, is refused.
        bank.parameterChanged ("dsp/modelselect", static_cast<float> (unchanged));
        bank.parameterChanged ("dsp/modelselect", value);
        EXPECT_EQ (bank.getSelectedModel(), expected);
    }
}

TEST_F (NeuralBank, PreparedBankRunsEveryModelWithoutAllocating)
{
    bank.prepare ({ 44100.0, 512, 2 });

    for (int mode = 1; mode <= 6; ++mode)
    {
        // No block here is longer than the prepared 512 samples or wider than the prepared two
        // channels; the smaller ones show that a change of size between blocks costs no allocation
        // either.
        for (const auto& [channels, samples] : { std::pair { 2, 512 }, { 1, 512 }, { 2, 1 }, { 2, 300 }, { 1, 77 } })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", " + std::to_string (channels) + " x " + std::to_string (samples));
            auto buffer = testSignal (channels, samples, mode);

            // Starts only after the signal is made, because building that buffer allocates.
            const testing_support::ScopedAllocationCounter counter;
            bank.processTree (buffer, midi, mode);
            EXPECT_EQ (counter.getCount(), 0u);
        }
    }
}

TEST_F (NeuralBank, PreparingTheBankChangesNoModel)
{
    const auto input = testSignal (2, 200, 6);
    const auto before = run (input, 4);

    // The new settings are smaller than the block that follows, 64 samples and one channel against
    // 200 and two, and the output must still be the same exactly.
    bank.prepare ({ 96000.0, 64, 1 });
    const auto after = run (input, 4);

    expectUnchanged (before, after);
    EXPECT_EQ (bank.getSelectedModel(), 4);
}

// Whatever else preparing does, the bank keeps the rate, block size and channel count
// in its own fields, prepared directly or through the component table, and runs its models after it.
TEST_F (NeuralBank, PreparingKeepsTheRateBlockSizeAndChannelsInTheBanksOwnFields)
{
    // prepareAll reaches the bank only through the server's component table, so the bank is
    // entered there first.
    server.addComponent (&bank, "dsp");

    // Rate, block size and channel count all differ from case to case, so a field left over from
    // the case before would be noticed. The fraction of the rate is dropped: 22050.5 is kept as
    // 22050.
    const struct
    {
        juce::dsp::ProcessSpec spec;
        bool throughServer;
        int sampleRate;
    } cases[] = {
        { { 96000.0, 64, 1 }, false, 96000 },
        { { 22050.5, 1024, 3 }, true, 22050 },
        { { 48000.0, 128, 2 }, false, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spec.maximumBlockSize);

        if (c.throughServer)
            server.prepareAll (c.spec);
        else
            bank.prepare (c.spec);

        EXPECT_EQ (bank.getSampleRate(), c.sampleRate);
        EXPECT_EQ (bank.getBlockSize(), static_cast<int> (c.spec.maximumBlockSize));
        EXPECT_EQ (bank.getNumChannels(), static_cast<int> (c.spec.numChannels));

        const auto input = testSignal (static_cast<int> (c.spec.numChannels), static_cast<int> (c.spec.maximumBlockSize), 7);
        expectModelOutput (input, run (input, 4), network4, 0);
    }
}

TEST (NeuralBankResources, CompiledInTextsEqualTheCommittedFilesAndEndInNul)
{
    const auto texts = compiledInTexts();

    for (int number = 1; number <= 6; ++number)
    {
        SCOPED_TRACE (number);
        juce::MemoryBlock committed;
        ASSERT_TRUE (modelFile (number).loadFileAsData (committed));

        const auto& text = texts[static_cast<size_t> (number - 1)];
        // Unequal sizes have to end the test here, since memcmp reads the same number of bytes
        // from both sides.
        ASSERT_EQ (static_cast<size_t> (text.second), committed.getSize());
        EXPECT_EQ (std::memcmp (text.first, committed.getData(), committed.getSize()), 0);
        // The size does not count the closing NUL, so this index is one past the text and still
        // inside the array.
        EXPECT_EQ (text.first[text.second], '\0');
    }
}

TEST (NeuralBankResources, BuildingABankPrintsTheLoadersDiagnosticsTwicePerText)
{
    ::testing::internal::CaptureStdout();
    {
        vx::ProcessorServer server;
        vx::VidivUvoradedarDSP bank { &server };
    }
    const auto printed = ::testing::internal::GetCapturedStdout();

    std::istringstream lines (printed);
    int models = 0, layers = 0;

    for (std::string line; std::getline (lines, line);)
    {
        models += line == "# dimensions: 1" ? 1 : 0;
        // Searching backwards from position 0 can match only at the start of the line, so this
        // counts the lines that begin with "Layer: ".
        layers += line.rfind ("Layer: ", 0) == 0 ? 1 : 0;
    }

    // Six texts, each loaded twice, give 12 models; 60 layers over those 12 make five a model on
    // average.
    EXPECT_EQ (models, 12);
    EXPECT_EQ (layers, 60);
}

// A shipped model runs a block one layer at a time; each channel's every sample must still be
// what the one-sample path gives it, to the last bit, at block lengths below, at and above the
// prepared one. The inputs reach far outside the audio range and include zeros of both signs.
TEST (NeuralBankResources, EveryShippedModelGivesTheOneSampleBitsInBlocks)
{
    juce::Random random (77);
    juce::MidiBuffer midi;

    for (const auto& text : compiledInTexts())
    {
        const auto modelJson = nlohmann::json::parse (text.first, text.first + text.second);
        // This one network serves both channels and all block lengths without a reset between
        // them, which works only because a model keeps nothing from one sample to the next.
        const auto oneSample = RTNeural::json_parser::parseJson<float> (modelJson, false);
        ASSERT_TRUE (oneSample->canRunBlocks());

        vx::RTNeuralProcessor processor;
        processor.loadModel (modelJson);
        processor.prepare ({ 48000.0, 512, 2 });

        for (const int numSamples : { 1, 37, 512, 1500 })
        {
            juce::AudioBuffer<float> block (2, numSamples);

            // Samples 3, 100, 197 and so on are zero, positive in the first channel and negative
            // in the second. The others lie between -8 and 8, and the second random factor crowds
            // them towards zero.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, i % 97 == 3 ? (c == 0 ? 0.0f : -0.0f) : 16.0f * (random.nextFloat() - 0.5f) * random.nextFloat());

            // process overwrites the block, so the input is kept for the one-sample network.
            const juce::AudioBuffer<float> input (block);
            processor.process (block, midi, 0);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto expected = oneSample->forward (input.getReadPointer (c) + i);
                    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as
                    // floats but differ in their sign bit.
                    ASSERT_EQ (std::memcmp (block.getReadPointer (c) + i, &expected, sizeof (float)), 0)
                        << "channel " << c << ", sample " << i << " of " << numSamples << ": " << block.getSample (c, i)
                        << " instead of " << expected;
                }
            }
        }
    }
}
