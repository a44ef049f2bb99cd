#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace juce
{
    // JUCE's own step of the message loop; the plug-in is built without modal
    // loops, so runDispatchLoopUntil is not there to call.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
    bool runMessageLoop (const std::function<bool()>& condition, int timeoutMs)
    {
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });

        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! (*reached && (condition == nullptr || condition())))
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }
}
