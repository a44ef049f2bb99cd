/*
 * Computes, mostly in double precision, the output expected of the plug-in: an input gain ramp, a
 * low-pass that also inverts when bias is off, one of four convolutions, a small neural network as
 * waveshaper, a high-pass and an output gain ramp. Responses come from WAV files and networks from
 * JSON when a ChainReference is built. prepareAgain then sets ramp lengths, coefficients and empty
 * histories for a rate, and process works block by block on state that carries over, using the
 * parameters last given to setParameters. Comparison takes the result together with per-sample
 * ramping flags and keeps the largest errors, ramping and settled apart.
 */
#include "ChainReference.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace reference
{
    namespace
    {
        // Size of the fixed arrays in Network::evaluate. The constructor refuses a layer with more
        // outputs than this.
        constexpr int maxLayerWidth = 64;
        constexpr float pi = 3.14159265358979323846f;

        // Builds the value from the last byte down, so the bytes 01 02 03 give 0x030201. Reading
        // past the end throws instead of returning a partial value.
        uint32_t readLittleEndian (const std::vector<unsigned char>& bytes, size_t offset, int numBytes)
        {
            if (offset + static_cast<size_t> (numBytes) > bytes.size())
                throw std::runtime_error ("truncated WAV file");

            uint32_t value = 0;

            for (int i = numBytes; --i >= 0;)
                value = (value << 8) | bytes[offset + static_cast<size_t> (i)];

            return value;
        }

        // As the plug-in computes a gain: decibels and power in single precision, silence at -100 dB and below.
        double gainFromDecibels (float decibels)
        {
            return decibels > -100.0f ? static_cast<double> (std::pow (10.0f, decibels * 0.05f)) : 0.0;
        }

        // The tangent is taken in single precision, as the plug-in's filter design does.
        float prewarp (double sampleRate, float frequency)
        {
            // The tangent places a bilinear filter's cutoff exactly at the wanted frequency. It
            // grows without bound as the frequency nears half the sample rate.
            return std::tan (pi * frequency / static_cast<float> (sampleRate));
        }

        // Kept below half the sample rate, so the low-pass stays stable at low rates.
        float lowPassFrequency (double sampleRate)
        {
            // At 44.1 kHz the limit is 21609 Hz and 20 kHz stands; the limit takes over below a
            // rate of about 40.8 kHz.
            return std::min (20000.0f, static_cast<float> (0.49 * sampleRate));
        }
    }

    std::string resourcesFolder()
    {
       #ifdef DUZODU_RESOURCES_DIR
        return DUZODU_RESOURCES_DIR;
       #else
        // Climbs two folders from this source file, so without the build definition the resources
        // are looked for in the source tree.
        return (std::filesystem::path (__FILE__).parent_path() / ".." / ".." / "resources").lexically_normal().string();
       #endif
    }

    // Walks the file chunk by chunk, skipping those it does not know. The format chunk must come
    // before the data, because the channel count is needed to split frames. Anything but 24-bit
    // samples is refused.
    WaveFile readWaveFile (const std::string& path)
    {
        std::ifstream stream (path, std::ios::binary);

        if (! stream)
            throw std::runtime_error ("cannot open " + path);

        const std::vector<unsigned char> bytes { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };

        // The length is tested first, so the two comparisons after it never reach past the end of
        // a short file.
        if (bytes.size() < 12 || std::string (bytes.begin(), bytes.begin() + 4) != "RIFF"
            || std::string (bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
            throw std::runtime_error ("not a RIFF/WAVE file: " + path);

        WaveFile result;
        int numChannels = 0, bitsPerSample = 0;
        size_t offset = 12;

        while (offset + 8 <= bytes.size())
        {
            const std::string id (bytes.begin() + static_cast<long> (offset), bytes.begin() + static_cast<long> (offset + 4));
            const size_t size = readLittleEndian (bytes, offset + 4, 4);
            const size_t body = offset + 8;

            if (id == "fmt ")
            {
                const auto format = readLittleEndian (bytes, body, 2);
                numChannels = static_cast<int> (readLittleEndian (bytes, body + 2, 2));
                result.sampleRate = readLittleEndian (bytes, body + 4, 4);
                bitsPerSample = static_cast<int> (readLittleEndian (bytes, body + 14, 2));

                if ((format != 1 && format != 0xfffe) || bitsPerSample != 24 || numChannels < 1)
                    throw std::runtime_error ("not 24-bit integer PCM: " + path);
            }
            else if (id == "data")
            {
                if (numChannels == 0)
                    throw std::runtime_error ("data before format: " + path);

                const size_t frameBytes = 3 * static_cast<size_t> (numChannels);
                // A data chunk may claim more bytes than the file holds, so the smaller of the two
                // counts. The division then drops an incomplete last frame.
                const size_t numFrames = std::min (size, bytes.size() - body) / frameBytes;
                result.channels.assign (static_cast<size_t> (numChannels), std::vector<double> (numFrames));

                for (size_t frame = 0; frame < numFrames; ++frame)
                {
                    for (size_t channel = 0; channel < static_cast<size_t> (numChannels); ++channel)
                    {
                        auto value = static_cast<int32_t> (readLittleEndian (bytes, body + frame * frameBytes + 3 * channel, 3));

                        // Extends the sign of a 24-bit value: 0xFFFFFF is 16777215 and becomes -1.
                        // Dividing by 2^23 below then gives a range from -1 up to just under 1.
                        if (value >= 0x800000)
                            value -= 0x1000000;

                        result.channels[channel][frame] = value / 8388608.0;
                    }
                }
            }

            // Chunks start at even offsets, so one of odd size is followed by a padding byte: a
            // size of 5 moves on by 6.
            offset = body + size + (size & 1);
        }

        if (result.channels.empty())
            throw std::runtime_error ("no audio in " + path);

        return result;
    }

    // Loads the layers in order. width holds the number of values coming out of the previous
    // layer, which the next layer must accept as its inputs; a mismatch throws.
    Network::Network (const std::string& jsonPath)
    {
        std::ifstream stream (jsonPath);

        if (! stream)
            throw std::runtime_error ("cannot open " + jsonPath);

        const auto json = nlohmann::json::parse (stream);
        int width = json.at ("in_shape").back().get<int>();

        for (const auto& description : json.at ("layers"))
        {
            const auto type = description.at ("type").get<std::string>();
            const auto activation = description.at ("activation").get<std::string>();
            const auto& weights = description.at ("weights");

            if (type == "conv1d" && description.at ("kernel_size").at (0).get<int>() != 1)
                throw std::runtime_error ("only one-tap convolutions are memoryless");

            if ((type != "conv1d" && type != "dense") || (activation != "relu" && ! activation.empty()))
                throw std::runtime_error ("unsupported layer " + type + " " + activation);

            // A one-tap conv1d holds [tap][input][output], a dense layer [input][output].
            const auto& matrix = type == "conv1d" ? weights.at (0).at (0) : weights.at (0);

            Layer layer;
            layer.inputs = width;
            layer.outputs = description.at ("shape").back().get<int>();
            layer.relu = activation == "relu";

            if (layer.outputs > maxLayerWidth || static_cast<int> (matrix.size()) != layer.inputs)
                throw std::runtime_error ("unexpected layer shape");

            layer.weights.resize (static_cast<size_t> (layer.inputs * layer.outputs));

            // The file lists weights by input, then output; here they are stored by output, so
            // that evaluate reads the weights of one sum in a row. With 2 inputs, input 1 and
            // output 2 land at index 2 * 2 + 1 = 5.
            for (int in = 0; in < layer.inputs; ++in)
                for (int out = 0; out < layer.outputs; ++out)
                    layer.weights[static_cast<size_t> (out * layer.inputs + in)] = matrix.at (static_cast<size_t> (in)).at (static_cast<size_t> (out)).get<double>();

            for (int out = 0; out < layer.outputs; ++out)
                layer.biases.push_back (weights.at (1).at (static_cast<size_t> (out)).get<double>());

            layers.push_back (std::move (layer));
            // Taken from the stored layer, because the local one has just been moved from.
            width = layers.back().outputs;
        }

        // A file without layers could still report a width of 1, so emptiness is tested as well.
        if (width != 1 || layers.empty())
            throw std::runtime_error ("a waveshaper has one output");
    }

    // Has no memory: a result depends on its one input alone. Fixed arrays avoid an allocation for
    // every sample.
    double Network::evaluate (double input) const
    {
        std::array<double, maxLayerWidth> values {}, next {};
        values[0] = input;

        for (const auto& layer : layers)
        {
            for (int out = 0; out < layer.outputs; ++out)
            {
                double sum = layer.biases[static_cast<size_t> (out)];

                for (int in = 0; in < layer.inputs; ++in)
                    sum += layer.weights[static_cast<size_t> (out * layer.inputs + in)] * values[static_cast<size_t> (in)];

                // Written to a second array, since each output still needs all the inputs of this
                // layer.
                next[static_cast<size_t> (out)] = layer.relu ? std::max (0.0, sum) : sum;
            }

            values = next;
        }

        return values[0];
    }

    // With equal b coefficients the gain for a constant is 2n / (n + 1) divided by 1 + a1, which
    // is the same amount, so it is exactly 1. At half the sample rate it is 0.
    FirstOrderFilter FirstOrderFilter::lowPass (double sampleRate, float frequency)
    {
        const double n = prewarp (sampleRate, frequency);
        FirstOrderFilter filter;
        filter.b0 = n / (n + 1.0);
        filter.b1 = n / (n + 1.0);
        filter.a1 = (n - 1.0) / (n + 1.0);
        return filter;
    }

    // Shares the low-pass's a1, but the opposite signs of b0 and b1 make a constant cancel, so an
    // offset decays to nothing. The gain at half the sample rate is 1.
    FirstOrderFilter FirstOrderFilter::highPass (double sampleRate, float frequency)
    {
        const double n = prewarp (sampleRate, frequency);
        FirstOrderFilter filter;
        filter.b0 = 1.0 / (n + 1.0);
        filter.b1 = -1.0 / (n + 1.0);
        filter.a1 = (n - 1.0) / (n + 1.0);
        return filter;
    }

    double FirstOrderFilter::process (double input)
    {
        // Transposed direct form II.
        const double output = b0 * input + state;
        // Keeps the part of the next output that is already known, so one value is the filter's
        // whole memory.
        state = b1 * input - a1 * output;
        return output;
    }

    // The chain calls this for every block, so an unchanged target must return early; otherwise a
    // ramp would start again with each block and its length would depend on the block size.
    void LinearRamp::setTarget (double newTarget)
    {
        if (newTarget == target)
            return;

        target = newTarget;
        countdown = steps;
        step = (target - current) / steps;
    }

    double LinearRamp::next()
    {
        if (countdown <= 0)
            return target;

        --countdown;
        // The last step takes the target itself instead of adding once more, so rounding in the
        // steps cannot leave the value slightly off.
        current = countdown > 0 ? current + step : target;
        return current;
    }

    // The target survives a reset. A gain already asked for therefore applies at once after a
    // prepare, with no ramp.
    void LinearRamp::reset (int numSteps)
    {
        steps = numSteps;
        jumpToTarget();
    }

    void LinearRamp::jumpToTarget()
    {
        current = target;
        countdown = 0;
    }

    Responses readResponses (const std::string& impulsesFolder)
    {
        // The order is the numbering of the blends: process picks one by this index.
        const char* names[] = { "irMono487.wav", "irStereo487.wav", "irMono582.wav", "irStereo582.wav" };
        Responses responses;

        for (size_t i = 0; i < responses.size(); ++i)
            responses[i] = readWaveFile (impulsesFolder + "/" + names[i]).channels;

        return responses;
    }

    ChainReference::ChainReference (const std::string& impulsesFolder,
                                    const std::string& modelsFolder,
                                    double rate,
                                    int inputs,
                                    int outputs)
        : sampleRate (rate),
          numInputs (inputs),
          numOutputs (outputs),
          biasOnModel (modelsFolder + "/model4.json"),
          biasOffModel (modelsFolder + "/model5.json"),
          inputGain (0),
          outputGain (0)
    {
        // The responses are used as stored, so the rate given here should be that of the files.
        // For another rate, call prepareAgain with responses already converted.
        prepareAgain (rate, readResponses (impulsesFolder));
    }

    double ChainReference::inputGainFor (const ChainParameters& p)
    {
        return gainFromDecibels (p.inTrimgain + p.predrive);
    }

    double ChainReference::outputGainFor (const ChainParameters& p)
    {
        // With both switches off the fixed part is 1 + 8 = 9 dB; with both on it is -0.5 - 7.5 + 8
        // = 0 dB.
        float offset = p.bias ? -0.5f : 1.0f;

        if (p.fastSlow)
            offset -= 7.5f;

        return gainFromDecibels (offset + p.postgain + p.outTrimgain + 8.0f);
    }

    void ChainReference::setParameters (const ChainParameters& newParameters)
    {
        // Takes effect with the next process call. The switches then hold for that whole block,
        // while the gains ramp to their new values.
        parameters = newParameters;
    }

    void ChainReference::process (Channels& block)
    {
        const size_t numChannels = block.size();
        const size_t numSamples = numChannels > 0 ? block[0].size() : 0;
        const size_t numFiltered = numOutputs < 2 ? 1 : 2;

        // With one input and two outputs, the second channel runs through the chain as silence and
        // comes out as the model's offset, not as a copy of the first.
        for (size_t channel = static_cast<size_t> (numInputs); channel < numChannels; ++channel)
            std::fill (block[channel].begin(), block[channel].end(), 0.0);

        // Set before the loop, so even a block without samples moves the targets.
        inputGain.setTarget (inputGainFor (parameters));
        outputGain.setTarget (outputGainFor (parameters));
        ramping.assign (numSamples, false);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Asked before next(), because after the last step the ramp no longer counts as moving
            // and that sample would be marked as settled.
            ramping[i] = inputGain.isMoving();
            const double gain = inputGain.next();

            for (size_t channel = 0; channel < numChannels; ++channel)
                block[channel][i] *= gain;

            for (size_t channel = 0; channel < std::min (numFiltered, numChannels); ++channel)
            {
                const double filtered = lowPass[channel].process (block[channel][i]);
                // The sign is turned only with bias off, because the model used with bias on
                // inverts by itself.
                block[channel][i] = parameters.bias ? filtered : -filtered;
            }
        }

        // Only the chosen blend runs. The others keep the history from when they last played and
        // continue from it when chosen again.
        convolve (blends[static_cast<size_t> (blendIndexFor (parameters))], block);

        const auto& model = parameters.bias ? biasOnModel : biasOffModel;

        for (size_t channel = 0; channel < std::min<size_t> (2, numChannels); ++channel)
            for (auto& sample : block[channel])
                sample = model.evaluate (sample);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // A sample counts as ramping when either gain moves, so the input ramp's flag from the
            // first loop must not be overwritten.
            ramping[i] = ramping[i] || outputGain.isMoving();
            const double gain = outputGain.next();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                // With a single output only the first channel is filtered; further channels still
                // get the gain.
                const double filtered = channel < numFiltered ? highPass[channel].process (block[channel][i]) : block[channel][i];
                block[channel][i] = filtered * gain;
            }
        }
    }

    void ChainReference::convolve (Blend& blend, Channels& block)
    {
        for (size_t channel = 0; channel < std::min<size_t> (maxChannels, block.size()); ++channel)
        {
            // A mono response acts alike on every channel; a stereo one pairs its channels with the block's.
            const auto& response = blend.response[std::min (channel, blend.response.size() - 1)];
            auto& history = blend.history[channel];

            // Earlier input goes in front of the block, so the sum can reach back past the block's
            // start. For 487 taps the history holds 486 samples, and the oldest one needed for the
            // first output is at index 0. Working on a copy also lets the results be written into
            // the block.
            std::vector<double> signal (history);
            signal.insert (signal.end(), block[channel].begin(), block[channel].end());

            for (size_t i = 0; i < block[channel].size(); ++i)
            {
                const size_t newest = history.size() + i;
                double sum = 0.0;

                for (size_t k = 0; k < response.size(); ++k)
                    sum += response[k] * signal[newest - k];

                block[channel][i] = sum;
            }

            // Taken from the joined signal, so it also holds for blocks shorter than the history:
            // after 64 new samples, 422 old ones remain. An empty block leaves the history as it
            // was.
            std::copy (signal.end() - static_cast<long> (history.size()), signal.end(), history.begin());
        }
    }

    // Starts over at the current rate with the responses already in use. They are copied out
    // first, as the other overload assigns to the blends it would otherwise read from.
    void ChainReference::prepareAgain()
    {
        Responses responses;

        for (size_t i = 0; i < blends.size(); ++i)
            responses[i] = blends[i].response;

        prepareAgain (sampleRate, responses);
    }

    void ChainReference::prepareAgain (double newSampleRate, const Responses& responsesAtThatRate)
    {
        sampleRate = newSampleRate;
        // A tenth of a second in whole samples: 4410 at 44.1 kHz, 4800 at 48 kHz.
        inputGain.reset (static_cast<int> (std::floor (0.1 * sampleRate)));
        outputGain.reset (static_cast<int> (std::floor (0.1 * sampleRate)));

        for (auto& filter : lowPass)
            filter = FirstOrderFilter::lowPass (sampleRate, lowPassFrequency (sampleRate));

        for (auto& filter : highPass)
            filter = FirstOrderFilter::highPass (sampleRate, 20.0f);

        for (size_t i = 0; i < blends.size(); ++i)
        {
            blends[i].response = responsesAtThatRate[i];
            // One sample less than the response, because the newest sample comes from the block
            // itself. The length of the first channel stands for both, so the channels of a stereo
            // response must be equally long.
            blends[i].history.assign (maxChannels, std::vector<double> (blends[i].response[0].size() - 1, 0.0));
        }
    }

    void Comparison::add (const std::vector<const float*>& output, const Channels& expected, const std::vector<bool>& rampingFlags)
    {
        for (size_t i = 0; i < rampingFlags.size(); ++i)
        {
            // The count carries over from block to block, so a ramp that ends with one block still
            // affects how the next one is judged.
            samplesSinceRamp = rampingFlags[i] ? 0 : samplesSinceRamp + 1;
            // The first settleSamples samples after a ramp still count as ramping, since filters
            // and convolution go on responding to it for a while.
            auto& worst = samplesSinceRamp > settleSamples ? worstSettled : worstRamping;

            for (size_t channel = 0; channel < expected.size(); ++channel)
            {
                const double error = std::abs (output[channel][i] - expected[channel][i]);
                peak = std::max (peak, std::abs (expected[channel][i]));

                // A NaN is the worst difference there is, and stays so.
                if (! std::isnan (worst.error) && ! (error <= worst.error))
                    worst = { error, samplesSeen + static_cast<long long> (i), static_cast<int> (channel) };
            }
        }

        // Positions in a report therefore count from the first block this object was given, not
        // from the start of the current one.
        samplesSeen += static_cast<long long> (rampingFlags.size());
    }
}
