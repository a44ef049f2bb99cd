/*
 * Checks the level that the gain reduction task works out from two channels against a
 * double-precision reference defined here. The fixture prepares a task, feeds identical samples to
 * both sides and compares them after each run. Envelopes carry over from run to run, so the
 * signals continue without a gap. Channel 0 is the reference and channel 1 the measured signal;
 * the level is their ratio in decibels. The last test looks at the thread object that the tasks
 * share.
 */
#include "processor/GainReductionMeterTask.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;

    using Signal = std::function<double (int)>;

    // An RMS envelope follower written from its definition: a one-pole smoother of the
    // squared input that rises with the attack time constant and falls with the
    // release one.
    class ReferenceEnvelope
    {
    public:
        // Takes one sample and returns the new envelope. The state holds the smoothed square, and
        // the root is taken only for the result.
        double process (double input)
        {
            const auto squared = input * input;
            const auto coefficient = squared > state ? attack : release;
            // The same as coefficient * state + (1 - coefficient) * squared. From a state of 0, an
            // input of 1 gives about 0.0013 after one sample of attack.
            state = squared + coefficient * (state - squared);
            return std::sqrt (state);
        }

    private:
        // For 100 ms at 48000 Hz this is exp (-0.001309), about 0.99869. After 4800 samples, which
        // is 100 ms, the remaining distance has shrunk to exp (-2 pi), about 0.2 percent.
        static double coefficientFor (double timeMs) { return std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * timeMs)); }

        double attack = coefficientFor (100.0);
        double release = coefficientFor (1100.0);
        double state = 0.0;
    };

    double referenceLevel (double envelope0, double envelope1)
    {
        // Avoids dividing by zero. It comes first, so two silent channels also give 0 and not the
        // floor.
        if (envelope0 == 0.0)
            return 0.0;

        const auto ratio = envelope1 / (2.7 * envelope0);
        // Equal envelopes give 1 / 2.7, about -8.63 dB. A ratio of 0 has no finite logarithm and
        // goes straight to the floor.
        return ratio > 0.0 ? std::max (20.0 * std::log10 (ratio), -100.0) : -100.0;
    }

    double tone (int i, double amplitude, double frequency)
    {
        return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    }

    class GainReductionTaskTest : public ::testing::Test
    {
    protected:
        GainReductionTaskTest()
        {
            // Fills in samplesPerRun and intervalMs, which runAndCompare needs for its block size:
            // 960 samples at 48000 Hz.
            task.prepareTask (sampleRate, 512, samplesPerRun, intervalMs);
        }

        // Hands the task consecutive runs of the two signals and checks its level after
        // each against the reference's; returns the last level.
        float runAndCompare (const Signal& channel0, const Signal& channel1, int runs, double toleranceDb)
        {
            juce::AudioBuffer<float> block (2, samplesPerRun);
            // These start from silence, so they match the task only if it has not run before. Call
            // runAndCompare once per test.
            ReferenceEnvelope envelope0, envelope1;
            auto expected = 0.0;

            for (int run = 0; run < runs; ++run)
            {
                for (int i = 0; i < samplesPerRun; ++i)
                {
                    // Numbers samples across runs, so a tone keeps its phase from one block to the
                    // next.
                    const auto n = run * samplesPerRun + i;
                    // Rounded to float before use, so that the reference gets exactly the samples
                    // that the block holds.
                    const auto x0 = (float) channel0 (n);
                    const auto x1 = (float) channel1 (n);
                    block.setSample (0, i, x0);
                    block.setSample (1, i, x1);
                    // Overwritten for every sample; the value left after the loop belongs to the
                    // end of the run, where the task's level is read.
                    expected = referenceLevel (envelope0.process (x0), envelope1.process (x1));
                }

                task.runTask (block);
                EXPECT_NEAR (task.getLevel(), expected, toleranceDb) << "after run " << run;
            }

            return task.getLevel();
        }

        GainReductionMeter::BackgroundTask task { "Gain Reduction Meter Background Task" };
        int samplesPerRun = -1;
        int intervalMs = -1;
    };
} // namespace

TEST (GainReductionTask, StartsAtZeroDecibels)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    EXPECT_EQ (task.getLevel(), 0.0f);
}

TEST (GainReductionTask, ReportsTwentyMillisecondRunsEveryFourMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int samplesPerRun;
    };

    // 20 ms at 44099 Hz is 881.98 samples, and the expected 881 shows that the count is cut off,
    // not rounded.
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 }, Case { 44099.0, 881 } })
    {
        GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
        int samplesPerRun = -1, intervalMs = -1;
        task.prepareTask (c.sampleRate, 256, samplesPerRun, intervalMs);
        EXPECT_EQ (samplesPerRun, c.samplesPerRun) << c.sampleRate;
        EXPECT_EQ (intervalMs, 4) << c.sampleRate;
    }
}

TEST_F (GainReductionTaskTest, ASilentReferenceChannelGivesZeroDecibels)
{
    EXPECT_EQ (runAndCompare ([] (int) { return 0.0; }, [] (int i) { return tone (i, 0.5, 440.0); }, 3, 0.0), 0.0f);
}

TEST_F (GainReductionTaskTest, ASilentMeasuredChannelGivesTheFloor)
{
    EXPECT_EQ (runAndCompare ([] (int i) { return tone (i, 0.5, 440.0); }, [] (int) { return 0.0; }, 3, 0.0), -100.0f);
}

TEST_F (GainReductionTaskTest, IdenticalChannelsSettleAtOneOverTwoPointSeven)
{
    const Signal same = [] (int i) { return tone (i, 0.3, 997.0); };
    // Both envelopes are equal at every sample, so the ratio does not depend on how far they have
    // settled.
    EXPECT_NEAR (runAndCompare (same, same, 10, 1.0e-4), 20.0 * std::log10 (1.0 / 2.7), 1.0e-4);
}

TEST_F (GainReductionTaskTest, FollowsTheAttackAndReleaseOfTheMeasuredChannel)
{
    // Channel 1 jumps up, then falls back, against a steady reference: the level
    // follows the 100 ms attack and the 1.1 s release.
    const Signal reference = [] (int i) { return tone (i, 0.5, 440.0); };
    const Signal measured = [] (int i)
    {
        // With 960 samples per run, the jump up comes after 10 runs and the fall after 30. The 100
        // runs leave 1.4 s of release to follow.
        const auto amplitude = i < 9600 ? 0.2 : i < 28800 ? 0.9 : 0.05;
        return tone (i, amplitude, 613.0);
    };

    // The single-precision filter drifts from the reference by a few thousandths of a dB.
    runAndCompare (reference, measured, 100, 0.02);
}

TEST_F (GainReductionTaskTest, ALevelFarBelowTheReferenceStopsAtTheFloor)
{
    const Signal reference = [] (int i) { return tone (i, 0.5, 440.0); };
    // A millionth of the reference is -120 dB, and the factor 2.7 takes it to about -128.6 dB,
    // well under the floor of -100.
    const Signal faint = [] (int i) { return tone (i, 0.5e-6, 440.0); };

    EXPECT_EQ (runAndCompare (reference, faint, 3, 0.0), -100.0f);
}

TEST_F (GainReductionTaskTest, AnEmptyBlockGivesZeroDecibels)
{
    // Moves the level to the floor first, so that the 0 expected below must come from the empty
    // block and not from the starting value.
    runAndCompare ([] (int i) { return tone (i, 0.5, 440.0); }, [] (int) { return 0.0; }, 1, 0.0);
    ASSERT_EQ (task.getLevel(), -100.0f);

    task.runTask (juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (task.getLevel(), 0.0f);
}

// The processor's task is never prepared or started: it holds the shared thread
// object from construction to destruction and never sets it running.
TEST (GainReductionTask, TheProcessorsTaskHoldsTheSharedThreadAndNeverStartsIt)
{
    using SharedThread = juce::SharedResourcePointer<background_task_detail::TimeSliceBackgroundTask::TimeSliceThread>;
    SharedThread thread;
    // This count already includes the test's own pointer, which also keeps the thread object alive
    // after the processor is gone.
    const auto referencesBefore = thread.getReferenceCount();

    {
        auto processor = std::make_unique<VirozadedAudioProcessor>();

        EXPECT_EQ (thread.getReferenceCount(), referencesBefore + 1);
        // Holding the thread object is not the same as registering with it: no client has been
        // added.
        EXPECT_EQ (thread->getNumClients(), 0);
        EXPECT_FALSE (thread->isThreadRunning());
    }

    EXPECT_EQ (thread.getReferenceCount(), referencesBefore);
}
