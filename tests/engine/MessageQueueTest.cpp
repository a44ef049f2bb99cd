/*
 * Checks the message type and the block-based queue that carries it, using records whose number
 * can be read back from their content. The small records touch no heap, so an allocation counted
 * around a queue call comes from the queue itself, while the full ones show whether a record
 * survives the trip whole. The helpers fill until tryEnqueue refuses and drain until tryDequeue
 * finds nothing, and both return counts that the tests compare with the block sizes. A local
 * number runs on through each test, so a lost, repeated or swapped record shows up as a wrong
 * integer.
 */
#include "AllocationCounter.h"

#include "engine/MessageQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace
{
    // A record whose every field, path included, tells which one it is; the path
    // elements are long enough to live on the heap.
    vx::Message makeRecord (int number)
    {
        // Record 8, for instance, has type 1, bool false, int 8, float 4.0, is valid and has its
        // cursor on path element 1. The different divisors make neighbouring records differ in
        // several fields at once.
        vx::Message message;
        message.appendToPath ({ "component-with-a-long-name", "element number " + std::to_string (number) + " of the path" });
        message.setType (number % 7);
        message.setBool (number % 3 == 0);
        message.setInt (number);
        message.setFloat (0.5f * static_cast<float> (number));
        message.setValid (number % 2 == 0);

        if (number % 4 == 0)
            message.advanceCursor();

        return message;
    }

    // A record that needs no heap memory of its own.
    vx::Message makeSmallRecord (int number)
    {
        vx::Message message;
        message.setInt (number);
        return message;
    }

    // Bounded, so a tryEnqueue that wrongly grows the queue fails the test instead of
    // filling the memory.
    int fillUntilRefused (vx::MessageQueue& queue, int firstNumber)
    {
        // The refused record is not counted, so firstNumber plus the result is the next unused
        // number and the caller can carry on from there.
        int accepted = 0;

        while (accepted < 10000 && queue.tryEnqueue (makeSmallRecord (firstNumber + accepted)))
            ++accepted;

        return accepted;
    }

    // Takes every record out and checks that they are numbered first, first + 1, ...
    int drainInOrder (vx::MessageQueue& queue, int firstNumber)
    {
        // One message receives every record, so each dequeue has to replace what the previous one
        // left in it.
        vx::Message out;
        int taken = 0;

        while (queue.tryDequeue (out))
        {
            EXPECT_EQ (out.getInt(), firstNumber + taken);
            ++taken;
        }

        return taken;
    }
} // namespace

TEST (MessageTest, NewMessageHasItsDefaults)
{
    vx::Message message;

    EXPECT_EQ (message.getType(), 5);
    EXPECT_EQ (message.getCursor(), 0);
    EXPECT_TRUE (message.getPath().empty());
    EXPECT_EQ (message.getInt(), 0);
    EXPECT_EQ (message.getFloat(), 0.0f);
    EXPECT_TRUE (message.getString().empty());
    EXPECT_FALSE (message.isValid());

    // The bool is checked through equality: the two messages differ only if its default is false
    // and the comparison takes it into account.
    vx::Message withBoolSet;
    withBoolSet.setBool (true);
    EXPECT_NE (message, withBoolSet);
    EXPECT_EQ (message, vx::Message());
}

TEST (MessageTest, PathGrowsAtTheEndAndCopiesAreDeep)
{
    vx::Message message;
    message.appendToPath ({ "dsp" });
    message.appendToPath ({ "model", "gain" });

    EXPECT_EQ (message.getPath(), (std::vector<std::string>{ "dsp", "model", "gain" }));
    EXPECT_EQ (message.getCurrentPathElement(), "dsp");

    message.advanceCursor();
    EXPECT_EQ (message.getCursor(), 1);
    EXPECT_EQ (message.getCurrentPathElement(), "model");

    auto copy = message;
    // The cursor was copied as 1, so this writes through the returned reference into element 1 of
    // the copy. Shared path storage would change the original too.
    copy.getCurrentPathElement() = "changed";

    EXPECT_EQ (message.getPathElement (1), "model");
    EXPECT_EQ (copy.getPathElement (1), "changed");
    EXPECT_EQ (copy.getCursor(), 1);
}

TEST (MessageQueueTest, NewQueueIsEmpty)
{
    vx::MessageQueue queue;
    // Starts from a record far from the defaults, so a failed dequeue that cleared or overwrote
    // its argument would be noticed.
    auto out = makeRecord (8);

    EXPECT_FALSE (queue.tryDequeue (out));
    EXPECT_EQ (out, makeRecord (8));
    EXPECT_EQ (queue.peek(), nullptr);
    EXPECT_EQ (queue.getLargestCapacity(), 16u);
}

TEST (MessageQueueTest, FirstBlockHoldsFifteenThenTheQueueGrowsByDoubling)
{
    vx::MessageQueue queue;
    int next = 0;

    {
        // Starts after the queue is built, which keeps the memory of the first block out of the
        // count.
        testing_support::ScopedAllocationCounter counter;

        for (; next < 15; ++next)
            ASSERT_TRUE (queue.enqueue (makeSmallRecord (next)));

        EXPECT_EQ (counter.allocations, 0);
    }

    EXPECT_EQ (fillUntilRefused (queue, next), 0) << "tryEnqueue must refuse where enqueue would allocate";

    // Each growth allocates one block, then leaves room for capacity - 1 records in it.
    const std::size_t expectedCapacities[] = { 32, 64, 128, 256, 512, 512, 512 };

    // For capacity 32 the growing enqueue places one record and tryEnqueue 30 more, which makes
    // 31. The last three entries show that blocks stop doubling at 512. Over the whole loop next
    // goes from 15 to 2024.
    for (const auto capacity : expectedCapacities)
    {
        testing_support::ScopedAllocationCounter counter;
        ASSERT_TRUE (queue.enqueue (makeSmallRecord (next++)));

        if (testing_support::ScopedAllocationCounter::isAvailable())
        {
            EXPECT_EQ (counter.allocations, 1) << "capacity " << capacity;
        }

        EXPECT_EQ (queue.getLargestCapacity(), capacity);

        const auto accepted = fillUntilRefused (queue, next);
        EXPECT_EQ (accepted, static_cast<int> (capacity) - 2) << "capacity " << capacity;
        next += accepted;
    }

    EXPECT_EQ (drainInOrder (queue, 0), next);
    EXPECT_EQ (queue.peek(), nullptr);
}

TEST (MessageQueueTest, EmptiedBlockIsReusedInsteadOfAllocating)
{
    vx::MessageQueue queue;
    int next = 0;
    vx::Message out;

    // Two blocks (15 + 31 records); the consumer then empties the first and moves on.
    for (; next < 16; ++next)
        ASSERT_TRUE (queue.enqueue (makeSmallRecord (next)));

    // Records 0 to 14 sit in the first block and 15 in the second. Taking the sixteenth is what
    // brings the consumer into the second block and leaves the first free for reuse.
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE (queue.tryDequeue (out));
        EXPECT_EQ (out.getInt(), i);
    }

    {
        testing_support::ScopedAllocationCounter counter;

        // The second block takes 31 records, then the first is filled again.
        for (int i = 0; i < 31 + 1; ++i)
            ASSERT_TRUE (queue.enqueue (makeSmallRecord (next++)));

        // One record is already in the reused first block, so 14 more fit: 16 + 32 + 14 gives the
        // 62 expected below.
        next += fillUntilRefused (queue, next);
        EXPECT_EQ (counter.allocations, 0);
    }

    EXPECT_EQ (queue.getLargestCapacity(), 32u);
    EXPECT_EQ (next, 16 + 31 + 15);
    EXPECT_EQ (drainInOrder (queue, 16), next - 16);
}

TEST (MessageQueueTest, RecordsComeOutWholeAndInOrderAcrossBlocks)
{
    vx::MessageQueue queue;
    int written = 0;
    int read = 0;
    vx::Message out;

    // Reading runs behind writing, so records are taken at many block boundaries
    // and from blocks that were filled a second time.
    const std::pair<int, int> steps[] = { { 100, 40 }, { 500, 520 }, { 700, 300 }, { 0, 440 } };

    // The backlog after each step is 60, 40, 440 and finally 0, with 1300 records written and read
    // in total.
    for (const auto& [toWrite, toRead] : steps)
    {
        for (int i = 0; i < toWrite; ++i)
            ASSERT_TRUE (queue.enqueue (makeRecord (written++)));

        for (int i = 0; i < toRead; ++i)
        {
            // Looking must not remove the record: the dequeue that follows has to return the same
            // one.
            auto* front = queue.peek();
            ASSERT_NE (front, nullptr);
            EXPECT_EQ (*front, makeRecord (read));

            ASSERT_TRUE (queue.tryDequeue (out));
            EXPECT_EQ (out, makeRecord (read));
            ++read;
        }
    }

    EXPECT_EQ (read, written);
    EXPECT_FALSE (queue.tryDequeue (out));
}

TEST (MessageQueueTest, DestroyingAQueueReleasesItsRecordsAndBlocks)
{
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "needs a replaceable malloc";

    // Each case leaves records behind in a different shape of ring.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 10, 0 }, { 300, 0 }, { 300, 120 }, { 46, 46 } };

    // The 46 records of the last case fill the blocks of 15 and 31 exactly and are all taken out
    // again. The first case leaves only the queue's own memory to release.
    for (const auto& [toWrite, toRead] : cases)
    {
        // Counting starts before the queue exists and is read after the inner scope has ended, so
        // the queue and the path memory held by out are both gone by then.
        testing_support::ScopedAllocationCounter counter;

        {
            auto queue = std::make_unique<vx::MessageQueue>();
            vx::Message out;

            for (int i = 0; i < toWrite; ++i)
                ASSERT_TRUE (queue->enqueue (makeRecord (i)));

            for (int i = 0; i < toRead; ++i)
                ASSERT_TRUE (queue->tryDequeue (out));
        }

        // Without this, a counter that saw nothing would pass the comparison below as 0 equal to
        // 0.
        EXPECT_GT (counter.allocations, 0);
        EXPECT_EQ (counter.releases, counter.allocations) << toWrite << " written, " << toRead << " read";
    }
}

TEST (MessageQueueTest, QueueAndItsOwnersAreCacheLineAligned)
{
    static_assert (alignof (vx::MessageQueue) == 64);

    // Alignment of the type alone does not prove where a heap object lands, so a real address is
    // checked as well.
    auto queue = std::make_unique<vx::MessageQueue>();
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (queue.get()) % 64, 0u);
}
