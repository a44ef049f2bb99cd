/*
 * Runs background tasks as clients of one time-slice thread. Registering a task starts the thread
 * if it is idle, and the last client to leave stops it. While registered, a task is called through
 * useTimeSlice, whose result sets the delay before its next turn.
 */
#include "engine/BackgroundTask.h"

namespace background_task_detail
{
    TimeSliceBackgroundTask::TimeSliceThread::TimeSliceThread()
        : juce::TimeSliceThread ("Audio UI Background Thread")
    {
    }

    TimeSliceBackgroundTask::TimeSliceBackgroundTask (const juce::String&)
        : timeSliceThread (&sharedThread.get())
    {
    }

    TimeSliceBackgroundTask::~TimeSliceBackgroundTask() = default;

    int TimeSliceBackgroundTask::useTimeSlice()
    {
        return runBackgroundTask();
    }

    bool TimeSliceBackgroundTask::isRegistered() const
    {
        for (int i = 0; i < timeSliceThread->getNumClients(); ++i)
            if (timeSliceThread->getClient (i) == this)
                return true;

        return false;
    }

    void TimeSliceBackgroundTask::registerWithThread()
    {
        // A delay of 0 makes the first run due at once.
        timeSliceThread->addTimeSliceClient (this, 0);

        if (! timeSliceThread->isThreadRunning())
            timeSliceThread->startThread();
    }

    void TimeSliceBackgroundTask::unregisterFromThread()
    {
        // Returns only once a run of this task in progress has finished.
        timeSliceThread->removeTimeSliceClient (this);

        // The -1 means waiting without a time limit for the thread to end.
        if (timeSliceThread->getNumClients() == 0)
            timeSliceThread->stopThread (-1);
    }

    void TimeSliceBackgroundTask::moveToThread (juce::TimeSliceThread* newThread)
    {
        if (isRegistered())
        {
            // Must come before the pointer changes, since unregistering acts on whichever thread
            // the pointer names.
            unregisterFromThread();
            timeSliceThread = newThread;
            registerWithThread();
        }
        else
        {
            timeSliceThread = newThread;
        }
    }

    void TimeSliceBackgroundTask::runTaskLoop()
    {
        // Null on a thread that juce::Thread did not start, such as the message thread; the loop
        // then never begins.
        auto* thread = juce::Thread::getCurrentThread();
        jassert (thread != nullptr);

        if (thread == nullptr)
            return;

        while (! thread->threadShouldExit())
            thread->wait (runBackgroundTask());
    }
} // namespace background_task_detail

template class AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;
