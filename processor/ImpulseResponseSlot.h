#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// One impulse response, played by convolution at a weight that ramps smoothly.
// The response loads on JUCE's shared convolution loader thread. A slot whose
// weight has come to rest at 0 runs no convolution and gives silence.
class ImpulseResponseSlot
{
public:
    // Each form queues the load of the whole response, stereo kept as stereo,
    // untrimmed and at its own level. A file or bytes whose header claims more
    // samples than they hold, or any form at a rate below 8 kHz, is not loaded:
    // the convolution keeps its unit impulse. The memory form does not copy the
    // bytes: they must stay readable until the load has run.
    ImpulseResponseSlot (const void* data, int sizeInBytes, float key, float gainDb);
    ImpulseResponseSlot (const juce::File& file, float key, float gainDb);
    ImpulseResponseSlot (juce::AudioBuffer<float>&& buffer, double sampleRate, float key, float gainDb);

    // The convolution stays where it is on the heap; the new slot takes its own
    // reference to the loader queue.
    ImpulseResponseSlot (ImpulseResponseSlot&&) = default;

    ~ImpulseResponseSlot();

    // Target level = weight x the slot's gain, reached over 0.05 s once prepared.
    void setWeight (float weight) noexcept;

    // For blocks of at most spec.maximumBlockSize samples and spec.numChannels (1 or 2) channels.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Leaves the slot's output for this block in the work buffer; the input is not changed.
    void process (const juce::AudioBuffer<float>& input);

    float getKey() const noexcept { return key; }
    const juce::AudioBuffer<float>& getWorkBuffer() const noexcept { return workBuffer; }

private:
    ImpulseResponseSlot (float key, float gainDb);

    float key;
    float gain;
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> messageQueue;
    std::unique_ptr<juce::dsp::Convolution> convolution;
    juce::AudioBuffer<float> workBuffer;
    juce::dsp::Gain<float> weightRamp;
    bool isActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponseSlot)
};
