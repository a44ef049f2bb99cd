#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace background_task_detail
{
    // A time-slice client served by the one "Audio UI Background Thread" that all
    // tasks of the module share. The thread object lives as long as any task does
    // and runs only while some task is registered with it.
    class TimeSliceBackgroundTask : public juce::TimeSliceClient
    {
    public:
        class TimeSliceThread : public juce::TimeSliceThread
        {
        public:
            TimeSliceThread();
        };

        // The name is only for the caller's benefit; it is not kept.
        explicit TimeSliceBackgroundTask (const juce::String& name);
        ~TimeSliceBackgroundTask() override;

        int useTimeSlice() override;

        // One run of the task; returns how many milliseconds to wait before the next.
        virtual int runBackgroundTask() = 0;

        bool isRegistered() const;

        // Joins the thread and starts it if it is not running yet.
        void registerWithThread();

        // Leaves the thread and stops it, waiting for it to end, when no client is left.
        void unregisterFromThread();

        // Changes the thread the task uses; a registered task moves along at once.
        void moveToThread (juce::TimeSliceThread* newThread);

        // The body for a task driven by a juce::Thread of its own rather than the
        // shared one: runs until that thread is asked to exit.
        void runTaskLoop();

    private:
        juce::SharedResourcePointer<TimeSliceThread> sharedThread;
        juce::TimeSliceThread* timeSliceThread = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSliceBackgroundTask)
    };
} // namespace background_task_detail

// An analysis of recent audio, run away from the audio and message threads. The
// history is a mirrored ring per channel: an array of 2N floats has N positions,
// and position p is kept at index p and again at p + N, so the newest samples
// are always one contiguous copy.
//
// Whoever fills the history keeps one array per work-buffer channel, each of 2N
// floats with N >= 1, writePosition just after the newest sample, and
// samplesPerRun at most N and at most the work buffer's length; then sets
// isPrepared. Every derived destructor calls stopTask first.
template <typename Base>
class AudioUIBackgroundTask : public Base
{
public:
    explicit AudioUIBackgroundTask (const juce::String& name);
    ~AudioUIBackgroundTask() override;

    // Copies the newest samplesPerRun samples of each channel into the work buffer,
    // hands it to runTask and returns intervalMs. Allocates nothing.
    int runBackgroundTask() override;

    // Reports in the two out-arguments how many samples each run must see and how
    // long the thread waits between runs.
    virtual void prepareTask (double sampleRate, int samplesPerBlock, int& samplesPerRun, int& intervalMs) = 0;

    virtual void taskHook() {}

    virtual void runTask (const juce::AudioBuffer<float>& block) = 0;

    // Records the request; an active task runs on the thread only once it is prepared.
    void setActive (bool shouldBeActive);

protected:
    // Takes the task off its thread and returns once a run in progress has ended.
    // Every derived destructor calls it first: the thread would otherwise go on
    // running the task while the derived part is destroyed, and call its pure
    // runTask once that part has gone.
    void stopTask();

    std::vector<std::vector<float>> history;
    int writePosition = 0;
    std::atomic<bool> isActive { false };
    bool isPrepared = false;
    int samplesPerRun = 0;
    int intervalMs = 0;
    juce::AudioBuffer<float> workBuffer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioUIBackgroundTask)
};

template <typename Base>
AudioUIBackgroundTask<Base>::AudioUIBackgroundTask (const juce::String& name)
    : Base (name)
{
}

template <typename Base>
AudioUIBackgroundTask<Base>::~AudioUIBackgroundTask()
{
    // A derived destructor that did not call stopTask has let the thread run a task
    // that was half destroyed.
    jassert (! this->isRegistered());

    // Whether or not the task was active: the thread must not run it once the buffers go.
    stopTask();
}

template <typename Base>
void AudioUIBackgroundTask<Base>::stopTask()
{
    if (this->isRegistered())
        this->unregisterFromThread();
}

template <typename Base>
int AudioUIBackgroundTask<Base>::runBackgroundTask()
{
    workBuffer.clear();

    for (int channel = 0; channel < workBuffer.getNumChannels(); ++channel)
    {
        jassert ((size_t) channel < history.size());
        const auto& channelHistory = history[(size_t) channel];
        const auto positions = (int) (channelHistory.size() / 2);

        if (samplesPerRun <= 0 || positions <= 0)
            continue;

        auto start = (writePosition - samplesPerRun) % positions;

        if (start < 0)
            start += positions;

        workBuffer.copyFrom (channel, 0, channelHistory.data() + start, samplesPerRun);
    }

    runTask (workBuffer);
    return intervalMs;
}

template <typename Base>
void AudioUIBackgroundTask<Base>::setActive (bool shouldBeActive)
{
    isActive.exchange (shouldBeActive);

    if (! shouldBeActive)
    {
        if (this->isRegistered())
            this->unregisterFromThread();
    }
    else if (isPrepared && ! this->isRegistered())
    {
        this->registerWithThread();
    }
}

// The one instantiation, compiled once in BackgroundTask.cpp.
extern template class AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;
