#pragma once

#include <array>
#include <string>
#include <vector>

// A double-precision model of the plug-in's signal chain, written from the
// maths alone: it shares no code with the plug-in, so the in-process and the
// hosted tests can both hold the plug-in's output to it.
namespace reference
{
    using Channels = std::vector<std::vector<double>>;

    // The folder holding the plug-in's compiled-in assets in the source tree.
    std::string resourcesFolder();

    struct WaveFile
    {
        double sampleRate = 0.0;
        Channels channels;
    };

    // Reads a RIFF/WAVE file of 24-bit integer PCM; throws when it cannot.
    WaveFile readWaveFile (const std::string& path);

    // A network of one-tap conv1d and dense layers, read from its JSON text.
    class Network
    {
    public:
        explicit Network (const std::string& jsonPath);

        double evaluate (double input) const;

    private:
        struct Layer
        {
            int inputs = 0, outputs = 0;
            std::vector<double> weights; // [output * inputs + input]
            std::vector<double> biases;
            bool relu = false;
        };

        std::vector<Layer> layers;
    };

    class FirstOrderFilter
    {
    public:
        static FirstOrderFilter lowPass (double sampleRate, float frequency);
        static FirstOrderFilter highPass (double sampleRate, float frequency);

        double process (double input);
        void reset() { state = 0.0; }

    private:
        double b0 = 1.0, b1 = 0.0, a1 = 0.0, state = 0.0;
    };

    // A linear ramp with the step rule of JUCE's linear smoothing.
    class LinearRamp
    {
    public:
        explicit LinearRamp (int numSteps) : steps (numSteps) {}

        void setTarget (double newTarget);
        // As a prepare does it: a new step count, and the value jumps to its target.
        void reset (int numSteps);
        double next();
        bool isMoving() const { return countdown > 0; }
        void jumpToTarget();
        double getTarget() const { return target; }

    private:
        int steps;
        double current = 0.0, target = 0.0, step = 0.0;
        int countdown = 0;
    };

    struct ChainParameters
    {
        float predrive = -30.0f;
        float postgain = 30.0f;
        float inTrimgain = 0.0f;
        float outTrimgain = 0.0f;
        bool stereo = false;
        bool fastSlow = false;
        bool bias = false;
    };

    // The four blends' impulse responses, in the order of ChainReference::blendIndexFor.
    using Responses = std::array<Channels, 4>;

    // The four compiled-in responses as their files hold them, at 44.1 kHz.
    Responses readResponses (const std::string& impulsesFolder);

    class ChainReference
    {
    public:
        // Plays the files' own responses, which is what the blends play at 44.1 kHz.
        ChainReference (const std::string& impulsesFolder,
                        const std::string& modelsFolder,
                        double sampleRate,
                        int numInputs,
                        int numOutputs);

        // Takes effect from the next block on, as the plug-in reads its parameters once per block.
        void setParameters (const ChainParameters& newParameters);

        // One block in place: as many channels as the larger of inputs and outputs, all of one length.
        void process (Channels& block);

        // What a further prepareToPlay does: gains jump to their last targets, filters and convolutions start clean.
        void prepareAgain();

        // The same at another rate, where the blends play the given responses, from their first sample on.
        void prepareAgain (double newSampleRate, const Responses& responsesAtThatRate);

        // Per sample of the last block: whether either gain was still ramping there.
        const std::vector<bool>& rampingInLastBlock() const { return ramping; }

        static double inputGainFor (const ChainParameters& p);
        static double outputGainFor (const ChainParameters& p);
        static int blendIndexFor (const ChainParameters& p) { return (p.stereo ? 1 : 0) + (p.fastSlow ? 2 : 0); }

        static constexpr int maxChannels = 2;

    private:
        struct Blend
        {
            Channels response;
            Channels history; // the last response length - 1 inputs of each channel
        };

        void convolve (Blend& blend, Channels& block);

        double sampleRate;
        int numInputs, numOutputs;
        ChainParameters parameters;
        std::array<Blend, 4> blends;
        Network biasOnModel, biasOffModel;
        std::array<FirstOrderFilter, maxChannels> lowPass, highPass;
        LinearRamp inputGain, outputGain;
        std::vector<bool> ramping;
    };

    // The largest differences of a float output from the reference, kept apart for samples
    // where the gains have settled and samples during (or shortly after) a ramp.
    class Comparison
    {
    public:
        // Rounding of a ramp lingers in the convolution and the high-pass for a while after it ends.
        explicit Comparison (int samplesToSettle) : settleSamples (samplesToSettle) {}

        void add (const std::vector<const float*>& output, const Channels& expected, const std::vector<bool>& rampingFlags);

        struct Difference
        {
            double error = 0.0;
            long long sample = -1;
            int channel = -1;
        };

        Difference worstSettled, worstRamping;
        double peak = 0.0;

    private:
        int settleSamples;
        long long samplesSeen = 0;
        int samplesSinceRamp = 0;
    };
}
