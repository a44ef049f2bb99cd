#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// One impulse response, played by convolution at a weight that ramps smoothly.
// The response loads on JUCE's shared convolution loader thread. A slot whose
// weight has come to rest at 0 runs no convolution and gives silence. At any rate
// but the response's own, prepare hands the convolution a copy brought to that
// rate by ImpulseResponseResampler, whose band-limited kernel keeps the response's
// magnitude where JUCE's linear interpolation would bend its top octave.
class ImpulseResponseSlot
{
public:
    // Each form queues the load of the whole response, stereo kept as stereo,
    // untrimmed and at its own level, and keeps its own decoded copy for other rates.
    // The memory form does not copy the bytes: they must stay readable until the
    // load has run.
    ImpulseResponseSlot (const void* data, int sizeInBytes, float key, float gainDb);
    ImpulseResponseSlot (const juce::File& file, float key, float gainDb);
    ImpulseResponseSlot (juce::AudioBuffer<float>&& buffer, double sampleRate, float key, float gainDb);

    // The convolution stays where it is on the heap; the new slot takes its own
    // reference to the loader queue.
    ImpulseResponseSlot (ImpulseResponseSlot&&) = default;

    ~ImpulseResponseSlot();

    // Target level = weight x the slot's gain, reached over 0.05 s once prepared.
    void setWeight (float weight) noexcept;

    // For blocks of at most spec.maximumBlockSize samples and spec.numChannels (1 or 2)
    // channels. Message thread: a change of rate resamples the response here.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Leaves the slot's output for this block in the work buffer; the input is not changed.
    void process (const juce::AudioBuffer<float>& input);

    float getKey() const noexcept { return key; }
    const juce::AudioBuffer<float>& getWorkBuffer() const noexcept { return workBuffer; }

private:
    ImpulseResponseSlot (float key, float gainDb);

    // Keeps what JUCE's loader will read from the stream: the first two channels, every sample.
    void keepDecodedResponse (std::unique_ptr<juce::InputStream> stream);
    void keepResponse (const juce::AudioBuffer<float>& buffer, double sampleRate);
    juce::AudioBuffer<float> makeResponseFor (double sampleRate) const;

    float key;
    float gain;
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> messageQueue;
    std::unique_ptr<juce::dsp::Convolution> convolution;
    juce::AudioBuffer<float> response; // empty when nothing usable could be read
    double responseRate = 0.0;
    double loadedRate = 0.0; // the rate of the response last queued on the convolution
    juce::AudioBuffer<float> workBuffer;
    juce::dsp::Gain<float> weightRamp;
    bool isActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponseSlot)
};
