#pragma once

#include "engine/Message.h"

#include <atomic>
#include <cstddef>

namespace vx
{
    // A lock-free first-in-first-out queue of messages between exactly one producing
    // and one consuming thread. It grows by whole blocks, kept in a ring and reused,
    // so once the ring is large enough for the traffic it allocates no more.
    //
    // The consumer's and the producer's positions sit on separate cache lines, which
    // makes the queue (and everything that holds it) 64-byte aligned.
    class alignas (64) MessageQueue
    {
    public:
        // Throws std::bad_alloc when the first block cannot be allocated.
        MessageQueue();

        // Destroys the records still held. Neither side may run any more.
        ~MessageQueue();

        MessageQueue (const MessageQueue&) = delete;
        MessageQueue& operator= (const MessageQueue&) = delete;

        // Producer side. Copies the record in, allocating a block when every block is
        // full; false only when that allocation fails.
        bool enqueue (const Message& message);

        // Producer side. As enqueue, but never allocates: false when every block is full.
        bool tryEnqueue (const Message& message);

        // Consumer side. Assigns the oldest record to out and removes it; false, with
        // out untouched, when the queue is empty.
        bool tryDequeue (Message& out);

        // Consumer side. The oldest record, left in place, or null when the queue is
        // empty; good until the consumer's next tryDequeue.
        Message* peek();

        // Capacity of the largest block allocated so far. Producer side.
        std::size_t getLargestCapacity() const noexcept;

    private:
        static constexpr std::size_t firstCapacity = 16;
        static constexpr std::size_t maximumCapacity = 512;
        static constexpr std::size_t cacheLineSize = 64;

        struct Block;

        bool insert (const Message& message, bool mayAllocate);

        static Block* allocateBlock (std::size_t capacity) noexcept;
        static void freeBlock (Block* block) noexcept;
        static void take (Block& block, std::size_t index, Message& out);

        alignas (cacheLineSize) std::atomic<Block*> readBlock{ nullptr };
        alignas (cacheLineSize) std::atomic<Block*> writeBlock{ nullptr };
        std::size_t largestCapacity = firstCapacity;
    };
} // namespace vx
