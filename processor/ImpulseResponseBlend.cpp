#include "processor/ImpulseResponseBlend.h"

#include <cmath>
#include <limits>

ImpulseResponseBlend::~ImpulseResponseBlend() = default;

void ImpulseResponseBlend::addSlotFromMemory (const void* data, int sizeInBytes, float key, float gainDb)
{
    registerSlotKey (key);
    slots.emplace_back (data, sizeInBytes, key, gainDb);
}

void ImpulseResponseBlend::addSlotFromFile (const juce::File& file, float key, float gainDb)
{
    registerSlotKey (key);
    slots.emplace_back (file, key, gainDb);
}

void ImpulseResponseBlend::addSlotFromBuffer (juce::AudioBuffer<float>&& buffer, double sampleRate, float key, float gainDb)
{
    registerSlotKey (key);
    slots.emplace_back (std::move (buffer), sampleRate, key, gainDb);
}

void ImpulseResponseBlend::registerSlotKey (float key)
{
    if (slots.empty())
    {
        minKey = key;
        maxKey = key;
    }
    else
    {
        minKey = juce::jmin (minKey, key);
        maxKey = juce::jmax (maxKey, key);
    }

    slotOrder.push_back (slotOrder.size());
}

void ImpulseResponseBlend::setPosition (float position) noexcept
{
    if (slots.empty())
        return;

    if (slots.size() == 1)
    {
        slots.front().setWeight (1.0f);
        return;
    }

    const auto x = juce::jlimit (minKey, maxKey, position);

    // An index registered without a slot sorts last and gets no weight.
    const auto distance = [this, x] (size_t index)
    {
        return index < slots.size() ? std::abs (slots[index].getKey() - x)
                                    : std::numeric_limits<float>::infinity();
    };

    // Insertion sort: in place, and entries at equal distances keep their present order.
    for (size_t i = 1; i < slotOrder.size(); ++i)
    {
        const auto entry = slotOrder[i];
        const auto entryDistance = distance (entry);
        auto j = i;

        for (; j > 0 && entryDistance < distance (slotOrder[j - 1]); --j)
            slotOrder[j] = slotOrder[j - 1];

        slotOrder[j] = entry;
    }

    const auto nearest = slotOrder.front();
    const auto nearestKey = slots[nearest].getKey();

    // The partner is the nearest slot on the other side of x, so the two always
    // enclose it: with keys at equal intervals that is the second nearest, and
    // a slot sharing the nearest one's key is never chosen (no division by zero).
    auto partner = nearest;

    if (nearestKey != x)
    {
        for (size_t i = 1; i < slotOrder.size(); ++i)
        {
            const auto candidate = slotOrder[i];

            if (candidate < slots.size() && (slots[candidate].getKey() > x) != (nearestKey > x))
            {
                partner = candidate;
                break;
            }
        }
    }

    auto nearestWeight = 1.0f;

    if (partner != nearest)
        nearestWeight = 1.0f - std::abs ((nearestKey - x) / (nearestKey - slots[partner].getKey()));

    for (const auto index : slotOrder)
    {
        if (index >= slots.size())
            continue;

        if (index == nearest)
            slots[index].setWeight (nearestWeight);
        else if (index == partner)
            slots[index].setWeight (1.0f - nearestWeight);
        else
            slots[index].setWeight (0.0f);
    }
}

void ImpulseResponseBlend::prepare (double sampleRate, int maximumBlockSize, int numChannels, float position)
{
    if (slots.empty())
        return;

    setPosition (position);

    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels };

    for (auto& slot : slots)
        slot.prepare (spec);
}

void ImpulseResponseBlend::process (juce::AudioBuffer<float>& buffer)
{
    for (auto& slot : slots)
        slot.process (buffer);

    // A silent slot's work buffer is marked clear and adds nothing; the first
    // contribution to the cleared block is copied in rather than added.
    buffer.clear();

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    for (const auto& slot : slots)
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.addFrom (channel, 0, slot.getWorkBuffer(), channel, 0, numSamples);
}

void ImpulseResponseBlend::clear()
{
    slots.clear();
    slotOrder.clear();
}
