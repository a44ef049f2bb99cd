#pragma once

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <cstdint>

/** The memoryless 1-24-24-24-24-1 ReLU network behind every waveshaper model,
    with its fitting by Adam under a box constraint on every weight and bias.

    All parameters live in one float vector so the optimiser treats them alike;
    the layers are views into it.
*/
class ShaperNetwork
{
public:
    static constexpr int width = 24;
    static constexpr int parameterCount = 2 * width + 3 * (width * width + width) + width + 1;

    static constexpr float lowestWeight = -0.58f;
    // The float nearest 0.60 lies above it, so the bound is the float just below.
    static constexpr float highestWeight = 0.599999964f;

    struct FitSettings
    {
        int steps = 20000;
        float peakLearningRate = 3.0e-3f;
        float finalLearningRate = 1.0e-5f;
    };

    /** Draws the starting weights from a generator seeded with seed. */
    explicit ShaperNetwork (std::uint32_t seed);

    /** Fits the network to targets at inputs (both one row) by Adam on the mean
        squared error, clipping every parameter into range after each step. */
    void fit (const Eigen::RowVectorXf& inputs, const Eigen::RowVectorXf& targets, const FitSettings& settings);

    /** The network's output for one input, computed in float as a plug-in would. */
    float evaluate (float x) const;

    /** The model as an RTNeural JSON text value. */
    nlohmann::json toJson() const;

private:
    struct Activations
    {
        Eigen::MatrixXf z[4];
        Eigen::MatrixXf h[4];
        Eigen::RowVectorXf y;
    };

    void forward (const Eigen::RowVectorXf& inputs, Activations& act) const;
    float gradient (const Eigen::RowVectorXf& inputs, const Eigen::RowVectorXf& targets,
                    Activations& act, Eigen::VectorXf& grad) const;

    Eigen::VectorXf parameters;
};
