#pragma once

#include "processor/ImpulseResponseSlot.h"

#include <vector>

// Impulse responses placed at keys on one axis. A position on the axis shares
// each block between the two slots that enclose it; every other slot fades out
// and then stops convolving, so moving the position crossfades over 0.05 s.
class ImpulseResponseBlend
{
public:
    ImpulseResponseBlend() = default;
    ~ImpulseResponseBlend();

    // Adds run on the message thread, never while the blend processes: they may move the slots.
    void addSlotFromMemory (const void* data, int sizeInBytes, float key, float gainDb);
    void addSlotFromFile (const juce::File& file, float key, float gainDb);
    void addSlotFromBuffer (juce::AudioBuffer<float>&& buffer, double sampleRate, float key, float gainDb);

    // Widens the key range and appends the next slot index; the adds do this themselves.
    void registerSlotKey (float key);

    // Allocation-free; with a single slot the position has no effect.
    void setPosition (float position) noexcept;

    // numChannels is the most channels process will be given (1 or 2).
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, float position);

    // Replaces the block by the sum of the slots' ramped convolutions.
    void process (juce::AudioBuffer<float>& buffer);

    // Removes every slot; the key range restarts with the next add.
    void clear();

private:
    std::vector<ImpulseResponseSlot> slots;
    std::vector<size_t> slotOrder;
    float minKey = 0.0f;
    float maxKey = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponseBlend)
};
