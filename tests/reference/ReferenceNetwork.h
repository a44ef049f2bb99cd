/*
 * Parses every layer of a JSON model into a matrix and biases once, then runs one sample at a time
 * through the layers in order, each layer's output becoming the next one's input.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace reference
{
    // A model's JSON text evaluated in double precision from its weights: with a
    // kernel of one tap, each convolution is a dense layer on the current sample.
    class ReferenceNetwork
    {
    public:
        explicit ReferenceNetwork (const nlohmann::json& model)
        {
            for (const auto& layer : model.at ("layers"))
            {
                const auto& weights = layer.at ("weights");
                // A conv1d kernel is nested one level deeper, as [tap][input][output], so taking
                // tap 0 leaves the same [input][output] matrix that a dense layer stores directly.
                const auto& matrix = layer.at ("type") == "conv1d" ? weights.at (0).at (0) : weights.at (0);

                layers.push_back ({ matrix.get<std::vector<std::vector<double>>>(),
                                    weights.at (1).get<std::vector<double>>(),
                                    layer.at ("activation") == "relu" });
            }
        }

        double operator() (double x) const
        {
            std::vector<double> values { x };

            for (const auto& layer : layers)
            {
                // Starting from the biases also fixes the number of outputs. The matrix needs a
                // row for each incoming value, as its indices are not checked.
                std::vector<double> next (layer.bias);

                for (size_t i = 0; i < values.size(); ++i)
                    for (size_t o = 0; o < next.size(); ++o)
                        next[o] += layer.matrix[i][o] * values[i];

                if (layer.relu)
                    for (auto& v : next)
                        v = std::max (v, 0.0);

                values = std::move (next);
            }

            // Only the first output counts; at() throws if the last layer has none.
            return values.at (0);
        }

    private:
        struct Layer
        {
            std::vector<std::vector<double>> matrix; // [input][output]
            std::vector<double> bias;
            bool relu = false;
        };

        std::vector<Layer> layers;
    };
}
