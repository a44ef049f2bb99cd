#include "editor/GainReductionMeter.h"
#include "processor/GainReductionMeterTask.h"
#include "resources/artwork/Artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    constexpr int frameCount = 77;
    constexpr int frameHeight = 261;
    constexpr int paintsPerRamp = 20;
    constexpr double sampleRate = 48000.0;

    // The task with its activation flag in view, and able to take the place of a
    // producer: its history is sized and marked prepared, so that it really runs.
    class ObservedTask final : public GainReductionMeter::BackgroundTask
    {
    public:
        ObservedTask()
            : GainReductionMeter::BackgroundTask ("Gain Reduction Meter Background Task")
        {
            prepareTask (sampleRate, 512, runLength, waitMs);
        }

        bool activeFlag() const { return isActive.load(); }

        void makePrepared()
        {
            history.assign (2, std::vector<float> ((size_t) (2 * runLength)));
            workBuffer.setSize (2, runLength);
            samplesPerRun = runLength;
            intervalMs = waitMs;
            isPrepared = true;
        }

        // Leaves the level at 20 log10 (ratio / 2.7) dB, channel 1 against channel 0.
        void settleAtRatio (double ratio)
        {
            juce::AudioBuffer<float> block (2, runLength);

            for (int i = 0; i < runLength; ++i)
            {
                const auto x = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate);
                block.setSample (0, i, (float) x);
                block.setSample (1, i, (float) (ratio * x));
            }

            runTask (block);
        }

    private:
        int runLength = 0;
        int waitMs = 0;
    };

    // A strip of 77 bands, each filled with a colour of its own, that the test puts in
    // the image cache under the compiled-in strip's address, where the meter looks.
    class TestStrip
    {
    public:
        TestStrip()
            : image (juce::Image::ARGB, 539, frameCount * frameHeight, true, juce::SoftwareImageType())
        {
            juce::Graphics g (image);

            for (int frame = 0; frame < frameCount; ++frame)
            {
                g.setColour (colourOf (frame));
                g.fillRect (0, image.getHeight() - frameHeight * (frame + 1), 531, frameHeight);
            }

            // Columns that the meter must not draw from.
            g.setColour (juce::Colours::black);
            g.fillRect (531, 0, image.getWidth() - 531, image.getHeight());

            juce::ImageCache::releaseUnusedImages();
            juce::ImageCache::addImageToCache (image, (juce::int64) (juce::pointer_sized_int) resources::meterStrip);
        }

        ~TestStrip()
        {
            image = {};
            juce::ImageCache::releaseUnusedImages();
        }

        static juce::Colour colourOf (int frame) { return juce::Colour::fromRGB ((juce::uint8) (3 * frame), 200, (juce::uint8) (255 - 3 * frame)); }

        // The band an image drawn by the meter shows, or -1 when it is not exactly one
        // band stretched over 539 x 261 pixels at the top-left corner.
        static int frameShownBy (const juce::Image& drawn)
        {
            const auto frame = drawn.getPixelAt (269, 130).getRed() / 3;

            if (frame >= frameCount)
                return -1;

            const auto colour = colourOf (frame);

            // The band's first and last rows, and columns beyond the source's 531.
            const std::pair<int, int> inside[] = { { 269, 0 }, { 269, 260 }, { 0, 130 }, { 534, 130 } };
            const std::pair<int, int> outside[] = { { 540, 130 }, { 269, 262 } };

            for (const auto& [x, y] : inside)
                if (drawn.getPixelAt (x, y) != colour)
                    return -1;

            for (const auto& [x, y] : outside)
                if (! drawn.getPixelAt (x, y).isTransparent())
                    return -1;

            return frame;
        }

    private:
        juce::Image image;
    };

    // The frame for a level, from the strip's layout: 77 bands over 30 dB, 0 dB at
    // the bottom, the top band for -30 dB and below.
    int referenceFrame (double levelDb)
    {
        const auto fraction = std::clamp ((levelDb + 30.0) / 30.0, 0.0, 1.0);
        return std::min ((int) std::floor ((1.0 - fraction) * frameCount), frameCount - 1);
    }

    class GainReductionMeterTest : public ::testing::Test
    {
    protected:
        // Paints the meter as often as asked and says which frame each paint showed.
        static std::vector<int> paintFrames (GainReductionMeter& meter, int paints)
        {
            std::vector<int> frames;

            for (int i = 0; i < paints; ++i)
            {
                juce::Image image (juce::Image::ARGB, 560, 280, true, juce::SoftwareImageType());
                {
                    juce::Graphics g (image);
                    meter.paint (g);
                }
                frames.push_back (TestStrip::frameShownBy (image));
            }

            return frames;
        }

        // The frames of a linear ramp from 0 dB to the target in 20 paints.
        static std::vector<int> referenceRamp (double target, int paints)
        {
            std::vector<int> frames;

            for (int i = 1; i <= paints; ++i)
                frames.push_back (referenceFrame (target * std::min (i, paintsPerRamp) / paintsPerRamp));

            return frames;
        }

        TestStrip strip;
        ObservedTask task;
    };
} // namespace

TEST (GainReductionMeterStrip, HoldsSeventySevenBandsOfTheDrawnSize)
{
    const auto strip = juce::ImageFileFormat::loadFrom (resources::meterStrip, (size_t) resources::meterStripSize);
    ASSERT_TRUE (strip.isValid());
    EXPECT_EQ (strip.getHeight(), frameCount * frameHeight);
    EXPECT_GE (strip.getWidth(), 531);
}

TEST_F (GainReductionMeterTest, ATaskThatNeverRunsShowsTheBottomBandAtEveryPaint)
{
    GainReductionMeter meter (task);
    EXPECT_EQ (paintFrames (meter, 30), std::vector<int> (30, 0));
}

TEST_F (GainReductionMeterTest, AStepToMinusFifteenDecibelsRampsOverTwentyPaints)
{
    GainReductionMeter meter (task);
    ASSERT_EQ (paintFrames (meter, 3), std::vector<int> (3, 0));

    task.settleAtRatio (2.7 * std::pow (10.0, -15.0 / 20.0));
    ASSERT_NEAR (task.getLevel(), -15.0, 1.0e-3);

    const auto frames = paintFrames (meter, 25);
    EXPECT_EQ (frames, referenceRamp (task.getLevel(), 25));
    EXPECT_EQ (frames.front(), 1);
    EXPECT_EQ (frames[paintsPerRamp - 2], 36);
    EXPECT_EQ (frames[paintsPerRamp - 1], 38);
}

TEST_F (GainReductionMeterTest, TheFloorShowsTheTopBand)
{
    GainReductionMeter meter (task);
    task.settleAtRatio (0.0);
    ASSERT_EQ (task.getLevel(), -100.0f);

    const auto frames = paintFrames (meter, 25);
    EXPECT_EQ (frames, referenceRamp (-100.0, 25));
    EXPECT_EQ (frames.back(), frameCount - 1);
}

TEST_F (GainReductionMeterTest, KeepsItsTaskActiveForItsLifeOnly)
{
    {
        GainReductionMeter meter (task);
        EXPECT_TRUE (task.activeFlag());
        EXPECT_TRUE (meter.isTimerRunning());
        EXPECT_EQ (meter.getTimerInterval(), 20);
        EXPECT_FALSE (task.isRegistered()) << "an unprepared task must not run";
    }

    EXPECT_FALSE (task.activeFlag());
}

// A prepared task runs on a thread of the test's own, which notes, as it stops on
// the task's leaving, whether the meter's timer is still running.
TEST (GainReductionMeterLifetime, SwitchesTheTaskOffBeforeTheTimerStops)
{
    class WatchingThread final : public juce::TimeSliceThread
    {
    public:
        WatchingThread()
            : juce::TimeSliceThread ("Watching analysis thread")
        {
        }

        void run() override
        {
            juce::TimeSliceThread::run();

            if (auto* meter = watchedMeter.load())
                timerRanAtStop = meter->isTimerRunning();
        }

        std::atomic<GainReductionMeter*> watchedMeter { nullptr };
        std::atomic<bool> timerRanAtStop { false };
    };

    WatchingThread thread;
    ObservedTask task;
    task.makePrepared();
    task.moveToThread (&thread);

    auto meter = std::make_unique<GainReductionMeter> (task);
    thread.watchedMeter = meter.get();
    EXPECT_TRUE (task.isRegistered());
    EXPECT_TRUE (thread.isThreadRunning());

    meter.reset();

    EXPECT_FALSE (task.activeFlag());
    EXPECT_FALSE (task.isRegistered());
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_TRUE (thread.timerRanAtStop.load());
}
