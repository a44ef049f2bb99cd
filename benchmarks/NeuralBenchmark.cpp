/*
 * Times inference of a randomly weighted RTNeural model, once sample by sample and once in blocks
 * of 512. The model is assembled as JSON in memory and goes through the library's parser, so no
 * model file is needed. Both benchmarks build it from the same seed and feed the same sine, so
 * their times per sample can be compared.
 */
#include <RTNeural/RTNeural.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Rows are the outer array and columns the inner one. Values come from the caller's generator in
// row order, so changing the order or size of calls changes all later weights.
nlohmann::json randomMatrix (std::mt19937& random, int rows, int columns)
{
    std::uniform_real_distribution<float> weight (-0.58f, 0.6f);
    auto matrix = nlohmann::json::array();

    for (int r = 0; r < rows; ++r)
    {
        auto row = nlohmann::json::array();

        for (int c = 0; c < columns; ++c)
            row.push_back (weight (random));

        matrix.push_back (row);
    }

    return matrix;
}

nlohmann::json randomBias (std::mt19937& random, int size)
{
    // A one-row matrix is an array holding one array; taking element 0 leaves the flat list a bias
    // needs.
    return randomMatrix (random, 1, size)[0];
}

/** The shape every shipped model has: four memoryless convolutions of 24 and one output. */
nlohmann::json makeShippedShapeModel ()
{
    std::mt19937 random (20240601);
    auto layers = nlohmann::json::array();
    int inputs = 1;

    for (const int dilation : { 1, 10, 100, 1000 })
    {
        // The kernel has one tap, so the weights are an outer array of one matrix, 1 x 24 in the
        // first layer and 24 x 24 after it.
        layers.push_back ({ { "type", "conv1d" },
                            { "activation", "relu" },
                            { "shape", { nullptr, nullptr, 24 } },
                            { "kernel_size", { 1 } },
                            { "dilation", { dilation } },
                            { "weights", { nlohmann::json::array ({ randomMatrix (random, inputs, 24) }), randomBias (random, 24) } } });
        inputs = 24;
    }

    layers.push_back ({ { "type", "dense" },
                        { "activation", "" },
                        { "shape", { nullptr, nullptr, 1 } },
                        { "weights", { randomMatrix (random, 24, 1), randomBias (random, 1) } } });

    return { { "in_shape", { nullptr, nullptr, 1 } }, { "layers", layers } };
}

// One iteration is one forward, fed from a block of audio-like input the way the processor feeds it.
void neuralForwardShippedShape (benchmark::State& state)
{
    auto model = RTNeural::json_parser::parseJson<float> (makeShippedShapeModel(), false);
    model->reset();

    std::vector<float> input (512);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.8f * std::sin (0.05f * (float) i);

    size_t position = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (model->forward (&input[position]));
        // The mask wraps only because 512 is a power of two: 511 + 1 = 512, and 512 & 511 = 0.
        position = (position + 1) & (input.size() - 1);
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (neuralForwardShippedShape);

// One iteration is a block of 512 samples through the block path; the counter is the time per sample.
void neuralBlockShippedShape (benchmark::State& state)
{
    auto model = RTNeural::json_parser::parseJson<float> (makeShippedShapeModel(), false);
    model->reset();

    std::vector<float> input (512);
    std::vector<float> output (input.size());

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.8f * std::sin (0.05f * (float) i);

    for (auto _ : state)
    {
        model->forwardBlock (input.data(), output.data(), static_cast<int> (input.size()));
        benchmark::DoNotOptimize (output.data());
    }

    // The rate is samples per second and the inversion turns it into seconds per sample: 1000
    // iterations are 512000 samples, so 0.512 s in total reads as 1 microsecond.
    state.counters["perSample"] = benchmark::Counter (static_cast<double> (state.iterations() * input.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (neuralBlockShippedShape)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
