/*
 * Drives a background task through a probe subclass and checks when it joins and leaves its thread
 * and what its analysis is handed. A test fills the probe's history, marks it prepared and calls
 * setActive, which registers it with a thread object that all tasks share; the thread's runs then
 * reach runTask, where the probe keeps a copy and counts. Most tests hold a pointer to the shared
 * thread as well, so that it can still be inspected after the task has left. The block tests skip
 * the thread and run the task directly on the test's own thread.
 */
#include "engine/BackgroundTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
    using TaskBase = AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;
    using SharedThread = juce::SharedResourcePointer<background_task_detail::TimeSliceBackgroundTask::TimeSliceThread>;

    // The condition is tested before the deadline, so one that already holds returns at once.
    // Otherwise it is polled about once a millisecond, and after five seconds the result is false,
    // which the calling test turns into a failure.
    bool waitUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    // A task that fills its own history the way a producer would and keeps what its
    // analysis was handed.
    class ProbeTask final : public TaskBase
    {
    public:
        ProbeTask()
            : TaskBase ("Probe task")
        {
        }

        ~ProbeTask() override
        {
            // Has to happen in this destructor and not in a base one: once it returns, lastBlock
            // and runs are destroyed and a virtual call no longer reaches this runTask.
            stopTask();
        }

        void prepareTask (double, int samplesPerBlock, int& runLength, int& waitMs) override
        {
            runLength = samplesPerBlock;
            waitMs = 10;
        }

        void runTask (const juce::AudioBuffer<float>& block) override
        {
            lastBlock.makeCopyOf (block);
            lastBlockWasMarkedClear = block.hasBeenCleared();
            // Counted last, so a test that sees the count rise knows that the block has already
            // been stored.
            ++runs;
        }

        // Channel c's ring position p holds 100 (c + 1) + p, at index p and p + N.
        void fill (int channels, int positions, int runLength, int blockLength, int waitMs)
        {
            // With the ring stored twice, up to N samples from any position in the first half lie
            // in one piece. For N = 8, five samples from position 5 are indices 5 to 9, and 8 and
            // 9 repeat positions 0 and 1.
            history.assign ((size_t) channels, std::vector<float> ((size_t) (2 * positions)));

            for (int c = 0; c < channels; ++c)
                for (int p = 0; p < positions; ++p)
                    history[(size_t) c][(size_t) p] = history[(size_t) c][(size_t) (p + positions)] = ringValue (c, p);

            workBuffer.setSize (channels, blockLength);
            samplesPerRun = runLength;
            intervalMs = waitMs;
            // Stands in for the preparation a real task goes through. Call fill before setActive,
            // because the thread may read the history and the work buffer as soon as the task is
            // registered.
            isPrepared = true;
        }

        // Leaves stale samples in the work buffer, as an earlier run would have.
        void dirtyWorkBuffer()
        {
            // The value -1 is neither a ring value nor zero, so a sample the run fails to write
            // shows up. Asking for a write pointer also drops JUCE's cleared mark, so a mark seen
            // later was set by the run.
            for (int c = 0; c < workBuffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (workBuffer.getWritePointer (c), -1.0f, workBuffer.getNumSamples());
        }

        // Channel 0 gives 100, 101 and so on, channel 1 gives 200, 201. Values stay distinct for
        // rings of up to 100 positions and are exact as floats, so they can be compared for
        // equality.
        static float ringValue (int channel, int position) { return (float) (100 * (channel + 1) + position); }

        void setWritePosition (int position) { writePosition = position; }
        bool activeFlag() const { return isActive.load(); }

        juce::AudioBuffer<float> lastBlock;
        bool lastBlockWasMarkedClear = false;
        std::atomic<int> runs { 0 };
    };

    // A client that only marks a thread object; the thread it sits on is never started.
    class MarkerClient final : public juce::TimeSliceClient
    {
    public:
        int useTimeSlice() override { return 1000; }
    };
} // namespace

TEST (BackgroundTask, AnUnpreparedTaskOnlyRecordsTheRequest)
{
    SharedThread thread;
    ProbeTask task;

    // Without fill the task is not prepared, so the wish to be active is stored while the thread
    // gets no client and is not started.
    task.setActive (true);

    EXPECT_TRUE (task.activeFlag());
    EXPECT_FALSE (task.isRegistered());
    EXPECT_EQ (thread->getNumClients(), 0);
    EXPECT_FALSE (thread->isThreadRunning());

    task.setActive (false);
    EXPECT_FALSE (task.activeFlag());
    EXPECT_EQ (task.runs.load(), 0);
}

TEST (BackgroundTask, APreparedTaskRegistersOnceAndItsLeavingStopsTheThread)
{
    SharedThread thread;
    ProbeTask task;
    task.fill (2, 8, 4, 4, 1000);

    task.setActive (true);
    // The repeated call must not add a second client or disturb the first registration.
    task.setActive (true);

    EXPECT_TRUE (task.isRegistered());
    EXPECT_EQ (thread->getNumClients(), 1);
    EXPECT_TRUE (thread->isThreadRunning());
    EXPECT_EQ (thread->getThreadName(), "Audio UI Background Thread");
    EXPECT_TRUE (waitUntil ([&] { return task.runs.load() > 0; }));

    // The checks below do not wait, so the client must be gone and the thread stopped by the time
    // this call returns.
    task.setActive (false);

    EXPECT_FALSE (task.activeFlag());
    EXPECT_FALSE (task.isRegistered());
    EXPECT_EQ (thread->getNumClients(), 0);
    EXPECT_FALSE (thread->isThreadRunning());
}

TEST (BackgroundTask, DestroyingARegisteredTaskLeavesTheThreadAndStopsIt)
{
    SharedThread thread;

    {
        ProbeTask task;
        // After its first run the task is not due again for ten seconds, so it is destroyed while
        // the thread is idle between runs.
        task.fill (1, 4, 2, 2, 10000);
        task.setActive (true);
        ASSERT_TRUE (waitUntil ([&] { return task.runs.load() > 0; }));
    }

    EXPECT_EQ (thread->getNumClients(), 0);
    EXPECT_FALSE (thread->isThreadRunning());
}

TEST (BackgroundTask, ARegisteredTaskMovesToAnotherThread)
{
    SharedThread shared;
    // Declared before the task so that it is destroyed after it; the task may still be registered
    // here if the test ends early.
    juce::TimeSliceThread other ("Other analysis thread");
    ProbeTask task;
    task.fill (1, 4, 2, 2, 1000);
    task.setActive (true);

    task.moveToThread (&other);

    EXPECT_EQ (shared->getNumClients(), 0);
    EXPECT_FALSE (shared->isThreadRunning());
    EXPECT_TRUE (other.contains (&task));
    EXPECT_TRUE (other.isThreadRunning());

    task.setActive (false);
    EXPECT_EQ (other.getNumClients(), 0);
    EXPECT_FALSE (other.isThreadRunning());
}

TEST (BackgroundTask, TheTaskLoopRunsOnAThreadOfItsOwnUntilItIsAskedToExit)
{
    // Calls the task's loop directly, with no setActive and no registration, so the shared thread
    // must stay stopped throughout.
    class OwnThread final : public juce::Thread
    {
    public:
        explicit OwnThread (ProbeTask& taskToRun)
            : juce::Thread ("Own task thread")
            , task (taskToRun)
        {
        }

        void run() override { task.runTaskLoop(); }

    private:
        ProbeTask& task;
    };

    SharedThread shared;
    ProbeTask task;
    task.fill (1, 4, 2, 2, 1);
    OwnThread thread (task);

    thread.startThread();
    EXPECT_TRUE (waitUntil ([&] { return task.runs.load() >= 3; }));
    // A timeout of -1 waits without limit, so the test gets past this line only if the loop
    // notices the request to exit.
    EXPECT_TRUE (thread.stopThread (-1));
    EXPECT_FALSE (shared->isThreadRunning());
}

// In the cases below samplesPerRun exceeds neither positions nor blockLength, and writePosition
// lies between 0 and positions - 1.
struct RunCase
{
    int positions, writePosition, samplesPerRun, blockLength;
};

class BackgroundTaskRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P (BackgroundTaskRun, CopiesTheNewestSamplesInTimeOrderAndZeroesTheRest)
{
    const auto run = GetParam();
    ProbeTask task;
    task.fill (2, run.positions, run.samplesPerRun, run.blockLength, 7);
    task.setWritePosition (run.writePosition);
    task.dirtyWorkBuffer();

    // The run returns the interval given to fill, the time in milliseconds until the next run is
    // due.
    EXPECT_EQ (task.runBackgroundTask(), 7);

    ASSERT_EQ (task.lastBlock.getNumChannels(), 2);
    ASSERT_EQ (task.lastBlock.getNumSamples(), run.blockLength);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < run.blockLength; ++i)
        {
            // The i-th of the newest samples, oldest first, ends just before writePosition.
            const auto position = ((run.writePosition - run.samplesPerRun + i) % run.positions + run.positions) % run.positions;
            // In the first case N is 8, writePosition 2 and samplesPerRun 5. For i = 0 the
            // remainder of -3 is -3 in C++, and adding 8 gives position 5. Channel 0 therefore
            // expects 105, 106, 107, 100, 101.
            const auto expected = i < run.samplesPerRun ? ProbeTask::ringValue (c, position) : 0.0f;
            EXPECT_EQ (task.lastBlock.getSample (c, i), expected) << "channel " << c << ", sample " << i;
        }
    }

    // JUCE treats a buffer marked clear as silence, so the mark must not survive on a block that
    // holds copied samples, even if its tail is zero.
    EXPECT_EQ (task.lastBlockWasMarkedClear, run.samplesPerRun == 0);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          BackgroundTaskRun,
                          ::testing::Values (RunCase { 8, 2, 5, 5 },   // wraps: starts at writePosition - samplesPerRun + N
                                             RunCase { 8, 7, 3, 6 },   // no wrap, shorter than the block
                                             RunCase { 8, 0, 8, 8 },   // the whole ring
                                             RunCase { 8, 3, 3, 3 },   // starts at the ring's first position
                                             RunCase { 1, 0, 1, 4 },   // a ring of one position
                                             RunCase { 8, 5, 0, 4 })); // nothing to copy: cleared and marked clear

TEST (BackgroundTask, TasksShareOneThreadObjectThatGoesWithTheLast)
{
    auto first = std::make_unique<ProbeTask>();
    auto second = std::make_unique<ProbeTask>();
    first->fill (1, 4, 2, 2, 1000);
    second->fill (1, 4, 2, 2, 1000);
    MarkerClient marker;

    {
        SharedThread thread;
        // One reference for each of the two tasks and one for this pointer.
        EXPECT_EQ (thread.getReferenceCount(), 3);

        first->setActive (true);
        second->setActive (true);
        EXPECT_EQ (thread->getNumClients(), 2);

        // The thread keeps running while a client is left.
        first->setActive (false);
        EXPECT_TRUE (thread->isThreadRunning());
        second->setActive (false);
        EXPECT_FALSE (thread->isThreadRunning());

        // The marker identifies this thread object. Comparing addresses would not do, since a new
        // object can be given the address of a deleted one.
        thread->addTimeSliceClient (&marker);
    }

    first.reset();

    {
        SharedThread thread;
        EXPECT_TRUE (thread->contains (&marker)) << "the thread object went while a task still held it";
        EXPECT_EQ (thread.getReferenceCount(), 2);
    }

    second.reset();

    SharedThread thread;
    EXPECT_EQ (thread.getReferenceCount(), 1);
    EXPECT_FALSE (thread->contains (&marker)) << "the thread object outlived its last task";
    // Matters if the check above fails: a surviving thread object would keep a pointer to the
    // marker after the test has ended. Removing a client that is not listed does nothing.
    thread->removeTimeSliceClient (&marker);
}
