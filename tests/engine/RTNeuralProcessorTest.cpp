/*
 * Compares a neural processor's output with a reference that computes the same small network in
 * double precision. Each of the first two channels has a network with its own memory of the
 * previous sample, so a test keeps one reference a channel and carries it from block to block.
 * Checking a channel also advances its reference, so the checks must follow the order of the
 * blocks. The test signal depends on channel and running index alone, which lets the input be
 * computed again after the block was overwritten in place.
 */
#include "AllocationCounter.h"

#include "engine/RTNeuralProcessor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
    // A small model with memory: a causal convolution over two samples into two tanh
    // units, then a dense sum. Its output for silence is not zero.
    struct Weights
    {
        std::array<double, 2> previousTap, currentTap, convBias, outWeight;
        double outBias;
    };

    const Weights firstWeights{ { 0.5, -0.3 }, { 0.8, 0.6 }, { 0.1, -0.2 }, { 0.7, -0.4 }, 0.05 };
    const Weights secondWeights{ { -0.2, 0.4 }, { 1.1, -0.5 }, { 0.3, 0.0 }, { -0.6, 0.9 }, -0.1 };

    // Writes the weights as the loader's JSON. The kernel is indexed by tap, then input, then
    // unit, with the older tap first; the dense weights go by unit, then output. The last number
    // of a shape is the width of the input or layer, and a test below breaks it on purpose.
    nlohmann::json modelText (const Weights& w)
    {
        return {
            { "in_shape", { nullptr, nullptr, 1 } },
            { "layers",
              { { { "type", "conv1d" },
                  { "activation", "tanh" },
                  { "shape", { nullptr, nullptr, 2 } },
                  { "kernel_size", { 2 } },
                  { "dilation", { 1 } },
                  { "weights",
                    { { { { w.previousTap[0], w.previousTap[1] } }, { { w.currentTap[0], w.currentTap[1] } } },
                      { w.convBias[0], w.convBias[1] } } } },
                { { "type", "dense" },
                  { "activation", "" },
                  { "shape", { nullptr, nullptr, 1 } },
                  { "weights", { { { w.outWeight[0] }, { w.outWeight[1] } }, { w.outBias } } } } } }
        };
    }

    // The same network written out from its equations, in double precision.
    class ReferenceModel
    {
    public:
        explicit ReferenceModel (const Weights& weightsToUse)
            : w (weightsToUse)
        {
        }

        double step (double x)
        {
            double y = w.outBias;

            for (size_t j = 0; j < 2; ++j)
                y += w.outWeight[j] * std::tanh (w.previousTap[j] * previous + w.currentTap[j] * x + w.convBias[j]);

            // Stored after the sum: set earlier, it would make both taps see the same sample.
            previous = x;
            return y;
        }

    private:
        Weights w;
        // Zero is the memory of a freshly loaded or reset model, so a new reference matches one.
        double previous = 0.0;
    };

    constexpr double tolerance = 1.0e-5;

    // Channel 0 is a sine; the others fall from 0.3 to -0.3 over 61 samples and start again. The
    // two shapes differ, so swapped channels would show.
    double testSignal (int channel, int index)
    {
        return channel == 0 ? 0.8 * std::sin (0.07 * index) : 0.3 - 0.01 * (index % 61);
    }

    juce::AudioBuffer<float> makeBlock (int numChannels, int numSamples, int firstIndex = 0)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (c, i, static_cast<float> (testSignal (c, firstIndex + i)));

        return block;
    }

    // Checks one channel of a processed block against the reference fed with the input.
    void expectChannel (const juce::AudioBuffer<float>& block, int channel, ReferenceModel& reference, int firstIndex)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Rounded to float first, so that the reference gets exactly the sample the processor
            // got.
            const auto expected = reference.step (static_cast<float> (testSignal (channel, firstIndex + i)));
            ASSERT_NEAR (block.getSample (channel, i), expected, tolerance) << "channel " << channel << ", sample " << i;
        }
    }

    class InspectableProcessor : public vx::RTNeuralProcessor
    {
    public:
        int getStoredSampleRate() const { return sampleRate; }
        int getStoredBlockSize() const { return blockSize; }
        int getStoredChannels() const { return numChannels; }
    };

    class RTNeuralProcessorTest : public ::testing::Test
    {
    protected:
        // A model is loaded but prepare is not called, so tests that do not call it also show that
        // processing works without it.
        RTNeuralProcessorTest() { processor.loadModel (modelText (firstWeights)); }

        void process (juce::AudioBuffer<float>& block, int mode = 4)
        {
            processor.process (block, midi, mode);
        }

        InspectableProcessor processor;
        juce::MidiBuffer midi;
    };
} // namespace

TEST_F (RTNeuralProcessorTest, EachOfTwoChannelsRunsItsOwnModelAcrossBlocks)
{
    ReferenceModel left (firstWeights), right (firstWeights);

    // The references outlive the loop body: sample 100 depends on sample 99 of the block before,
    // so a state lost between blocks would show at once.
    for (int start = 0; start < 300; start += 100)
    {
        auto block = makeBlock (2, 100, start);
        process (block);
        expectChannel (block, 0, left, start);
        expectChannel (block, 1, right, start);
    }
}

TEST_F (RTNeuralProcessorTest, MonoBlockLeavesTheSecondModelUntouched)
{
    ReferenceModel left (firstWeights), right (firstWeights);

    auto mono = makeBlock (1, 50);
    process (mono);
    expectChannel (mono, 0, left, 0);

    // Channel 0 goes on from where it was; channel 1 starts from a fresh state.
    auto stereo = makeBlock (2, 50, 50);
    process (stereo);
    expectChannel (stereo, 0, left, 50);

    // The reference for channel 1 takes its first step at index 50 with a previous sample of 0;
    // had the mono block advanced that model, the first value here would differ.
    for (int i = 0; i < 50; ++i)
        ASSERT_NEAR (stereo.getSample (1, i), right.step (static_cast<float> (testSignal (1, 50 + i))), tolerance);
}

TEST_F (RTNeuralProcessorTest, ChannelsAboveTheSecondComeOutSilent)
{
    ReferenceModel left (firstWeights), right (firstWeights);

    auto block = makeBlock (3, 40);
    block.copyFrom (2, 0, block, 0, 0, 40);
    process (block);

    expectChannel (block, 0, left, 0);
    expectChannel (block, 1, right, 0);
    EXPECT_EQ (block.getMagnitude (2, 0, 40), 0.0f);
}

TEST_F (RTNeuralProcessorTest, SilenceGivesTheModelsAnswerToZero)
{
    ReferenceModel reference (firstWeights);
    const auto answerToZero = reference.step (0.0);
    // The two units contribute 0.7 * tanh(0.1) = 0.0698 and -0.4 * tanh(-0.2) = 0.0790, which with
    // the bias 0.05 make about 0.199. An answer near 0 could not be told from a block skipped as
    // silent.
    ASSERT_GT (std::abs (answerToZero), 0.01);

    // Once written as zeros, once only marked clear, as JUCE does after clear().
    juce::AudioBuffer<float> written (2, 32);
    written.clear();
    // Writing a sample, even a zero, takes away the buffer's cleared mark, which is what sets this
    // case apart from the other.
    written.setSample (0, 0, 0.0f);

    juce::AudioBuffer<float> markedClear (2, 32);
    markedClear.clear();

    for (auto* block : { &written, &markedClear })
    {
        processor.resetModels();
        process (*block);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
                ASSERT_NEAR (block->getSample (c, i), answerToZero, tolerance);
    }
}

TEST_F (RTNeuralProcessorTest, ModeMidiAndEmptyBlocksChangeNothing)
{
    InspectableProcessor other;
    other.loadModel (modelText (firstWeights));

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    auto block = makeBlock (2, 64);
    auto otherBlock = makeBlock (2, 64);

    // A block without samples and one without channels pass and leave no trace.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 16);
    // Run through one processor only, so a state they disturbed would show as a difference from
    // the other.
    process (noSamples);
    process (noChannels);

    process (block, 4);
    other.process (otherBlock, notes, -17);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (block.getSample (c, i), otherBlock.getSample (c, i));
}

TEST_F (RTNeuralProcessorTest, LoadingAgainReplacesAndResetsBothModels)
{
    auto first = makeBlock (2, 30);
    process (first);

    // The first block left samples in both memories. References with a zero memory match only if
    // loading replaced the state along with the weights.
    processor.loadModel (modelText (secondWeights));

    ReferenceModel left (secondWeights), right (secondWeights);
    auto block = makeBlock (2, 30);
    process (block);
    expectChannel (block, 0, left, 0);
    expectChannel (block, 1, right, 0);
}

TEST_F (RTNeuralProcessorTest, FailedLoadsKeepOrDropTheModels)
{
    auto text = modelText (secondWeights);
    // The dense layer now claims three outputs while its weights hold one.
    text["layers"][1]["shape"] = { nullptr, nullptr, 3 };
    EXPECT_THROW (processor.loadModel (text), std::exception);

    auto wide = modelText (secondWeights);
    wide["in_shape"] = { nullptr, nullptr, 2 };
    // The kernel gets two inputs for each tap to agree with in_shape, so it is the input count
    // itself that is refused.
    wide["layers"][0]["weights"][0] = { { { 0.1, 0.2 }, { 0.3, 0.4 } }, { { 0.5, 0.6 }, { 0.7, 0.8 } } };
    EXPECT_THROW (processor.loadModel (wide), std::invalid_argument);

    // After both failures the first model still runs.
    ReferenceModel left (firstWeights), right (firstWeights);
    auto block = makeBlock (2, 20);
    process (block);
    expectChannel (block, 0, left, 0);
    expectChannel (block, 1, right, 0);

    // A text that the loader answers with no model leaves the processor without one.
    processor.loadModel ({ { "in_shape", 1 }, { "layers", 1 } });
    // Unlike the two loads that threw, this one takes the earlier model away.
    EXPECT_FALSE (processor.hasModel());

    // So does one that never had a model; neither touches the block.
    vx::RTNeuralProcessor neverLoaded;
    neverLoaded.prepare ({ 48000.0, 64, 2 });
    neverLoaded.resetModels();

    for (auto* withoutModel : { static_cast<vx::RTNeuralProcessor*> (&processor), &neverLoaded })
    {
        auto passed = makeBlock (2, 20);
        withoutModel->process (passed, midi, 4);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ (passed.getSample (c, i), static_cast<float> (testSignal (c, i)));
    }
}

TEST_F (RTNeuralProcessorTest, PrepareSetsRateAndBlockSizeAndResetsTheModels)
{
    auto block = makeBlock (2, 25);
    process (block);

    processor.prepare ({ 96000.75, 300, 1 });
    EXPECT_EQ (processor.getStoredSampleRate(), 96000);
    EXPECT_EQ (processor.getStoredBlockSize(), 300);
    // The spec asks for one channel, but the stored count stays 2, and the stereo block below
    // still runs both models.
    EXPECT_EQ (processor.getStoredChannels(), 2);

    ReferenceModel left (firstWeights), right (firstWeights);
    auto next = makeBlock (2, 25);
    process (next);
    expectChannel (next, 0, left, 0);
    expectChannel (next, 1, right, 0);
}

TEST_F (RTNeuralProcessorTest, NoAllocationOnceABlockOfThatSizeHasRun)
{
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "needs a replaceable malloc";

    // Unprepared: the first block sizes the work buffer; shorter and mono blocks then reuse it.
    ReferenceModel left (firstWeights), right (firstWeights);
    const std::pair<int, int> blocks[] = { { 2, 256 }, { 2, 256 }, { 2, 100 }, { 1, 256 }, { 2, 7 }, { 2, 256 } };
    int position = 0;

    for (const auto& [channels, length] : blocks)
    {
        auto block = makeBlock (channels, length, position);
        const bool isFirst = position == 0;
        long allocations = 0;

        {
            // The counter has a scope of its own, so building the block and checking it are not
            // counted.
            testing_support::ScopedAllocationCounter counter;
            process (block);
            allocations = counter.allocations;
        }

        if (! isFirst)
        {
            EXPECT_EQ (allocations, 0) << channels << " channels of " << length;
        }

        // Shrinking and regrowing the work buffer must not change a sample.
        expectChannel (block, 0, left, position);

        // A mono block advances position but not the second model. The one here starts at 612, so
        // when stereo resumes at sample 868 that model still remembers sample 611, and so does its
        // reference.
        if (channels == 2)
            expectChannel (block, 1, right, position);

        position += length;
    }
}

TEST_F (RTNeuralProcessorTest, PreparedProcessorAllocatesNothingFromItsFirstBlock)
{
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "needs a replaceable malloc";

    processor.prepare ({ 48000.0, 512, 2 });

    // No block is longer than the prepared 512, and the first is already that long: prepare has to
    // size the work buffer, not the first call.
    const std::pair<int, int> blocks[] = { { 2, 512 }, { 1, 512 }, { 2, 64 }, { 2, 512 } };

    for (const auto& [channels, length] : blocks)
    {
        auto block = makeBlock (channels, length);

        testing_support::ScopedAllocationCounter counter;
        process (block);
        EXPECT_EQ (counter.allocations, 0) << channels << " channels of " << length;
    }
}
