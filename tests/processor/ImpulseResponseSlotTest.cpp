#include "processor/ImpulseResponseSlot.h"
#include "TestEnvironment.h"
#include "resources/impulses/ImpulseResponses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    using Signal = std::vector<double>;

    struct WavFile
    {
        int formatTag = 0;
        int numChannels = 0;
        int sampleRate = 0;
        int byteRate = 0;
        int blockAlign = 0;
        int bitsPerSample = 0;
        int numFrames = 0;
        bool chunksTileTheFile = false;
        std::vector<Signal> channels;
    };

    std::uint32_t readLE (const unsigned char* p, int numBytes)
    {
        std::uint32_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | p[i];

        return value;
    }

    // Walks the RIFF chunks by hand and decodes 24-bit PCM to doubles in [-1, 1).
    WavFile decodeWav (const char* data, int size)
    {
        WavFile wav;
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);

        if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0 || (int) readLE (bytes + 4, 4) != size - 8)
            return wav;

        int position = 12;

        while (position + 8 <= size)
        {
            const auto* chunk = bytes + position;
            const auto chunkSize = (int) readLE (chunk + 4, 4);
            const auto* body = chunk + 8;

            if (position + 8 + chunkSize > size)
                return wav;

            if (std::memcmp (chunk, "fmt ", 4) == 0)
            {
                wav.formatTag = (int) readLE (body, 2);
                wav.numChannels = (int) readLE (body + 2, 2);
                wav.sampleRate = (int) readLE (body + 4, 4);
                wav.byteRate = (int) readLE (body + 8, 4);
                wav.blockAlign = (int) readLE (body + 12, 2);
                wav.bitsPerSample = (int) readLE (body + 14, 2);
            }
            else if (std::memcmp (chunk, "data", 4) == 0 && wav.bitsPerSample == 24 && wav.numChannels > 0)
            {
                wav.numFrames = chunkSize / (3 * wav.numChannels);
                wav.channels.assign ((size_t) wav.numChannels, Signal ((size_t) wav.numFrames));

                for (int n = 0; n < wav.numFrames; ++n)
                {
                    for (int c = 0; c < wav.numChannels; ++c)
                    {
                        auto value = (std::int32_t) readLE (body + 3 * (n * wav.numChannels + c), 3);

                        if (value >= (1 << 23))
                            value -= (1 << 24);

                        wav.channels[(size_t) c][(size_t) n] = value / 8388608.0;
                    }
                }
            }

            position += 8 + chunkSize + (chunkSize & 1);
        }

        wav.chunksTileTheFile = position == size;
        return wav;
    }

    struct Resource
    {
        const char* name;
        const char* data;
        int size;
        int numChannels;
        int numFrames;
        int fileSize;
    };

    const std::vector<Resource>& resourceTable()
    {
        static const std::vector<Resource> table{
            { "irMono487", resources::irMono487Wav, resources::irMono487WavSize, 1, 487, 2210 },
            { "irStereo487", resources::irStereo487Wav, resources::irStereo487WavSize, 2, 487, 3670 },
            { "irMono582", resources::irMono582Wav, resources::irMono582WavSize, 1, 582, 2496 },
            { "irStereo582", resources::irStereo582Wav, resources::irStereo582WavSize, 2, 582, 4242 },
        };

        return table;
    }

    Signal makeNoise (int numSamples, juce::int64 seed)
    {
        juce::Random random (seed);
        Signal noise ((size_t) numSamples);

        for (auto& sample : noise)
            sample = 2.0 * random.nextDouble() - 1.0;

        return noise;
    }

    Signal convolve (const Signal& input, const Signal& response)
    {
        Signal output (input.size(), 0.0);

        for (size_t n = 0; n < input.size(); ++n)
            for (size_t k = 0; k < response.size() && k <= n; ++k)
                output[n] += response[k] * input[n - k];

        return output;
    }

    double energy (const Signal& signal, size_t begin = 0, size_t end = SIZE_MAX)
    {
        const auto first = signal.begin() + (std::ptrdiff_t) begin;
        const auto last = signal.begin() + (std::ptrdiff_t) std::min (end, signal.size());
        return std::inner_product (first, last, first, 0.0);
    }

    double decibels (double ratio) { return 10.0 * std::log10 (ratio); }

    juce::AudioBuffer<float> makeBlock (const std::vector<Signal>& channels, int start, int numSamples)
    {
        juce::AudioBuffer<float> block ((int) channels.size(), numSamples);

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int n = 0; n < numSamples; ++n)
                block.setSample (c, n, (float) channels[(size_t) c][(size_t) (start + n)]);

        return block;
    }

    ImpulseResponseSlot makeSlot (const Resource& resource, float gainDb = 0.0f)
    {
        return ImpulseResponseSlot (resource.data, resource.size, 1.0f, gainDb);
    }

    // A one-sample unit response: the slot's output is its input times its level.
    ImpulseResponseSlot makeLevelProbe (float gainDb = 0.0f)
    {
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        return ImpulseResponseSlot (std::move (unit), 44100.0, 1.0f, gainDb);
    }

    juce::AudioBuffer<float> makeOnes (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> ones (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, numSamples);

        return ones;
    }

    void prepare (ImpulseResponseSlot& slot, int numChannels, int blockSize = 512, double sampleRate = 44100.0)
    {
        slot.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    }

    // The level JUCE's linear ramp of 2205 steps gives at sample n of the ramp.
    double fallingLevel (int n) { return n < 2205 ? 1.0 - (n + 1) / 2205.0 : 0.0; }
    double risingLevel (int n) { return n < 2205 ? (n + 1) / 2205.0 : 1.0; }

    // The ramp adds its float step 2205 times, so its level drifts by up to about 3e-5;
    // the float convolution adds errors near 1e-7.
    double rampTolerance (double unrampedOutput) { return 1.0e-6 + 3.0e-5 * std::abs (unrampedOutput); }
} // namespace

TEST (ImpulseResponseFiles, haveTheFormatSizesAndLevelsOfTheirTable)
{
    for (const auto& resource : resourceTable())
    {
        SCOPED_TRACE (resource.name);
        const auto wav = decodeWav (resource.data, resource.size);

        EXPECT_EQ (resource.size, resource.fileSize);
        EXPECT_TRUE (wav.chunksTileTheFile);
        EXPECT_EQ (wav.formatTag, 1);
        EXPECT_EQ (wav.numChannels, resource.numChannels);
        EXPECT_EQ (wav.sampleRate, 44100);
        EXPECT_EQ (wav.bitsPerSample, 24);
        EXPECT_EQ (wav.blockAlign, 3 * resource.numChannels);
        EXPECT_EQ (wav.byteRate, 44100 * 3 * resource.numChannels);
        EXPECT_EQ (wav.numFrames, resource.numFrames);

        // The canonical header: the samples start right after 44 bytes.
        EXPECT_EQ (std::string (resource.data + 12, 4), "fmt ");
        EXPECT_EQ (std::string (resource.data + 36, 4), "data");

        for (const auto& channel : wav.channels)
        {
            double peak = 0.0;

            for (auto sample : channel)
                peak = std::max (peak, std::abs (sample));

            EXPECT_GT (peak, 0.05);
            EXPECT_LT (peak, std::pow (10.0, -1.0 / 20.0)) << "peak above -1 dBFS";
        }

        if (wav.numChannels == 2)
        {
            Signal difference (wav.channels[0].size());

            for (size_t n = 0; n < difference.size(); ++n)
                difference[n] = wav.channels[0][n] - wav.channels[1][n];

            // Slightly different: clearly not identical, yet far closer than unrelated responses.
            const auto relative = energy (difference) / energy (wav.channels[0]);
            EXPECT_GT (relative, 1.0e-4);
            EXPECT_LT (relative, 0.05);
        }
    }
}

// The 487-frame pair plays at the default settings, where the chain's fixed gains
// and the model's slope come to about unity: it sits just below 0 dB on noise.
TEST (ImpulseResponseFiles, fastPairIsNearUnityAndSlowPairSevenAndAHalfDecibelsLouderOnNoise)
{
    const auto& table = resourceTable();
    const auto noise = makeNoise (1 << 15, 4711);

    const auto loudness = [&] (const Resource& resource, int channel)
    {
        const auto wav = decodeWav (resource.data, resource.size);
        const auto output = convolve (noise, wav.channels[(size_t) channel]);
        return decibels (energy (output, 1000) / energy (noise, 1000));
    };

    for (const auto& [resource, channel] : { std::pair (table[0], 0), std::pair (table[1], 0), std::pair (table[1], 1) })
    {
        EXPECT_GE (loudness (resource, channel), -3.0) << resource.name << " channel " << channel;
        EXPECT_LE (loudness (resource, channel), 0.0) << resource.name << " channel " << channel;
    }

    // Mono with mono, and each stereo channel with its counterpart.
    EXPECT_NEAR (loudness (table[2], 0) - loudness (table[0], 0), 7.5, 1.0);
    EXPECT_NEAR (loudness (table[3], 0) - loudness (table[1], 0), 7.5, 1.0);
    EXPECT_NEAR (loudness (table[3], 1) - loudness (table[1], 1), 7.5, 1.0);
}

TEST (ImpulseResponseFiles, areMinimumPhaseWithNoPreEcho)
{
    for (const auto& resource : resourceTable())
    {
        SCOPED_TRACE (resource.name);

        for (const auto& response : decodeWav (resource.data, resource.size).channels)
        {
            size_t peakIndex = 0;

            for (size_t n = 0; n < response.size(); ++n)
                if (std::abs (response[n]) > std::abs (response[peakIndex]))
                    peakIndex = n;

            const auto total = energy (response);

            // It starts at once and peaks within three samples, nearly all its energy
            // comes in the first 2 ms, and the last quarter has rung out.
            EXPECT_GT (std::abs (response[0]), 0.25 * std::abs (response[peakIndex]));
            EXPECT_LE (peakIndex, 3u);
            EXPECT_GT (energy (response, 0, 88) / total, 0.95);
            EXPECT_LT (energy (response, response.size() * 3 / 4) / total, 1.0e-6);
        }
    }
}

struct ConvolutionCase
{
    size_t resource;
    int numChannels;
};

class SlotConvolution : public ::testing::TestWithParam<ConvolutionCase>
{
};

std::string nameConvolutionCase (const ::testing::TestParamInfo<ConvolutionCase>& test)
{
    return std::string (resourceTable()[test.param.resource].name) + "On" + std::to_string (test.param.numChannels) + "Channels";
}

// Blocks of varying lengths, one of them shorter than the last and marked clear:
// an active slot convolves it too, so the response's tail rings on into it.
TEST_P (SlotConvolution, equalsDirectConvolutionAtWeightOne)
{
    const auto& resource = resourceTable()[GetParam().resource];
    const auto numChannels = GetParam().numChannels;
    const auto wav = decodeWav (resource.data, resource.size);

    const std::vector<int> blockSizes{ 512, 512, 100, 300, 512, 37, 512 };
    constexpr size_t clearBlock = 2;
    int total = 0;

    for (auto size : blockSizes)
        total += size;

    std::vector<Signal> input, expected;

    for (int c = 0; c < numChannels; ++c)
    {
        input.push_back (makeNoise (total, 17 + c));

        for (int n = 1024; n < 1124; ++n)
            input.back()[(size_t) n] = 0.0;

        // A mono response acts on every channel; a one-channel block uses only the first.
        expected.push_back (convolve (input.back(), wav.channels[(size_t) juce::jmin (c, wav.numChannels - 1)]));
    }

    auto slot = makeSlot (resource);
    slot.setWeight (1.0f);
    prepare (slot, numChannels);

    int start = 0;

    for (size_t b = 0; b < blockSizes.size(); ++b)
    {
        auto block = makeBlock (input, start, blockSizes[b]);

        if (b == clearBlock)
            block.clear();

        slot.process (block);
        const auto& output = slot.getWorkBuffer();

        ASSERT_EQ (output.getNumChannels(), numChannels);
        ASSERT_EQ (output.getNumSamples(), blockSizes[b]);

        for (int c = 0; c < numChannels; ++c)
        {
            double maxError = 0.0, ringing = 0.0;

            for (int n = 0; n < blockSizes[b]; ++n)
            {
                const auto reference = expected[(size_t) c][(size_t) (start + n)];
                maxError = std::max (maxError, std::abs (output.getSample (c, n) - reference));
                ringing = std::max (ringing, std::abs ((double) output.getSample (c, n)));
            }

            // Float FFT convolution of a response this short: errors near 1e-7.
            EXPECT_LT (maxError, 2.0e-6) << "block " << b << ", channel " << c;

            if (b == clearBlock)
            {
                EXPECT_GT (ringing, 1.0e-3);
            }
        }

        start += blockSizes[b];
    }
}

INSTANTIATE_TEST_SUITE_P (ImpulseResponseSlot,
                          SlotConvolution,
                          ::testing::Values (ConvolutionCase{ 0, 1 },
                                             ConvolutionCase{ 0, 2 },
                                             ConvolutionCase{ 1, 1 },
                                             ConvolutionCase{ 1, 2 },
                                             ConvolutionCase{ 2, 1 },
                                             ConvolutionCase{ 2, 2 },
                                             ConvolutionCase{ 3, 1 },
                                             ConvolutionCase{ 3, 2 }),
                          nameConvolutionCase);

TEST (ImpulseResponseSlot, gainAtOrBelowMinus100DecibelsIsSilenceMarkedClear)
{
    for (auto gainDb : { -100.0f, -120.0f })
    {
        auto slot = makeLevelProbe (gainDb);
        slot.setWeight (1.0f);
        prepare (slot, 2);

        for (int block = 0; block < 3; ++block)
        {
            slot.process (makeOnes (2, 512));
            EXPECT_TRUE (slot.getWorkBuffer().hasBeenCleared());
            EXPECT_EQ (slot.getWorkBuffer().getMagnitude (0, 512), 0.0f);
        }
    }
}

TEST (ImpulseResponseSlot, weightBeforePrepareTakesEffectAtOnce)
{
    // Unprepared, JUCE's convolution passes its input on, so the output is the level.
    auto slot = makeLevelProbe (-6.0206f);
    slot.setWeight (1.0f);
    slot.process (makeOnes (1, 64));

    EXPECT_NEAR (slot.getWorkBuffer().getSample (0, 0), 0.5f, 1.0e-5f);
    EXPECT_NEAR (slot.getWorkBuffer().getSample (0, 63), 0.5f, 1.0e-5f);
}

TEST (ImpulseResponseSlot, settingTheSameWeightAgainKeepsTheRampGoing)
{
    auto slot = makeLevelProbe();
    slot.setWeight (1.0f);
    prepare (slot, 1, 1000);
    slot.setWeight (0.0f);

    std::vector<float> levels;

    for (int block = 0; block < 3; ++block)
    {
        slot.process (makeOnes (1, 1000));
        slot.setWeight (0.0f);

        for (int n = 0; n < 1000; ++n)
            levels.push_back (slot.getWorkBuffer().getSample (0, n));
    }

    for (int n : { 0, 999, 1000, 1500, 2203, 2204, 2500, 2999 })
        EXPECT_NEAR (levels[(size_t) n], fallingLevel (n), rampTolerance (1.0)) << "sample " << n;
}

// Weight 1 to 0 in 512-sample blocks at 44.1 kHz: the level falls over 2205 samples,
// the slot convolves five blocks and is silent from the sixth. Its convolution is
// reset on going silent, so fading in again starts with no tail of the old input.
TEST (ImpulseResponseSlot, fadesOutOverTheRampThenStopsAndFadesInFresh)
{
    const auto& resource = resourceTable()[0];
    const auto response = decodeWav (resource.data, resource.size).channels[0];
    constexpr int blockSize = 512;

    auto slot = makeSlot (resource);
    slot.setWeight (1.0f);
    prepare (slot, 1, blockSize);

    const auto input = makeNoise (12 * blockSize, 99);
    slot.setWeight (0.0f);

    const auto fallingInput = Signal (input.begin(), input.begin() + 8 * blockSize);
    const auto falling = convolve (fallingInput, response);

    for (int block = 0; block < 8; ++block)
    {
        slot.process (makeBlock ({ input }, block * blockSize, blockSize));
        const auto& output = slot.getWorkBuffer();

        EXPECT_EQ (output.hasBeenCleared(), block >= 5) << "block " << block;

        for (int n = 0; n < blockSize; ++n)
        {
            const auto i = block * blockSize + n;
            ASSERT_NEAR (output.getSample (0, n), falling[(size_t) i] * fallingLevel (i), rampTolerance (falling[(size_t) i])) << "sample " << i;
        }
    }

    // A silent block first: any tail left in the convolution would ring into it.
    slot.setWeight (1.0f);
    Signal risingInput (4 * blockSize, 0.0);

    for (int n = blockSize; n < 4 * blockSize; ++n)
        risingInput[(size_t) n] = input[(size_t) (8 * blockSize + n)];

    const auto rising = convolve (risingInput, response);

    for (int block = 0; block < 4; ++block)
    {
        slot.process (makeBlock ({ risingInput }, block * blockSize, blockSize));

        for (int n = 0; n < blockSize; ++n)
        {
            const auto i = block * blockSize + n;
            ASSERT_NEAR (slot.getWorkBuffer().getSample (0, n), rising[(size_t) i] * risingLevel (i), rampTolerance (rising[(size_t) i])) << "sample " << i;
        }
    }
}

// What cannot be read leaves JUCE's convolution passing the input unchanged. An empty
// buffer leaves it its own unit impulse at 44.1 kHz, which JUCE resamples like any
// response at other rates, so that one passes unchanged at 44.1 kHz only.
TEST (ImpulseResponseSlot, unreadableResponsesPassTheInputUnchanged)
{
    const char notAudio[] = "RIFF, but no audio file at all";
    const auto missingFile = testing_support::temporaryHome().getChildFile ("missing.wav");
    const auto input = makeBlock ({ makeNoise (512, 7), makeNoise (512, 8) }, 0, 512);

    for (auto rate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        std::vector<std::pair<std::string, ImpulseResponseSlot>> slots;
        slots.emplace_back ("bytes", ImpulseResponseSlot (notAudio, (int) sizeof (notAudio), 1.0f, 0.0f));
        slots.emplace_back ("missing file", ImpulseResponseSlot (missingFile, 1.0f, 0.0f));

        if (rate == 44100.0)
            slots.emplace_back ("empty buffer", ImpulseResponseSlot (juce::AudioBuffer<float>(), 44100.0, 1.0f, 0.0f));

        for (auto& [name, slot] : slots)
        {
            SCOPED_TRACE (name + " at " + std::to_string (rate));
            slot.setWeight (1.0f);
            prepare (slot, 2, 512, rate);
            slot.process (input);

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    ASSERT_NEAR (slot.getWorkBuffer().getSample (c, n), input.getSample (c, n), 1.0e-6f) << "channel " << c << ", sample " << n;
        }
    }
}

// JUCE's convolution keeps each form's response and builds its engine anew at every
// prepare: at another rate the three play the same resampled response, and back at
// 44.1 kHz each plays the file's samples again.
TEST (ImpulseResponseSlot, everyFormResamplesAlikeAndReturnsToItsOwnRate)
{
    const auto& resource = resourceTable()[3];
    const auto wav = decodeWav (resource.data, resource.size);
    const auto file = testing_support::temporaryHome().getChildFile ("irStereo582.wav");
    ASSERT_TRUE (file.replaceWithData (resource.data, (size_t) resource.size));

    juce::AudioBuffer<float> decoded (2, wav.numFrames);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < wav.numFrames; ++n)
            decoded.setSample (c, n, (float) wav.channels[(size_t) c][(size_t) n]);

    std::vector<ImpulseResponseSlot> slots;
    slots.push_back (makeSlot (resource));
    slots.emplace_back (file, 1.0f, 0.0f);
    slots.emplace_back (std::move (decoded), 44100.0, 1.0f, 0.0f);

    const std::vector<Signal> input{ makeNoise (1024, 21), makeNoise (1024, 22) };
    const std::vector<Signal> expected{ convolve (input[0], wav.channels[0]), convolve (input[1], wav.channels[1]) };
    std::vector<juce::AudioBuffer<float>> resampled;

    for (auto& slot : slots)
    {
        slot.setWeight (1.0f);
        prepare (slot, 2, 1024, 96000.0);
        slot.process (makeBlock (input, 0, 1024));
        resampled.push_back (slot.getWorkBuffer());

        prepare (slot, 2, 1024, 44100.0);
        slot.process (makeBlock (input, 0, 1024));

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 1024; ++n)
                ASSERT_NEAR (slot.getWorkBuffer().getSample (c, n), expected[(size_t) c][(size_t) n], 2.0e-6) << "slot " << resampled.size() - 1 << ", channel " << c << ", sample " << n;
    }

    // At 96 kHz the 582 frames span about 1267 samples: not what plays at 44.1 kHz.
    EXPECT_GT (std::abs (resampled[0].getSample (0, 700) - (float) expected[0][700]), 1.0e-4);

    for (size_t i = 1; i < resampled.size(); ++i)
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 1024; ++n)
                ASSERT_NEAR (resampled[i].getSample (c, n), resampled[0].getSample (c, n), 1.0e-6f) << "slot " << i << ", channel " << c << ", sample " << n;
}

namespace
{
    // A 16-bit PCM WAV whose first frame holds 0.5 on channel 0 and 0.25 on channel 1,
    // every other sample 0, and whose data chunk claims the given number of frames.
    // The extensible form has no speaker mask, so every channel is a discrete one.
    juce::MemoryBlock makeWav (int numChannels, int sampleRate, int numFrames, int claimedFrames, bool extensible)
    {
        const auto blockAlign = 2 * numChannels;
        const auto formatSize = extensible ? 40 : 16;

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (4 + 8 + formatSize + 8 + claimedFrames * blockAlign);
        out.write ("WAVEfmt ", 8);
        out.writeInt (formatSize);
        out.writeShort ((short) (extensible ? 0xfffe : 1));
        out.writeShort ((short) numChannels);
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort (16);

        if (extensible)
        {
            const unsigned char pcmGuid[] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            out.writeShort (22);
            out.writeShort (16);
            out.writeInt (0);
            out.write (pcmGuid, sizeof (pcmGuid));
        }

        out.write ("data", 4);
        out.writeInt (claimedFrames * blockAlign);

        for (int frame = 0; frame < numFrames; ++frame)
            for (int channel = 0; channel < numChannels; ++channel)
                out.writeShort ((short) (frame == 0 && channel < 2 ? 16384 >> channel : 0));

        return out.getMemoryBlock();
    }

    juce::MemoryBlock readFixture (const char* name)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (juce::File (DUZODU_PROCESSOR_FIXTURES_DIR).getChildFile (name).loadFileAsData (bytes)) << name;
        return bytes;
    }

    // What the slot makes of a block of noise at 44.1 kHz: unchanged for a unit impulse,
    // channels 0 and 1 at 0.5 and 0.25 for the made-up response at that rate, and
    // something else again for that response resampled.
    enum class Plays
    {
        unitImpulse,
        firstFrame,
        resampledFirstFrame
    };

    void expectPlays (ImpulseResponseSlot& slot, Plays plays)
    {
        const auto input = makeBlock ({ makeNoise (256, 31), makeNoise (256, 32) }, 0, 256);
        slot.setWeight (1.0f);
        prepare (slot, 2, 256);
        slot.process (input);
        const auto& output = slot.getWorkBuffer();

        for (int c = 0; c < 2; ++c)
        {
            const auto gain = plays == Plays::firstFrame ? 0.5f / (float) (1 + c) : 1.0f;
            float worst = 0.0f;

            for (int n = 0; n < 256; ++n)
                worst = std::max (worst, std::abs (output.getSample (c, n) - gain * input.getSample (c, n)));

            if (plays == Plays::resampledFirstFrame)
                EXPECT_GT (worst, 0.1f) << "channel " << c;
            else
                EXPECT_LT (worst, 1.0e-6f) << "channel " << c;
        }
    }
}

// Damaged files once made JUCE's loader allocate gigabytes (a header claiming more
// samples than its bytes hold), resample for minutes (a rate of 1 Hz) or run
// undefined behaviour (a WAVE_FORMAT_EXTENSIBLE file of 2303 channels). Such a
// response is refused before JUCE reads it, and the slot plays JUCE's unit impulse.
// The made-up files sit on either side of each limit.
TEST (ImpulseResponseSlot, refusesResponsesWhoseHeadersClaimWhatNoResponseHolds)
{
    struct Case
    {
        std::string name;
        juce::MemoryBlock bytes;
        Plays plays;
    };

    const Case cases[] = {
        { "ir_data_4g.wav", readFixture ("ir_data_4g.wav"), Plays::unitImpulse },
        { "ir_long_header_305B.wav", readFixture ("ir_long_header_305B.wav"), Plays::unitImpulse },
        { "ir_rate_1hz.wav", readFixture ("ir_rate_1hz.wav"), Plays::unitImpulse },
        { "ir_channelmask_ub.wav", readFixture ("ir_channelmask_ub.wav"), Plays::unitImpulse },
        { "claims 1000 frames, holds 4", makeWav (2, 44100, 4, 1000, false), Plays::unitImpulse },
        { "claims the 4 frames it holds", makeWav (2, 44100, 4, 4, false), Plays::firstFrame },
        { "129 discrete channels", makeWav (129, 44100, 4, 4, true), Plays::unitImpulse },
        { "128 discrete channels", makeWav (128, 44100, 4, 4, true), Plays::firstFrame },
        { "7999 Hz", makeWav (2, 7999, 4, 4, false), Plays::unitImpulse },
        { "8000 Hz", makeWav (2, 8000, 4, 4, false), Plays::resampledFirstFrame },
    };

    const auto file = testing_support::temporaryHome().getChildFile ("response.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        ImpulseResponseSlot fromMemory (c.bytes.getData(), (int) c.bytes.getSize(), 1.0f, 0.0f);
        expectPlays (fromMemory, c.plays);

        ImpulseResponseSlot fromFile (file, 1.0f, 0.0f);
        expectPlays (fromFile, c.plays);
    }

    EXPECT_TRUE (file.deleteFile());

    // A buffer is held to the same lowest rate.
    for (const auto& [rate, plays] : { std::pair { 7999.0, Plays::unitImpulse }, { 1.0, Plays::unitImpulse }, { 0.0, Plays::unitImpulse },
                                       { std::numeric_limits<double>::quiet_NaN(), Plays::unitImpulse }, { 8000.0, Plays::resampledFirstFrame } })
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz buffer");
        juce::AudioBuffer<float> response (2, 2000);
        response.clear();
        response.setSample (0, 0, 0.5f);
        response.setSample (1, 0, 0.25f);

        ImpulseResponseSlot fromBuffer (std::move (response), rate, 1.0f, 0.0f);
        expectPlays (fromBuffer, plays);
    }
}
