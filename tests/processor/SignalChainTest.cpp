/*
 * Compares the plug-in's processor, sample by sample, with a plain double-precision model of the
 * same signal chain. ChainRun feeds both the same generated audio and the same parameter values,
 * collects the differences in a Comparison, and the tests hold the worst of them to tolerances
 * relative to the output's peak. The ChainReference tests check the model against closed-form
 * values first, so that agreement with it means something. Later tests compare processors with one
 * another or count allocations. Within a run the order matters: both sides are prepared together,
 * parameters are set before a block, and the model's input is copied before the processor
 * overwrites the buffer in place.
 */
#include "AllocationCounter.h"
#include "processor/VirozadedAudioProcessor.h"
#include "reference/ChainReference.h"
#include "reference/ReferenceRun.h"
#include "reference/ResampledResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using namespace reference::run;

    // One round is 2839 samples, about 64 ms at 44.1 kHz. The zeros place empty blocks between
    // audio, and the 1 makes a block of a single sample.
    const std::vector<int> variedBlockSizes { 512, 1, 0, 333, 1024, 64, 0, 777, 128 };

    std::string impulsesFolder() { return reference::resourcesFolder() + "/impulses"; }
    std::string modelsFolder() { return reference::resourcesFolder() + "/models"; }

    struct Layout
    {
        int inputs, outputs;
    };

    // Each pair goes to the processor's bus layout and to the reference. The 1 in, 2 out case
    // matters for the second channel, which has no input of its own and arrives holding junk.
    const Layout allLayouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };

    struct Switches
    {
        bool stereo, fastSlow, bias;
    };

    // Counts through three bits: bit 0 is stereo, bit 1 fast/slow, bit 2 bias. So 6, binary 110,
    // gives stereo off with the other two on. switchChanges reads its combination numbers the same
    // way.
    std::vector<Switches> allSwitchCombinations()
    {
        std::vector<Switches> result;

        for (int bits = 0; bits < 8; ++bits)
            result.push_back ({ (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0 });

        return result;
    }

    std::string describe (const Layout& layout, const Switches& switches)
    {
        return std::to_string (layout.inputs) + " in, " + std::to_string (layout.outputs) + " out, stereo "
             + std::to_string (switches.stereo) + ", fast/slow " + std::to_string (switches.fastSlow) + ", bias "
             + std::to_string (switches.bias);
    }

    // A sine and noise on each input; deterministic, different on each channel.
    class TestSignal
    {
    public:
        // The position and the noise generator carry on from call to call, and samples are drawn
        // in time order, so for a given channel count the audio does not depend on how it is cut
        // into blocks. An empty buffer draws nothing and moves nothing, which the test with empty
        // blocks relies on.
        void fill (juce::AudioBuffer<float>& buffer, int numInputs)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Time comes from a sample count rather than a running sum, so rounding errors do
                // not build up over long signals.
                const double t = static_cast<double> (position++) / rate;

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                {
                    // Channels beyond the inputs get junk that the chain must clear.
                    const double sine = 0.5 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 221.0 * channel) * t + channel);
                    // Lies between -0.5 and 0.5. An input channel therefore stays within 0.5 +
                    // 0.25 = 0.75 in magnitude, while junk reaches up to 5, loud enough to show if
                    // it leaks into the output.
                    const double noise = random.nextFloat() - 0.5f;
                    buffer.setSample (channel, i, static_cast<float> (channel < numInputs ? sine + 0.5 * noise : 10.0 * noise));
                }
            }
        }

        // Keeps the sines at the same frequencies in hertz when a run is prepared at another rate.
        // Changing it does not restart the position.
        double rate = sampleRate;

    private:
        // The seed is fixed so that two separate TestSignal objects produce identical audio; tests
        // that compare two runs exactly depend on it.
        juce::Random random { 1234 };
        juce::int64 position = 0;
    };

    // Makes a double-precision copy, so the reference keeps the untouched input after the
    // processor has written its output over the buffer.
    reference::Channels toChannels (const juce::AudioBuffer<float>& buffer)
    {
        reference::Channels channels (static_cast<size_t> (buffer.getNumChannels()));

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            channels[static_cast<size_t> (channel)].assign (buffer.getReadPointer (channel),
                                                            buffer.getReadPointer (channel) + buffer.getNumSamples());

        return channels;
    }

    // The pointers refer to the buffer's own memory and hold only until it is resized, so they are
    // handed straight to the comparison.
    std::vector<const float*> channelPointers (const juce::AudioBuffer<float>& buffer)
    {
        std::vector<const float*> pointers;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            pointers.push_back (buffer.getReadPointer (channel));

        return pointers;
    }

    // Through the processor's own parameter, as a host or the editor sets it.
    void setParameter (VirozadedAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // A fatal assertion leaves only this helper, not the calling test; it is here so that a
        // wrong id is reported instead of dereferenced in the next step.
        ASSERT_NE (parameter, nullptr) << id;
        // The setter takes a position from 0 to 1, so a value in decibels must first be mapped
        // through the parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setSwitches (VirozadedAudioProcessor& processor, const Switches& switches)
    {
        setParameter (processor, "tStereO power", switches.stereo ? 1.0f : 0.0f);
        setParameter (processor, "fastSloW power", switches.fastSlow ? 1.0f : 0.0f);
        setParameter (processor, "biasOnOfF power", switches.bias ? 1.0f : 0.0f);
    }

    // Times are in seconds. runFor applies a change at the start of the first block that begins at
    // or after its time, never in the middle of a block.
    struct ParameterChange
    {
        double time;
        const char* id;
        float value;
    };

    // The three switches set to each combination in turn, one combination every step seconds.
    std::vector<ParameterChange> switchChanges (const std::vector<int>& combinationOrder, double step)
    {
        // With the order { 0, 1 } and a step of 0.35 this yields three entries at 0 s and three at
        // 0.35 s. All three switches are written each time, so a step does not depend on the one
        // before it.
        std::vector<ParameterChange> changes;
        double time = 0.0;

        for (int combination : combinationOrder)
        {
            changes.push_back ({ time, "tStereO power", (combination & 1) ? 1.0f : 0.0f });
            changes.push_back ({ time, "fastSloW power", (combination & 2) ? 1.0f : 0.0f });
            changes.push_back ({ time, "biasOnOfF power", (combination & 4) ? 1.0f : 0.0f });
            time += step;
        }

        return changes;
    }

    // runFor walks its list once from the front, so an entry placed behind a later one would be
    // applied too late. The sort is stable to keep changes with equal times in the order they were
    // added.
    void sortByTime (std::vector<ParameterChange>& changes)
    {
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
    }

    // Every switch combination in turn, with a drive move in each: each blend and each model plays.
    std::vector<ParameterChange> tourOfEverySetting (double seconds)
    {
        // Neighbours in this order differ in a single bit, so after the start each step flips
        // exactly one switch: 1 to 3 turns on fast/slow, 3 to 2 turns off stereo.
        const std::vector<int> combinationOrder { 0, 1, 3, 2, 6, 7, 5, 4 };
        const double step = seconds / static_cast<double> (combinationOrder.size());
        auto changes = switchChanges (combinationOrder, step);

        // The drive moves halfway through each step, at -30 dB for combination 0 up to -9 dB for
        // combination 7. The 0.5 leaves some time after the switch change before the gain starts
        // to ramp.
        for (size_t i = 0; i < combinationOrder.size(); ++i)
            changes.push_back ({ (static_cast<double> (i) + 0.5) * step, "predrive", -30.0f + 3.0f * static_cast<float> (combinationOrder[i]) });

        sortByTime (changes);
        return changes;
    }

    // An in-process processor and the reference fed the same blocks, with the largest differences kept.
    class ChainRun
    {
    public:
        // The reference is first built at sampleRate because it loads the responses as stored, and
        // prepareAt then brings both sides to the wanted rate. The bus layout has to be in place
        // before that. A failed layout is only an EXPECT, since a fatal assertion cannot be used
        // in a constructor.
        ChainRun (int inputs, int outputs, double rate = sampleRate)
            : numInputs (inputs),
              reference (impulsesFolder(), modelsFolder(), sampleRate, inputs, outputs)
        {
            EXPECT_TRUE (processor.setBusesLayout (layoutOf (inputs, outputs)));
            // Processing is in place, so the buffer needs as many channels as the larger side: 1
            // in and 2 out takes two.
            buffer.setSize (std::max (inputs, outputs), maximumBlockSize);
            prepareAt (rate);
        }

        // As a host prepares again at another rate; the comparison starts afresh, held to that rate's tolerances.
        void prepareAt (double rate)
        {
            currentRate = rate;
            processor.setRateAndBufferSizeDetails (rate, maximumBlockSize);
            processor.prepareToPlay (rate, maximumBlockSize);
            // The responses are read from disk and converted afresh each time, so in a sequence of
            // prepares the result of one conversion is never converted again.
            reference.prepareAgain (rate, reference::resampledResponses (reference::readResponses (impulsesFolder()), rate));
            signal.rate = rate;
            // A new object drops the peak and the worst errors of the previous rate. The signal's
            // position and samplesProcessed do carry on.
            comparison = reference::Comparison (settleSamplesAt (rate));
        }

        void set (const char* id, float value) { setParameter (processor, id, value); }

        // The values the processor will read, in their own ranges.
        reference::ChainParameters currentParameters()
        {
            // Read back from the processor instead of remembered from set(), so whatever a
            // parameter does to a value on the way in reaches the reference too.
            auto& state = processor.getValueTreeState();
            const auto raw = [&state] (const char* id) { return state.getRawParameterValue (id)->load(); };

            reference::ChainParameters p;
            p.predrive = raw ("predrive");
            p.postgain = raw ("postgain");
            p.inTrimgain = raw ("inTrimgain");
            p.outTrimgain = raw ("outTrimgain");
            p.stereo = raw ("tStereO power") != 0.0f;
            p.fastSlow = raw ("fastSloW power") != 0.0f;
            p.bias = raw ("biasOnOfF power") != 0.0f;
            return p;
        }

        // Runs one block through both sides and records the difference. The reference must go
        // first: its input is copied from the buffer that the processor then overwrites, junk
        // channels included. A size of 0 is allowed and still passes the current parameters to
        // both.
        void processBlock (int numSamples)
        {
            // The last argument keeps the memory already held, so changing the size from block to
            // block reuses the allocation made in the constructor.
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
            signal.fill (buffer, numInputs);

            auto expected = toChannels (buffer);
            reference.setParameters (currentParameters());
            reference.process (expected);

            processor.processBlock (buffer, midi);
            comparison.add (channelPointers (buffer), expected, reference.rampingInLastBlock());
            samplesProcessed += numSamples;
        }

        // The changes' times count from the start of this run.
        void runFor (double seconds, const std::vector<int>& blockSizes, std::vector<ParameterChange> changes = {})
        {
            // samplesProcessed counts over the whole life of the object, so the start is
            // remembered to make the times of this run relative. A later run on the same object
            // can reuse the same list of changes.
            const auto start = samplesProcessed;
            const auto end = start + static_cast<juce::int64> (seconds * currentRate);
            size_t nextChange = 0;

            // Only samples move this loop on, not blocks, so the list of sizes needs at least one
            // entry above 0.
            for (size_t block = 0; samplesProcessed < end; ++block)
            {
                const double startTime = static_cast<double> (samplesProcessed - start) / currentRate;

                // Several changes can fall due at once and are applied in list order. With
                // variedBlockSizes at 44.1 kHz, a change at 0.5 s (sample 22050) waits for the
                // block starting at sample 22584: seven full rounds of 2839 samples plus 2711.
                for (; nextChange < changes.size() && changes[nextChange].time <= startTime; ++nextChange)
                    set (changes[nextChange].id, changes[nextChange].value);

                const auto size = static_cast<juce::int64> (blockSizes[block % blockSizes.size()]);
                // The last block is cut short so that the run ends exactly on its length, whatever
                // the sizes add up to.
                processBlock (static_cast<int> (std::min (size, end - samplesProcessed)));
            }
        }

        void expectCloseToReference (const std::string& what) const
        {
            SCOPED_TRACE (what + " at " + std::to_string (currentRate) + " Hz");
            const auto& c = comparison;
            // Errors are judged against the peak of the expected output, so the limits scale with
            // how loud a setting is. A NaN error fails both checks, because it compares as neither
            // less than nor equal to the limit.
            const auto tolerances = tolerancesAt (currentRate);
            EXPECT_GT (c.peak, 1.0e-3) << "the output is too quiet to say anything";
            EXPECT_LE (c.worstSettled.error, tolerances.settled * c.peak)
                << "settled: worst at sample " << c.worstSettled.sample << ", channel " << c.worstSettled.channel << ", peak " << c.peak;
            EXPECT_LE (c.worstRamping.error, tolerances.ramping * c.peak)
                << "ramping: worst at sample " << c.worstRamping.sample << ", channel " << c.worstRamping.channel << ", peak " << c.peak;
        }

        VirozadedAudioProcessor processor;
        int numInputs;
        reference::ChainReference reference;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        TestSignal signal;

        reference::Comparison comparison { settleSamplesAt (sampleRate) };
        juce::int64 samplesProcessed = 0;
        double currentRate = sampleRate;
    };
}

TEST (ChainReference, ReadsTheFourImpulseResponses)
{
    const struct
    {
        const char* name;
        size_t channels, frames;
    } expected[] = { { "irMono487.wav", 1, 487 }, { "irStereo487.wav", 2, 487 }, { "irMono582.wav", 1, 582 }, { "irStereo582.wav", 2, 582 } };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        const auto wave = reference::readWaveFile (impulsesFolder() + "/" + e.name);
        EXPECT_EQ (wave.sampleRate, 44100.0);
        ASSERT_EQ (wave.channels.size(), e.channels);

        for (const auto& channel : wave.channels)
        {
            ASSERT_EQ (channel.size(), e.frames);
            double peak = 0.0;

            for (auto sample : channel)
                peak = std::max (peak, std::abs (sample));

            // The lower bound rules out a response read as near silence. The upper one is what
            // dividing a signed 24-bit value by 2^23 allows.
            EXPECT_GT (peak, 0.01);
            EXPECT_LE (peak, 1.0);
        }
    }
}

TEST (ChainReference, GainsOfTheDefaultsAndTheSwitches)
{
    reference::ChainParameters p;
    // The defaults add up to -30 dB before the chain, a factor of about 0.0316.
    EXPECT_NEAR (reference::ChainReference::inputGainFor (p), std::pow (10.0, -30.0 / 20.0), 1.0e-7);
    // 39 dB is a factor of about 89, so the tolerance is scaled by 90 to leave room for the
    // relative error of single-precision arithmetic.
    EXPECT_NEAR (reference::ChainReference::outputGainFor (p), std::pow (10.0, 39.0 / 20.0), 1.0e-6 * 90.0);
    EXPECT_EQ (reference::ChainReference::blendIndexFor (p), 0);

    p.bias = true;
    p.fastSlow = true;
    p.outTrimgain = -24.0f;
    // Bias takes the offset to -0.5 dB and fast/slow lowers it by another 7.5, which cancels the
    // fixed 8 dB. What remains is 30 - 24 = 6 dB.
    EXPECT_NEAR (reference::ChainReference::outputGainFor (p), std::pow (10.0, 6.0 / 20.0), 1.0e-6);

    // Trim and drive sum to exactly -100 dB, the edge at which a gain becomes a true 0, so the
    // comparison can be exact.
    p.inTrimgain = -90.0f;
    p.predrive = -10.0f;
    EXPECT_EQ (reference::ChainReference::inputGainFor (p), 0.0);
}

TEST (ChainReference, RampStepsLikeLinearSmoothing)
{
    reference::LinearRamp ramp (4);
    ramp.setTarget (1.0);

    // Four steps from 0 to 1 are 0.25 each. The fifth value checks that the ramp stays on its
    // target once it has arrived.
    for (double expected : { 0.25, 0.5, 0.75, 1.0, 1.0 })
        EXPECT_DOUBLE_EQ (ramp.next(), expected);

    // A new target starts a full ramp from where the value stands; the same target changes nothing.
    ramp.setTarget (0.0);
    ramp.next();
    ramp.setTarget (0.0);
    EXPECT_DOUBLE_EQ (ramp.next(), 0.5);
    // The ramp towards 0 still had two steps to go. The new one covers 0.5 to 1.5 in a full four
    // steps, again 0.25 each.
    ramp.setTarget (1.5);

    for (double expected : { 0.75, 1.0, 1.25, 1.5 })
        EXPECT_DOUBLE_EQ (ramp.next(), expected);

    EXPECT_FALSE (ramp.isMoving());
}

TEST (ChainReference, FiltersPassAndStopWhereTheyShould)
{
    // Steady-state amplitude of a sine through a filter, measured after it has settled.
    const auto amplitude = [] (reference::FirstOrderFilter filter, double frequency)
    {
        double largest = 0.0;

        // The first 10000 samples, about 0.23 s at 44.1 kHz, are run but not measured, so that the
        // filter's start-up has died away even at 20 Hz. The filter is passed by value, so one
        // measurement leaves no state behind for the next.
        for (int i = 0; i < 20000; ++i)
        {
            const double out = filter.process (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

            if (i > 10000)
                largest = std::max (largest, std::abs (out));
        }

        return largest;
    };

    const auto lowPass = reference::FirstOrderFilter::lowPass (sampleRate, 20000.0f);
    const auto highPass = reference::FirstOrderFilter::highPass (sampleRate, 20.0f);

    EXPECT_NEAR (amplitude (lowPass, 100.0), 1.0, 1.0e-4);
    // The prewarped tangent puts the half-power point at the design frequency itself, where the
    // amplitude is the square root of 0.5, about 0.707.
    EXPECT_NEAR (amplitude (lowPass, 20000.0), std::sqrt (0.5), 2.0e-3);
    EXPECT_NEAR (amplitude (highPass, 20.0), std::sqrt (0.5), 2.0e-3);
    EXPECT_NEAR (amplitude (highPass, 5000.0), 1.0, 1.0e-4);
}

TEST (ChainReference, ModelsAreTheTwoWaveshapersThatSound)
{
    const reference::Network biasOn (modelsFolder() + "/model4.json");
    const reference::Network biasOff (modelsFolder() + "/model5.json");

    // Bias on inverts; bias off keeps the polarity; neither maps silence to silence.
    EXPECT_LT (biasOn.evaluate (0.05), biasOn.evaluate (-0.05));
    EXPECT_GT (biasOff.evaluate (0.05), biasOff.evaluate (-0.05));
    EXPECT_NE (biasOn.evaluate (0.0), 0.0);
    EXPECT_NE (biasOff.evaluate (0.0), 0.0);
    // The comparisons above fix only the direction of the curves. This rough value also catches
    // weights that were read wrongly but still give a rising curve.
    EXPECT_NEAR (biasOff.evaluate (-1.0), -0.1, 0.03);
}

TEST (ChainReference, SilenceInComesOutAsTheModelsOffsetDecayingThroughTheHighPass)
{
    reference::ChainReference chain (impulsesFolder(), modelsFolder(), sampleRate, 1, 1);
    const reference::Network biasOff (modelsFolder() + "/model5.json");
    // One second of one channel. With zeros in, the input gain, the low-pass and the convolution
    // all yield zero, so the model sees a constant 0 and only the stages after it shape the
    // output.
    reference::Channels block { std::vector<double> (44100, 0.0) };
    chain.process (block);

    // Once the output gain has arrived, the offset decays as exp(-2 pi 20 t).
    const double outputGain = reference::ChainReference::outputGainFor ({});
    // The ramp takes 4410 steps at 44.1 kHz, so index 4409 is the first sample at full output
    // gain. Dividing by that gain leaves the high-passed offset alone.
    const double atRampEnd = block[0][4409] / outputGain;
    EXPECT_NEAR (atRampEnd, biasOff.evaluate (0.0) * std::exp (-juce::MathConstants<double>::twoPi * 20.0 * 4409 / sampleRate), 2.0e-3 * std::abs (atRampEnd));
    // This is the high-pass's first coefficient, 1 / (1 + n), which is all that acts on the first
    // sample. At that sample the output gain has made one step of 4410, hence the division in the
    // check that follows.
    const double highPassGainAtOnce = 1.0 / (1.0 + std::tan (juce::MathConstants<double>::pi * 20.0 / sampleRate));
    EXPECT_NEAR (block[0][0], biasOff.evaluate (0.0) * highPassGainAtOnce * outputGain / 4410.0, 1.0e-9);
}

TEST (SignalChain, MatchesTheReferenceInEveryLayoutAndSwitchCombination)
{
    // The moves lie at least 0.4 s apart while a ramp lasts 0.1 s, so each ramp ends before the
    // next begins. At 0.5 s and 1.3 s the input and output gains start to move together.
    const std::vector<ParameterChange> changes {
        { 0.5, "predrive", -5.0f },
        { 0.5, "postgain", 12.5f },
        { 0.9, "inTrimgain", 18.0f },
        { 1.3, "outTrimgain", -20.0f },
        { 1.3, "predrive", -22.0f },
    };

    for (const auto& layout : allLayouts)
    {
        for (const auto& switches : allSwitchCombinations())
        {
            // Every case gets a fresh processor and reference, so no history leaks from one
            // combination into the next: 3 layouts times 8 combinations make 24 runs.
            ChainRun run (layout.inputs, layout.outputs);
            setSwitches (run.processor, switches);
            run.runFor (1.8, variedBlockSizes, changes);
            run.expectCloseToReference (describe (layout, switches));
        }
    }
}

TEST (SignalChain, FollowsSwitchChangesAndRampsThatOverlap)
{
    // Every blend is left and later resumed, so each must carry its own history across the gap.
    for (const auto& layout : allLayouts)
    {
        ChainRun run (layout.inputs, layout.outputs);
        // Fourteen steps of 0.35 s fill 4.9 s of the 5 s run. All eight combinations occur, and
        // several come back after others have played in between.
        auto changes = switchChanges ({ 0, 1, 0, 2, 3, 1, 5, 4, 6, 2, 7, 3, 0, 4 }, 0.35);

        // Gain moves that start inside ramps already under way.
        for (const ParameterChange& c : std::initializer_list<ParameterChange> {
                 { 0.8, "predrive", -10.0f }, { 0.83, "predrive", -20.0f }, { 0.86, "inTrimgain", 6.0f },
                 { 2.2, "postgain", 0.0f }, { 2.25, "outTrimgain", 24.0f }, { 2.27, "postgain", 24.0f },
                 { 3.5, "inTrimgain", -24.0f }, { 3.55, "predrive", 0.0f } })
            changes.push_back (c);

        // The gain moves were appended behind the switch changes, and runFor needs one list in
        // time order.
        sortByTime (changes);

        run.runFor (5.0, variedBlockSizes, changes);
        run.expectCloseToReference (std::to_string (layout.inputs) + " in, " + std::to_string (layout.outputs) + " out");
    }
}

// JUCE's convolution brings each 44.1 kHz response to the host's rate when it is
// prepared; the reference plays what a plain convolution makes of it, from its
// first sample, so any delay of the slot's own shows up as a difference.
TEST (SignalChain, MatchesTheReferenceAtOtherRatesAndAcrossPrepares)
{
    const Layout layouts[] = { { 2, 2 }, { 1, 2 } };

    for (const auto& layout : layouts)
    {
        const auto name = std::to_string (layout.inputs) + " in, " + std::to_string (layout.outputs) + " out";

        for (double rate : { 48000.0, 96000.0 })
        {
            ChainRun run (layout.inputs, layout.outputs, rate);
            run.runFor (2.4, variedBlockSizes, tourOfEverySetting (2.4));
            run.expectCloseToReference (name);
        }

        // Goes up through the rates and back to the first, so a prepare at 44.1 kHz is also
        // checked after the larger sizes of 96 kHz have been in use.
        const double sequence[] = { 44100.0, 48000.0, 96000.0, 44100.0 };
        ChainRun run (layout.inputs, layout.outputs, sequence[0]);

        for (size_t i = 0; i < std::size (sequence); ++i)
        {
            // The constructor has already prepared the first rate. Each later prepare restarts the
            // comparison, so every leg is judged by itself.
            if (i > 0)
                run.prepareAt (sequence[i]);

            run.runFor (1.6, variedBlockSizes, tourOfEverySetting (1.6));
            run.expectCloseToReference (name + ", one of a sequence of prepares");
        }
    }
}

TEST (SignalChain, DefaultChainFadesInFromSilenceOverTheFirstTenthOfASecond)
{
    // Nothing touched: -30 dB in, inverted, the first blend, model 5, +39 dB out.
    ChainRun run (2, 2);
    EXPECT_NEAR (reference::ChainReference::inputGainFor (run.currentParameters()), std::pow (10.0, -1.5), 1.0e-7);
    EXPECT_NEAR (reference::ChainReference::outputGainFor (run.currentParameters()), std::pow (10.0, 1.95), 1.0e-4);

    run.processBlock (441);
    // Measured before the run goes on, because later blocks reuse the buffer. After 44 of 4410
    // steps each gain stands near 1 % of its target. The model's constant offset passes only the
    // output gain, so about 1 % of full level is the scale to expect, and the limit of 2 % leaves
    // some room.
    float firstMillisecond = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        firstMillisecond = std::max (firstMillisecond, run.buffer.getMagnitude (channel, 0, 44));

    run.runFor (2.0, { 512 });
    run.expectCloseToReference ("defaults");

    // Both gains start from 0, so the first millisecond is close to silence.
    EXPECT_LT (firstMillisecond, 0.02 * run.comparison.peak);
}

TEST (SignalChain, SwitchesThatDoNotSoundChangeNothing)
{
    // Both runs generate the same audio from the same seed, so the outputs can be compared exactly
    // instead of within a tolerance.
    ChainRun plain (2, 2), changed (2, 2);

    for (int block = 0; block < 200; ++block)
    {
        if (block == 20)
        {
            changed.set ("highband", 0.0f);
            changed.set ("lowband", 0.0f);
            changed.set ("linkOnOfF power", 0.0f);
        }

        // One parameter goes back to 1 while the other two stay at 0, so a change is tried in both
        // directions and in a mixed state.
        if (block == 120)
            changed.set ("lowband", 1.0f);

        plain.processBlock (256);
        changed.processBlock (256);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (plain.buffer.getSample (channel, i), changed.buffer.getSample (channel, i)) << "block " << block;
    }
}

TEST (SignalChain, EmptyBlockChangesNoStateButSetsTheGainTargets)
{
    ChainRun plain (2, 2), withEmptyBlocks (2, 2);

    for (int block = 0; block < 100; ++block)
    {
        // Both runs get the new gain before the same audio. One of them meets it first in an empty
        // block, which must set the target without using up a step of the ramp, or the outputs
        // would part from this block on.
        if (block == 40)
            for (auto* run : { &plain, &withEmptyBlocks })
                run->set ("postgain", 10.0f);

        withEmptyBlocks.processBlock (0);
        plain.processBlock (300);
        withEmptyBlocks.processBlock (300);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (plain.buffer.getSample (channel, i), withEmptyBlocks.buffer.getSample (channel, i)) << "block " << block;
    }

    // A target set by an empty block is where a new prepareToPlay puts the gain: no ramp follows.
    withEmptyBlocks.set ("postgain", 25.0f);
    withEmptyBlocks.set ("inTrimgain", 5.0f);
    withEmptyBlocks.processBlock (0);
    // Prepared directly instead of through prepareAt, so the errors and the peak gathered so far
    // remain in the comparison and count in the final check.
    withEmptyBlocks.processor.prepareToPlay (sampleRate, maximumBlockSize);
    withEmptyBlocks.reference.prepareAgain();
    withEmptyBlocks.runFor (1.0, variedBlockSizes);
    withEmptyBlocks.expectCloseToReference ("prepared again after an empty block");
}

// Counted from the first block after prepareToPlay: every switch combination, sizes
// up to the prepared 512 samples and one beyond it, with the gains ramping.
TEST (SignalChain, ProcessBlockAllocatesNothingFromTheFirstBlockOn)
{
    const auto combinations = allSwitchCombinations();
    // Ten sizes against eight combinations, so the pairing shifts from round to round: the second
    // combination meets 100, then 7, then 511 samples.
    const int blockSizes[] = { 512, 100, 1, 0, 333, 1500, 64, 511, 512, 7 };
    constexpr int longest = 1500;

    for (const auto& layout : allLayouts)
    {
        VirozadedAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (layout.inputs, layout.outputs)));
        processor.prepareToPlay (sampleRate, 512);

        const int numChannels = std::max (layout.inputs, layout.outputs);
        // Allocated once at the longest size, so the setSize calls below only change the length.
        juce::AudioBuffer<float> buffer (numChannels, longest);
        juce::MidiBuffer midi;
        TestSignal signal;
        size_t block = 0;

        for (int round = 0; round < 3; ++round)
        {
            for (const auto& switches : combinations)
            {
                const auto numSamples = blockSizes[block++ % std::size (blockSizes)];
                setSwitches (processor, switches);
                // The values differ from round to round, 0, -10 and -20 dB here, so the gains get
                // new targets to ramp to in each round.
                setParameter (processor, "predrive", -10.0f * static_cast<float> (round));
                setParameter (processor, "outTrimgain", 3.0f * static_cast<float> (round));
                buffer.setSize (numChannels, numSamples, false, false, true);
                signal.fill (buffer, layout.inputs);

                // Created only after the parameters are set and the signal is made, so that
                // nothing but processBlock falls within the count.
                const testing_support::ScopedAllocationCounter counter;
                processor.processBlock (buffer, midi);
                EXPECT_EQ (counter.getCount(), 0u) << describe (layout, switches) << ", block " << block << ", " << numSamples << " samples";
            }
        }
    }
}

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    juce::AudioBuffer<float> noiseAndSines (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // A new TestSignal starts from the beginning each time, so equal arguments give equal
        // audio. Every channel counts as an input, so there is no junk.
        TestSignal().fill (buffer, numChannels);
        return buffer;
    }

    // Runs the whole signal through a processor prepared for 44.1 kHz, in blocks of the given size.
    juce::AudioBuffer<float> processInBlocks (VirozadedAudioProcessor& processor, juce::AudioBuffer<float> signal, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            // Refers to a stretch of the signal's own memory, so processing writes the output
            // straight into it. The signal was taken by value, which leaves the caller's audio as
            // it was. The last block may be shorter than the rest.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            std::min (blockSize, signal.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        return signal;
    }

    // Demands exact equality. A NaN fails as well, since it is equal to nothing, itself included.
    void expectSameSamples (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
    {
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }

    struct NonFiniteCase
    {
        const char* name;
        float value;
        int channel;
        float inputTrim;
    };

    void expectComesBackAfter (const NonFiniteCase& c)
    {
        constexpr int blockSize = 256;
        // Sample 3428, which lies inside a block and not on its edge, so good samples precede and
        // follow it in the same call.
        constexpr int badSample = 13 * blockSize + 100;
        constexpr int longestResponse = 582;
        constexpr int numSamples = static_cast<int> (1.0 * sampleRate);
        // Allows 0.3 s, or 13230 samples, for what the bad sample left behind to die away, which
        // makes sample 16658 the first one compared.
        constexpr int settled = badSample + static_cast<int> (0.3 * sampleRate);

        VirozadedAudioProcessor clean, hit;

        for (auto* processor : { &clean, &hit })
        {
            processor->prepareToPlay (sampleRate, blockSize);
            setParameter (*processor, "inTrimgain", c.inputTrim);
            // With the drive at 0 dB the input gain is the trim alone. At +24 dB that is a factor
            // of about 15.8, which takes 1e38 to about 1.6e39, beyond the largest float at about
            // 3.4e38.
            setParameter (*processor, "predrive", 0.0f);
        }

        auto signal = noiseAndSines (2, numSamples);
        // processInBlocks works on a copy, so the same signal can be given its one bad sample
        // afterwards and used again.
        const auto expected = processInBlocks (clean, signal, blockSize);
        signal.setSample (c.channel, badSample, c.value);
        const auto output = processInBlocks (hit, signal, blockSize);

        const auto peak = expected.getMagnitude (0, numSamples);

        for (int channel = 0; channel < 2; ++channel)
        {
            // A response of 582 samples reaches back 581, so this is the first output sample whose
            // convolution no longer includes the bad one.
            for (int i = badSample + longestResponse; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << "channel " << channel << ", sample " << i;

            for (int i = settled; i < numSamples; ++i)
                ASSERT_NEAR (output.getSample (channel, i), expected.getSample (channel, i), 1.0e-6f * peak) << "channel " << channel << ", sample " << i;
        }
    }
}

// A sample that is not finite, at the input or made so by the gain, must not silence
// the output for good: once it has passed, the output is finite again within the
// length of the longest response and then follows what the same audio without it gives.
TEST (SignalChain, ComesBackAfterSamplesThatAreNotFinite)
{
    // 1e38 is finite, but +24 dB of trim makes it infinite after the input gain.
    const NonFiniteCase cases[] = {
        { "NaN", notANumber, 0, 0.0f }, { "+inf", infinity, 1, 0.0f }, { "-inf", -infinity, 0, 0.0f }, { "1e38 at +24 dB", 1.0e38f, 0, 24.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectComesBackAfter (c);
    }
}

// A rate or a block size that is not positive cannot be prepared for: the processor
// returns at once and goes on as before, unprepared or as it was last prepared.
TEST (SignalChain, PrepareWithoutARateOrABlockSizeChangesNothing)
{
    const std::pair<double, int> unusable[] = {
        { 0.0, 512 }, { -44100.0, 512 }, { notANumber, 512 }, { infinity, 512 }, { 44100.0, 0 }, { 44100.0, -512 },
    };

    const auto signal = noiseAndSines (2, 20 * 512);

    for (const auto& [rate, blockSize] : unusable)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (blockSize) + " samples");

        // As the wrappers do: the rate is set first, then the processor is prepared.
        VirozadedAudioProcessor unprepared;
        unprepared.setRateAndBufferSizeDetails (rate, blockSize);
        unprepared.prepareToPlay (rate, blockSize);
        EXPECT_EQ (unprepared.getLatencySamples(), 0);

        // Without a usable prepare the processor must still accept audio; the check asks only that
        // what comes out is finite.
        const auto unpreparedOutput = processInBlocks (unprepared, signal, 512);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (unpreparedOutput.getSample (channel, i))) << "channel " << channel << ", sample " << i;

        // The twin never sees the unusable prepare, so it shows what the other should go on to
        // produce.
        VirozadedAudioProcessor prepared, twin;

        for (auto* processor : { &prepared, &twin })
        {
            processor->setRateAndBufferSizeDetails (sampleRate, 512);
            processor->prepareToPlay (sampleRate, 512);
        }

        // The output is dropped. These 10240 samples, about 0.23 s, only bring both processors to
        // the same state, with gains and histories away from their starting values, so that a
        // reset would show afterwards.
        processInBlocks (prepared, signal, 512);
        processInBlocks (twin, signal, 512);
        prepared.setRateAndBufferSizeDetails (rate, blockSize);
        prepared.prepareToPlay (rate, blockSize);

        expectSameSamples (processInBlocks (prepared, signal, 512), processInBlocks (twin, signal, 512));
    }
}

// 2,097,152 stereo samples once overflowed the stack in JUCE's gain; a block longer
// than prepared gives what the same audio gives in blocks of the prepared size.
TEST (SignalChain, BlocksLongerThanPreparedGiveTheSamplesOfPreparedBlocks)
{
    constexpr int preparedSize = 512;
    // The extra 77 samples keep the length from being a multiple of 512: 4096 full blocks and one
    // short one.
    const auto signal = noiseAndSines (2, 2097152 + 77);

    VirozadedAudioProcessor longBlocks, preparedBlocks;

    for (auto* processor : { &longBlocks, &preparedBlocks })
        processor->prepareToPlay (sampleRate, preparedSize);

    // The first processor gets everything in a single call, the second in prepared sizes. Exact
    // equality means that the way a long block is divided leaves no trace in the samples.
    expectSameSamples (processInBlocks (longBlocks, signal, signal.getNumSamples()), processInBlocks (preparedBlocks, signal, preparedSize));
}
