/*
 * Deletes tasks while the background thread is busy inside them and checks that no run starts
 * afterwards. The task counts a run as it begins and then works on its own memory for half a
 * millisecond, which gives the test time to delete it mid-run. The counter belongs to the test, so
 * it can still be read once the task is gone.
 */
#include "engine/BackgroundTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using TaskBase = AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;

    // A prepared task whose every run works on a member of its own for a while, so
    // that a deletion lands inside a run.
    class BusyTask final : public TaskBase
    {
    public:
        explicit BusyTask (std::atomic<int>& runsToCount)
            : TaskBase ("Busy task")
            , runs (runsToCount)
        {
            history.assign (2, std::vector<float> (2 * blockLength, 0.5f));
            workBuffer.setSize (2, blockLength);
            samplesPerRun = blockLength;
            // With no pause between runs the thread is nearly always inside one, which makes the
            // deletion likely to meet a run in progress.
            intervalMs = 0;
            isPrepared = true;
        }

        ~BusyTask() override
        {
            // Must finish before sums is destroyed, because a run in progress is still writing to
            // it.
            stopTask();
        }

        void prepareTask (double, int, int&, int&) override {}

        void runTask (const juce::AudioBuffer<float>& block) override
        {
            // Counted at the start, so a waiting test wakes while the work below is still going
            // on.
            runs.fetch_add (1);
            const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (500);

            while (std::chrono::steady_clock::now() < end)
                for (int i = 0; i < blockLength; ++i)
                    sums[(size_t) i] += block.getSample (i % 2, i);
        }

    private:
        static constexpr int blockLength = 64;
        std::atomic<int>& runs;
        std::vector<double> sums = std::vector<double> ((size_t) blockLength);
    };

    bool waitForRuns (const std::atomic<int>& runs, int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (runs.load() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            // Yields instead of sleeping, since a sleep could outlast the half millisecond of the
            // run it is meant to catch.
            std::this_thread::yield();
        }

        return true;
    }
} // namespace

TEST (BackgroundTaskThreads, ATaskDeletedWhileItRunsIsLeftAloneOnceItsRunEnds)
{
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<int> runs{ 0 };
        auto task = std::make_unique<BusyTask> (runs);
        task->setActive (true);

        // Deleted inside its first run, or just after one of the next few.
        ASSERT_TRUE (waitForRuns (runs, 1 + round % 3));
        task.reset();

        const auto runsAtDeletion = runs.load();
        // Two milliseconds is room for about four runs, so a task that was still being called
        // would raise the count.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_EQ (runs.load(), runsAtDeletion);
    }
}
