#include "BareProcessor.h"

#include "engine/ParameterManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using testing_support::BareProcessor;

    // Long enough for any machine and sanitizer; waited out only when a change blocks
    // where it must not.
    constexpr int patienceMs = 10000;

    // Written only on the queued path, which holds the manager's lock, and read after
    // the other threads have been joined.
    struct RecordingListener final : ParameterManager::Listener
    {
        void handleParameterChange (const juce::String& id) override { ids.add (id); }

        juce::StringArray ids;
    };

    ParameterManager::ParamData makeRecord (const juce::String& id)
    {
        ParameterManager::ParamData record;
        record.id = id;
        record.name = id;
        return record;
    }

    // Changes a parameter on a thread of its own and tells when it is done.
    class ChangeOnAnotherThread
    {
    public:
        ChangeOnAnotherThread (ParameterManager& manager, juce::String idToChange, float value)
            : thread ([this, &manager, id = std::move (idToChange), value]
                      {
                          started.signal();
                          manager.setParameter (id, value, true);
                          finished.signal();
                      })
        {
            started.wait();
        }

        ~ChangeOnAnotherThread() { thread.join(); }

        bool hasFinishedWithin (int milliseconds) { return finished.wait (milliseconds); }

    private:
        juce::WaitableEvent started, finished;
        std::thread thread;
    };

    class ParameterManagerThreads : public ::testing::Test
    {
    protected:
        ParameterManagerThreads()
        {
            auto direct = makeRecord ("direct");
            direct.callOnChangeDirectly = true;
            direct.onChange = [this] (float value) { directValues.push_back (value); };

            auto trigger = makeRecord ("trigger");
            trigger.onChange = [this] (float)
            {
                if (duringFlush)
                    duringFlush();
            };

            manager.init ({ direct, makeRecord ("queued"), trigger }, processor, "avpts", nullptr);
        }

        // Runs a flush that is still delivering while the action runs on this thread.
        void flushWhile (std::function<void()> action)
        {
            // A new value each time, or the state would not report the change.
            manager.setParameter ("trigger", manager.getValue ("trigger") > 0.5f ? 0.0f : 1.0f, true);
            listener.ids.clear();
            duringFlush = std::move (action);
            manager.flushChanges();
            duringFlush = nullptr;
        }

        BareProcessor processor;
        RecordingListener listener;
        ParameterManager manager{ &listener };
        std::vector<float> directValues;
        std::function<void()> duringFlush;
    };
} // namespace

// The flush holds the lock and has marked itself as running: another thread's change
// must neither wait for it nor be listed.
TEST_F (ParameterManagerThreads, ChangesFromAnotherThreadAreDroppedWhileAFlushRuns)
{
    const struct
    {
        const char* id;
    } cases[] = { { "queued" }, { "direct" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        bool finishedDuringFlush = false;
        std::unique_ptr<ChangeOnAnotherThread> change;

        flushWhile ([&]
                    {
                        change = std::make_unique<ChangeOnAnotherThread> (manager, c.id, 0.5f);
                        finishedDuringFlush = change->hasFinishedWithin (patienceMs);
                    });

        change.reset();
        EXPECT_TRUE (finishedDuringFlush) << "the change waited for the flush";
        EXPECT_EQ (manager.getValue (c.id), 0.5f) << "the parameter itself still moves";
        EXPECT_TRUE (listener.ids.isEmpty());
        EXPECT_TRUE (directValues.empty());

        // Nothing was listed for a later flush either.
        manager.flushChanges();
        EXPECT_TRUE (listener.ids.isEmpty());
    }
}

// Without a flush, a queued change waits for whoever holds the lock and is then
// announced and listed; a direct change never takes the lock at all.
TEST_F (ParameterManagerThreads, AnOwnerOfTheLockHoldsBackOnlyTheQueuedPath)
{
    {
        const juce::ScopedLock heldByOwner (manager.getLock());

        ChangeOnAnotherThread direct (manager, "direct", 0.75f);
        EXPECT_TRUE (direct.hasFinishedWithin (patienceMs)) << "the direct path waited for the lock";

        ChangeOnAnotherThread queued (manager, "queued", 0.25f);
        EXPECT_FALSE (queued.hasFinishedWithin (200)) << "the queued path went past the lock";

        const juce::ScopedUnlock letGo (manager.getLock());
        EXPECT_TRUE (queued.hasFinishedWithin (patienceMs));
    }

    EXPECT_EQ (directValues, (std::vector<float>{ 0.75f }));
    EXPECT_EQ (listener.ids, juce::StringArray ({ "queued" }));

    listener.ids.clear();
    manager.flushChanges();
    EXPECT_EQ (listener.ids, juce::StringArray ({ "queued" }));
}

// Both paths at full speed on two threads while a third flushes over and over; the
// sanitizer build checks that nothing is shared without the lock.
TEST_F (ParameterManagerThreads, TwoChangingThreadsAndAFlushingOne)
{
    constexpr int numChanges = 20000;
    std::atomic<bool> changing{ true };

    std::thread queuedChanges ([this]
                               {
                                   for (int i = 1; i <= numChanges; ++i)
                                       manager.setParameter ("queued", static_cast<float> (i % 2), true);
                               });

    std::thread directChanges ([this]
                               {
                                   for (int i = 1; i <= numChanges; ++i)
                                       manager.setParameter ("direct", static_cast<float> (i) / numChanges, true);
                               });

    std::thread flushes ([this, &changing]
                         {
                             while (changing.load())
                                 manager.flushChanges();
                         });

    queuedChanges.join();
    directChanges.join();
    changing = false;
    flushes.join();

    // Whatever a flush dropped, the direct changes that arrived came in their order.
    EXPECT_LE (directValues.size(), static_cast<size_t> (numChanges));
    EXPECT_TRUE (std::is_sorted (directValues.begin(), directValues.end()));
    EXPECT_EQ (manager.getValue ("direct"), 1.0f);

    for (const auto& id : listener.ids)
        EXPECT_EQ (id, "queued");

    // Once every thread has stopped, the list holds the queued ID at most once.
    listener.ids.clear();
    manager.flushChanges();
    EXPECT_LE (listener.ids.size(), 1);
    listener.ids.clear();
    manager.flushChanges();
    EXPECT_TRUE (listener.ids.isEmpty());
}
