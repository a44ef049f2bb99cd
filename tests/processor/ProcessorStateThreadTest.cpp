#include "MessageLoop.h"
#include "PresetTestSupport.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    // Counts the values that the parameter state's timer writes into its tree on the
    // message thread.
    struct TimerWrites final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property.toString() == "value" && juce::MessageManager::existsAndIsCurrentThread())
                ++count;
        }

        std::atomic<int> count { 0 };
    };
}

// A VST3 host on Linux asks for the state and restores it on its own thread, while
// JUCE's message thread moves the parameters and runs the parameter state's timer.
TEST (ProcessorStateThreads, AHostThreadSavesAndRestoresWhileTheMessageThreadMovesParameters)
{
    {
        VirozadedAudioProcessor processor;
        auto& state = processor.getValueTreeState();
        auto* drive = state.getParameter ("predrive");
        auto* trim = state.getParameter ("inTrimgain");

        TimerWrites timerWrites;
        state.state.addListener (&timerWrites);

        std::atomic<bool> hostDone { false };
        std::atomic<int> emptyStates { 0 };

        // Until the timer has written into the tree a good many times meanwhile.
        std::thread host ([&]
                          {
                              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

                              for (int round = 0; round < 300 || (timerWrites.count < 10 && std::chrono::steady_clock::now() < deadline); ++round)
                              {
                                  juce::MemoryBlock saved;
                                  processor.getStateInformation (saved);

                                  if (saved.isEmpty())
                                      ++emptyStates;

                                  processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

                                  // Leaves the timer moved values to write now and then.
                                  std::this_thread::sleep_for (std::chrono::milliseconds (round % 4));
                              }

                              hostDone = true;
                          });

        for (int step = 0; ! hostDone; ++step)
        {
            drive->setValueNotifyingHost (static_cast<float> (step % 100) / 100.0f);
            trim->setValueNotifyingHost (static_cast<float> ((step * 7) % 100) / 100.0f);
            testing_support::runMessageLoop (nullptr, 5);
        }

        host.join();
        state.state.removeListener (&timerWrites);
        EXPECT_EQ (emptyStates.load(), 0);
        EXPECT_GE (timerWrites.count.load(), 10);

        // Settled on one thread again, a value set just before is in the bytes.
        drive->setValueNotifyingHost (0.5f);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        EXPECT_NEAR (static_cast<double> (tree.getChildWithProperty ("id", "predrive")["value"]), -15.0, 1.0e-3);
    }

    testing_support::makerFolder().deleteRecursively();
}
