#include "engine/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
    constexpr int numRecords = 1'000'000;

    // Some records carry heap-held path elements, so deep copies cross the threads too.
    bool carriesPath (int number) noexcept
    {
        return number % 512 == 0;
    }

    std::string pathElementFor (int number)
    {
        return "a path element long enough for the heap, number " + std::to_string (number);
    }
} // namespace

// One producer and one consumer at full speed. The producer lets the ring grow only
// a few times and otherwise waits for room, so growth, reuse and refusal all happen
// while the consumer reads. Failures are noted on the consumer's side and reported
// from the test's own thread.
TEST (MessageQueueThreadTest, MillionRecordsArriveOnceAndInOrder)
{
    auto queue = std::make_unique<vx::MessageQueue>();
    std::atomic<int> allocatingEnqueues{ 0 };

    std::thread producer ([&queue, &allocatingEnqueues]
                          {
        int growthsLeft = 6;

        for (int i = 0; i < numRecords; ++i)
        {
            vx::Message message;
            message.setInt (i);
            message.setFloat (static_cast<float> (i));
            message.setValid (true);

            if (carriesPath (i))
                message.appendToPath ({ pathElementFor (i) });

            while (! queue->tryEnqueue (message))
            {
                if (growthsLeft > 0 && queue->enqueue (message))
                {
                    --growthsLeft;
                    allocatingEnqueues.fetch_add (1);
                    break;
                }

                std::this_thread::yield();
            }
        } });

    int expected = 0;
    int firstWrong = -1;
    int peekMismatches = 0;
    vx::Message out;

    // A lost record would leave the consumer waiting for ever; give up after a long silence.
    auto lastProgress = std::chrono::steady_clock::now();
    bool stalled = false;

    while (expected < numRecords && ! stalled)
    {
        // Now and then look at the front first; it must be what comes out next.
        int peeked = -1;

        if (expected % 7 == 0)
            if (auto* front = queue->peek())
                peeked = front->getInt();

        if (! queue->tryDequeue (out))
        {
            stalled = std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds (60);
            std::this_thread::yield();
            continue;
        }

        lastProgress = std::chrono::steady_clock::now();

        const bool pathRight = carriesPath (expected) ? out.getPathLength() == 1 && out.getPathElement (0) == pathElementFor (expected)
                                                      : out.getPathLength() == 0;

        if (firstWrong < 0 && (out.getInt() != expected || out.getFloat() != static_cast<float> (expected) || ! pathRight))
            firstWrong = expected;

        if (peeked >= 0 && peeked != out.getInt())
            ++peekMismatches;

        ++expected;
    }

    producer.join();

    ASSERT_FALSE (stalled) << "stopped after " << expected << " records";
    EXPECT_EQ (firstWrong, -1) << "the first record out of place or altered";
    EXPECT_EQ (peekMismatches, 0);
    EXPECT_FALSE (queue->tryDequeue (out)) << "a record arrived twice";
    EXPECT_EQ (queue->peek(), nullptr);
    EXPECT_LE (allocatingEnqueues.load(), 6);
}
