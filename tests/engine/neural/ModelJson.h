/*
 * Builds JSON models whose nested weight arrays match the sizes passed in, so a test can start
 * from a well-formed model and spoil one part of it. The layer builders compose the array helpers
 * and draw each weight from the caller's generator, so the same seed and the same order of calls
 * give the same numbers. The finished layers are wrapped as given: nothing checks that the outputs
 * of one layer equal the inputs of the next.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <random>
#include <string>

// Model files in the layout the loader reads, with random weights from a seeded generator.
namespace model_json
{
    inline nlohmann::json randomArray (std::mt19937& random, int size)
    {
        std::uniform_real_distribution<float> weight (-0.6f, 0.6f);
        auto values = nlohmann::json::array();

        for (int i = 0; i < size; ++i)
            values.push_back (weight (random));

        return values;
    }

    inline nlohmann::json randomMatrix (std::mt19937& random, int rows, int columns)
    {
        auto matrix = nlohmann::json::array();

        for (int r = 0; r < rows; ++r)
            matrix.push_back (randomArray (random, columns));

        return matrix;
    }

    inline nlohmann::json shape (int size)
    {
        return { nullptr, nullptr, size };
    }

    inline nlohmann::json dense (std::mt19937& random, int inputs, int outputs, const std::string& activation, bool withBias = true)
    {
        // Indexed weights[0][input][output]; the bias, if asked for, follows as
        // weights[1][output].
        auto weights = nlohmann::json::array ({ randomMatrix (random, inputs, outputs) });

        if (withBias)
            weights.push_back (randomArray (random, outputs));

        return { { "type", "dense" }, { "activation", activation }, { "shape", shape (outputs) }, { "weights", weights } };
    }

    inline nlohmann::json conv1d (std::mt19937& random, int inputs, int outputs, int kernelSize, int dilation, const std::string& activation)
    {
        auto kernel = nlohmann::json::array();

        // One matrix per kernel position, so a weight sits at weights[0][k][input][output].
        for (int k = 0; k < kernelSize; ++k)
            kernel.push_back (randomMatrix (random, inputs, outputs));

        return { { "type", "conv1d" },
                 { "activation", activation },
                 { "shape", shape (outputs) },
                 { "kernel_size", { kernelSize } },
                 { "dilation", { dilation } },
                 { "weights", { kernel, randomArray (random, outputs) } } };
    }

    inline nlohmann::json model (int inputs, const nlohmann::json& layers)
    {
        return { { "in_shape", shape (inputs) }, { "layers", layers } };
    }
}
