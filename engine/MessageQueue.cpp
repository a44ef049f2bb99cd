/*
 * Passes messages from one thread to another through a ring of blocks, each of them a circular
 * buffer. The producer fills its write block, moves to the next block if the consumer is not in
 * it, and otherwise links in a new one; the consumer empties its read block before it follows.
 * While the queue runs, an index or block pointer is stored by one side only, with release, after
 * the slots it covers are ready, and the other side loads it with acquire.
 */
#include "engine/MessageQueue.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace vx
{
    // One block: the header, then its slots, in a single malloc'd allocation. Each
    // group of fields has a cache line of its own: the consumer writes the first, the
    // producer the second, and the third is written only before the block is shared
    // (and, for nextBlock, when the producer links a new block in after it).
    struct MessageQueue::Block
    {
        alignas (cacheLineSize) std::atomic<std::size_t> readIndex{ 0 };
        // The consumer's last sight of writeIndex. While it differs from readIndex there is a
        // record to take, and the producer's cache line need not be read.
        std::size_t cachedWriteIndex = 0;

        alignas (cacheLineSize) std::atomic<std::size_t> writeIndex{ 0 };
        std::size_t cachedReadIndex = 0;

        alignas (cacheLineSize) std::atomic<Block*> nextBlock{ nullptr };
        Message* slots = nullptr;
        std::size_t indexMask = 0;
        void* allocation = nullptr;
    };

    static_assert (sizeof (MessageQueue) == 128);
    static_assert (alignof (MessageQueue) == 64);

    namespace
    {
        // Works for powers of two only. With address 1000 and alignment 64, 1000 + 63 = 1063, and
        // clearing the low six bits gives 1024.
        std::uintptr_t alignUp (std::uintptr_t address, std::size_t alignment) noexcept
        {
            return (address + alignment - 1) & ~static_cast<std::uintptr_t> (alignment - 1);
        }
    } // namespace

    MessageQueue::MessageQueue()
    {
        auto* first = allocateBlock (firstCapacity);

        if (first == nullptr)
            throw std::bad_alloc();

        // A ring of one block is its own successor, so insert finds the next block equal to the
        // read block and allocates when this one is full.
        first->nextBlock.store (first, std::memory_order_relaxed);
        readBlock.store (first, std::memory_order_relaxed);
        writeBlock.store (first, std::memory_order_relaxed);
        largestCapacity = firstCapacity;

        std::atomic_thread_fence (std::memory_order_seq_cst);
    }

    MessageQueue::~MessageQueue()
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);

        auto* const first = readBlock.load (std::memory_order_relaxed);
        auto* block = first;

        // The test comes last because the walk starts at the block that also ends it.
        do
        {
            // Read now, since freeBlock releases the memory that holds the link.
            auto* const next = block->nextBlock.load (std::memory_order_relaxed);
            const auto end = block->writeIndex.load (std::memory_order_relaxed);

            for (auto i = block->readIndex.load (std::memory_order_relaxed); i != end; i = (i + 1) & block->indexMask)
                block->slots[i].~Message();

            freeBlock (block);
            block = next;
        } while (block != first);
    }

    bool MessageQueue::enqueue (const Message& message)
    {
        return insert (message, true);
    }

    bool MessageQueue::tryEnqueue (const Message& message)
    {
        return insert (message, false);
    }

    bool MessageQueue::insert (const Message& message, bool mayAllocate)
    {
        auto* const block = writeBlock.load (std::memory_order_acquire);
        const auto write = block->writeIndex.load (std::memory_order_acquire);
        // One slot stays empty so that a full block can be told from an empty one: 16 slots hold
        // 15 records. At index 15, (15 + 1) & 15 wraps to 0.
        const auto nextWrite = (write + 1) & block->indexMask;

        // A stale cachedReadIndex can only make the block look fuller than it is, so the shared
        // index is loaded only when the cached one says full.
        if (nextWrite != block->cachedReadIndex || nextWrite != (block->cachedReadIndex = block->readIndex.load (std::memory_order_acquire)))
        {
            // The record is complete before the index is published. If the copy throws, the index
            // has not moved and the queue is unchanged.
            new (block->slots + write) Message (message);
            block->writeIndex.store (nextWrite, std::memory_order_release);
            return true;
        }

        // The producer never passes the consumer, so a successor that is not the read
        // block has been emptied and can be filled again.
        auto* const next = block->nextBlock.load (std::memory_order_acquire);

        if (next != readBlock.load (std::memory_order_acquire))
        {
            // Empty means that both indices are equal, not that they are 0, so filling goes on
            // from wherever the last pass ended.
            next->cachedReadIndex = next->readIndex.load (std::memory_order_acquire);
            const auto nextBlockWrite = next->writeIndex.load (std::memory_order_acquire);

            new (next->slots + nextBlockWrite) Message (message);
            next->writeIndex.store ((nextBlockWrite + 1) & next->indexMask, std::memory_order_release);
            writeBlock.store (next, std::memory_order_release);
            return true;
        }

        if (! mayAllocate)
            return false;

        // Blocks grow 16, 32, 64 and so on up to 512; further ones are 512 as well.
        const auto capacity = largestCapacity < maximumCapacity ? largestCapacity * 2 : largestCapacity;
        auto* const fresh = allocateBlock (capacity);

        if (fresh == nullptr)
            return false;

        try
        {
            new (fresh->slots) Message (message);
        }
        catch (...)
        {
            freeBlock (fresh);
            throw;
        }

        largestCapacity = capacity;
        // Slot 0 is already filled. The producer can set the consumer's cached index here because
        // the block is not shared yet.
        fresh->cachedWriteIndex = 1;
        fresh->writeIndex.store (1, std::memory_order_release);
        fresh->nextBlock.store (next, std::memory_order_release);

        // The new block is complete before it is linked in, and linked in before the
        // consumer can learn that the producer has moved on.
        block->nextBlock.store (fresh, std::memory_order_release);
        writeBlock.store (fresh, std::memory_order_release);
        return true;
    }

    bool MessageQueue::tryDequeue (Message& out)
    {
        auto* const block = readBlock.load (std::memory_order_acquire);
        auto read = block->readIndex.load (std::memory_order_acquire);

        if (read != block->cachedWriteIndex || read != (block->cachedWriteIndex = block->writeIndex.load (std::memory_order_acquire)))
        {
            take (*block, read, out);
            return true;
        }

        if (block == writeBlock.load (std::memory_order_acquire))
            return false;

        // The producer has moved on, but it may have added to this block before it did.
        block->cachedWriteIndex = block->writeIndex.load (std::memory_order_acquire);
        read = block->readIndex.load (std::memory_order_acquire);

        if (read != block->cachedWriteIndex)
        {
            take (*block, read, out);
            return true;
        }

        // Empty for good; the producer wrote into the successor before moving to it.
        auto* const next = block->nextBlock.load (std::memory_order_acquire);
        next->cachedWriteIndex = next->writeIndex.load (std::memory_order_acquire);
        // Leaving the old block gives it back to the producer for refilling.
        readBlock.store (next, std::memory_order_release);
        take (*next, next->readIndex.load (std::memory_order_acquire), out);
        return true;
    }

    // Searches as tryDequeue does but leaves readBlock and readIndex alone, so a record found in
    // the successor is looked up there again next time.
    Message* MessageQueue::peek()
    {
        auto* const block = readBlock.load (std::memory_order_acquire);
        auto read = block->readIndex.load (std::memory_order_acquire);

        if (read != block->cachedWriteIndex || read != (block->cachedWriteIndex = block->writeIndex.load (std::memory_order_acquire)))
            return block->slots + read;

        if (block == writeBlock.load (std::memory_order_acquire))
            return nullptr;

        block->cachedWriteIndex = block->writeIndex.load (std::memory_order_acquire);
        read = block->readIndex.load (std::memory_order_acquire);

        if (read != block->cachedWriteIndex)
            return block->slots + read;

        auto* const next = block->nextBlock.load (std::memory_order_acquire);
        next->cachedWriteIndex = next->writeIndex.load (std::memory_order_acquire);
        return next->slots + next->readIndex.load (std::memory_order_acquire);
    }

    std::size_t MessageQueue::getLargestCapacity() const noexcept
    {
        return largestCapacity;
    }

    void MessageQueue::take (Block& block, std::size_t index, Message& out)
    {
        auto& slot = block.slots[index];
        // If this assignment throws, the record is still in its slot and at the head of the queue.
        out = slot;
        slot.~Message();
        // Published last: once the producer sees the new index it may build another record in this
        // slot.
        block.readIndex.store ((index + 1) & block.indexMask, std::memory_order_release);
    }

    MessageQueue::Block* MessageQueue::allocateBlock (std::size_t capacity) noexcept
    {
        const auto bytes = sizeof (Block) + alignof (Block) - 1 + sizeof (Message) * capacity + alignof (Message) - 1;
        auto* const allocation = std::malloc (bytes);

        if (allocation == nullptr)
            return nullptr;

        const auto headerAddress = alignUp (reinterpret_cast<std::uintptr_t> (allocation), alignof (Block));
        auto* const block = new (reinterpret_cast<void*> (headerAddress)) Block();

        block->slots = reinterpret_cast<Message*> (alignUp (headerAddress + sizeof (Block), alignof (Message)));
        block->indexMask = capacity - 1;
        block->allocation = allocation;
        return block;
    }

    void MessageQueue::freeBlock (Block* block) noexcept
    {
        // free needs the address malloc returned, which can lie below the aligned header, and it
        // has to be read before the header is destroyed. Records still in the slots are not
        // destroyed here.
        auto* const allocation = block->allocation;
        block->~Block();
        std::free (allocation);
    }
} // namespace vx
