/*
 * Sets up a small ReLU network from a seed, trains it on the full batch by backpropagation and
 * turns the result into JSON. One flat parameter vector is the only state kept between calls: the
 * constructor fills it, training rewrites it in place, and evaluation and export read it through
 * the same offsets. Each training step runs the forward pass, walks its stored activations
 * backwards for the gradient, then moves and clips the parameters. Exporting before training is
 * possible but yields the random starting weights.
 */
#include "ShaperNetwork.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr int w = ShaperNetwork::width;

// Where each block of the flat parameter vector starts.
constexpr int k1Offset = 0;
constexpr int b1Offset = k1Offset + w;
constexpr int hiddenOffset = b1Offset + w;      // then K, b for layers 2, 3 and 4
// One hidden block is 24 * 24 + 24 = 600 floats, kernel first and bias straight after.
constexpr int hiddenStride = w * w + w;
constexpr int w5Offset = hiddenOffset + 3 * hiddenStride;
constexpr int b5Offset = w5Offset + w;

// With a width of 24 the blocks start at 0, 24, 48, 1848 and 1872, so the total must be 1873.
// Changing the layout on one side only stops the build here.
static_assert (b5Offset + 1 == ShaperNetwork::parameterCount, "parameter layout");

// Takes hidden as 0 to 2. Index 1, for example, puts its kernel at 648 and its bias at 1224.
constexpr int kernelOffset (int hidden) { return hiddenOffset + hidden * hiddenStride; }
constexpr int biasOffset (int hidden) { return kernelOffset (hidden) + w * w; }

// Our own draw, so the weights do not depend on the standard library's distributions.
float uniform (std::mt19937& generator, float low, float high)
{
    // Dropping 8 of the 32 bits leaves 24, which a float holds exactly, and dividing by 2^24 gives
    // a value in [0, 1).
    const auto unit = static_cast<float> (generator() >> 8) * (1.0f / 16777216.0f);
    return low + (high - low) * unit;
}

using ConstMatrixMap = Eigen::Map<const Eigen::MatrixXf>;
using ConstVectorMap = Eigen::Map<const Eigen::VectorXf>;
using MatrixMap = Eigen::Map<Eigen::MatrixXf>;
using VectorMap = Eigen::Map<Eigen::VectorXf>;
}

// The order of the draws is part of the result: adding, removing or moving one changes the weights
// that follow for the same seed.
ShaperNetwork::ShaperNetwork (std::uint32_t seed)
    : parameters (Eigen::VectorXf::Zero (parameterCount))
{
    std::mt19937 generator (seed);

    // First-layer kinks spread across the input range (and a little past it),
    // each unit facing a random way; |k * t| stays inside the bias bound.
    for (int j = 0; j < w; ++j)
    {
        const auto kink = -2.2f + 4.4f * (static_cast<float> (j) + uniform (generator, 0.0f, 1.0f)) / static_cast<float> (w);
        const auto sign = (generator() & 1u) != 0 ? 1.0f : -1.0f;
        // A kink at 2.0 gets magnitude 0.275 and so a bias of size 0.55, while one at 0.5 is
        // capped at 0.5 with bias 0.25. The floor of 0.001 avoids dividing by zero when a kink
        // lands on 0.
        const auto magnitude = std::min (0.5f, 0.55f / std::max (std::abs (kink), 1.0e-3f));
        parameters[k1Offset + j] = sign * magnitude;
        // Makes the unit compute sign * magnitude * (x - kink), which crosses zero exactly at the
        // kink.
        parameters[b1Offset + j] = -sign * magnitude * kink;
    }

    // He-uniform hidden layers: the limit sqrt (6 / 24) is 0.5, inside the bound.
    for (int layer = 0; layer < 3; ++layer)
    {
        for (int i = 0; i < w * w; ++i)
            parameters[kernelOffset (layer) + i] = uniform (generator, -0.5f, 0.5f);

        for (int i = 0; i < w; ++i)
            parameters[biasOffset (layer) + i] = uniform (generator, 0.0f, 0.05f);
    }

    // The output bias gets no draw and starts at the zero set in the initialiser.
    for (int i = 0; i < w; ++i)
        parameters[w5Offset + i] = uniform (generator, -0.2f, 0.2f);
}

// Rows are units and columns are samples, so a batch needs one product per layer. Assignment sizes
// the matrices, so act may arrive empty, and z is kept beside h because the backward pass needs to
// know which units were active.
void ShaperNetwork::forward (const Eigen::RowVectorXf& inputs, Activations& act) const
{
    const ConstVectorMap k1 (parameters.data() + k1Offset, w);
    const ConstVectorMap b1 (parameters.data() + b1Offset, w);

    act.z[0].noalias() = k1 * inputs;
    act.z[0].colwise() += b1;
    act.h[0] = act.z[0].cwiseMax (0.0f);

    for (int layer = 0; layer < 3; ++layer)
    {
        const ConstMatrixMap kernel (parameters.data() + kernelOffset (layer), w, w);
        const ConstVectorMap bias (parameters.data() + biasOffset (layer), w);

        act.z[layer + 1].noalias() = kernel * act.h[layer];
        act.z[layer + 1].colwise() += bias;
        act.h[layer + 1] = act.z[layer + 1].cwiseMax (0.0f);
    }

    const ConstVectorMap w5 (parameters.data() + w5Offset, w);
    act.y.noalias() = w5.transpose() * act.h[3];
    act.y.array() += parameters[b5Offset];
}

// Overwrites the whole of grad, which must already hold parameterCount values because the maps
// below write straight into its memory.
float ShaperNetwork::gradient (const Eigen::RowVectorXf& inputs, const Eigen::RowVectorXf& targets,
                               Activations& act, Eigen::VectorXf& grad) const
{
    forward (inputs, act);

    const auto count = static_cast<float> (inputs.size());
    const Eigen::RowVectorXf error = act.y - targets;
    // The derivative of the mean of squares is 2 * error / count. With the division done here, the
    // sums over samples below are already gradients of the mean.
    const Eigen::RowVectorXf dy = (2.0f / count) * error;

    VectorMap (grad.data() + w5Offset, w).noalias() = act.h[3] * dy.transpose();
    grad[b5Offset] = dy.sum();

    const ConstVectorMap w5 (parameters.data() + w5Offset, w);
    // From here on delta is the loss gradient with respect to z of the layer being handled.
    // Inactive units pass nothing back, and z equal to 0 counts as inactive.
    Eigen::MatrixXf delta = (act.z[3].array() > 0.0f).select (w5 * dy, 0.0f);

    for (int layer = 2; layer >= 0; --layer)
    {
        // On entry delta belongs to z[layer + 1], whose input was h[layer], hence the differing
        // indices.
        MatrixMap (grad.data() + kernelOffset (layer), w, w).noalias() = delta * act.h[layer].transpose();
        VectorMap (grad.data() + biasOffset (layer), w) = delta.rowwise().sum();

        const ConstMatrixMap kernel (parameters.data() + kernelOffset (layer), w, w);
        const Eigen::MatrixXf back = kernel.transpose() * delta;
        delta = (act.z[layer].array() > 0.0f).select (back, 0.0f);
    }

    VectorMap (grad.data() + k1Offset, w).noalias() = delta * inputs.transpose();
    VectorMap (grad.data() + b1Offset, w) = delta.rowwise().sum();

    // This loss is for the parameters before the coming update.
    return error.squaredNorm() / count;
}

// Continues from the current parameters, but the moment averages start at zero on each call, so
// two short runs do not equal one long run.
void ShaperNetwork::fit (const Eigen::RowVectorXf& inputs, const Eigen::RowVectorXf& targets, const FitSettings& settings)
{
    constexpr float beta1 = 0.9f;
    constexpr float beta2 = 0.999f;
    constexpr float epsilon = 1.0e-8f;

    Eigen::VectorXf grad = Eigen::VectorXf::Zero (parameterCount);
    Eigen::VectorXf m = Eigen::VectorXf::Zero (parameterCount);
    Eigen::VectorXf v = Eigen::VectorXf::Zero (parameterCount);
    Activations act;

    // Running powers and a polynomial schedule keep every step plain arithmetic,
    // free of library transcendentals whose last bits could vary.
    float beta1Power = 1.0f;
    float beta2Power = 1.0f;

    for (int step = 0; step < settings.steps; ++step)
    {
        gradient (inputs, targets, act, grad);

        const auto progress = static_cast<float> (step) / static_cast<float> (settings.steps);
        const auto remaining = 1.0f - progress;
        // Falls quadratically from the peak: with the default settings, step 10000 of 20000 leaves
        // 0.5, giving 0.00001 + 0.00299 * 0.25, or about 0.00076.
        const auto rate = settings.finalLearningRate
                        + (settings.peakLearningRate - settings.finalLearningRate) * remaining * remaining;

        // The powers must advance before they are used, since at their starting value of 1 the
        // corrections below would divide by zero.
        beta1Power *= beta1;
        beta2Power *= beta2;

        m = beta1 * m + (1.0f - beta1) * grad;
        v = beta2 * v + (1.0f - beta2) * grad.cwiseAbs2();

        // Undoes the pull towards the zero start. On the first step m is 0.1 * grad and v is 0.001
        // * grad squared, so the corrected ratio is close to the sign of grad and a parameter
        // moves by about the rate.
        const auto mScale = rate / (1.0f - beta1Power);
        const auto vScale = 1.0f / (1.0f - beta2Power);

        parameters.array() -= mScale * m.array() / ((vScale * v.array()).sqrt() + epsilon);
        // Clipping inside the loop means the next gradient is taken at weights that respect the
        // bounds. The moments themselves are not clipped.
        parameters = parameters.cwiseMax (lowestWeight).cwiseMin (highestWeight);
    }
}

// Runs the training forward pass on a batch of one, with fresh activations for each call.
float ShaperNetwork::evaluate (float x) const
{
    Activations act;
    forward (Eigen::RowVectorXf::Constant (1, x), act);
    return act.y[0];
}

// Layers are appended in the order the forward pass applies them, which a reader of the text
// relies on.
nlohmann::json ShaperNetwork::toJson() const
{
    using nlohmann::json;

    // Each float goes in as its exact double, so the text holds it without loss.
    const auto number = [this] (int index) { return static_cast<double> (parameters[index]); };

    // The kernel gets an extra outer array for the kernel position, so its values sit at
    // weights[0][0][input][output]. With a kernel size of 1 there are no neighbouring samples to
    // space out, so the dilation does not alter the output.
    const auto conv1d = [] (json kernel, json bias, int dilation)
    {
        return json { { "type", "conv1d" },
                      { "activation", "relu" },
                      { "shape", json::array ({ nullptr, nullptr, w }) },
                      { "kernel_size", json::array ({ 1 }) },
                      { "dilation", json::array ({ dilation }) },
                      { "weights", json::array ({ json::array ({ std::move (kernel) }), std::move (bias) }) } };
    };

    const auto biasArray = [&number] (int offset)
    {
        auto result = json::array();
        for (int o = 0; o < w; ++o)
            result.push_back (number (offset + o));
        return result;
    };

    auto layers = json::array();

    {
        // The first layer has a single input, so its kernel is one row of 24 outputs.
        auto kernel = json::array();
        auto row = json::array();
        for (int o = 0; o < w; ++o)
            row.push_back (number (k1Offset + o));
        kernel.push_back (std::move (row));
        layers.push_back (conv1d (std::move (kernel), biasArray (b1Offset), 1));
    }

    // The hidden layers are written with dilations 10, 100 and 1000.
    int dilation = 10;
    for (int layer = 0; layer < 3; ++layer, dilation *= 10)
    {
        // Kernel stored column-major as (output, input); the text wants [input][output].
        auto kernel = json::array();
        for (int i = 0; i < w; ++i)
        {
            auto row = json::array();
            for (int o = 0; o < w; ++o)
                row.push_back (number (kernelOffset (layer) + o + w * i));
            kernel.push_back (std::move (row));
        }
        layers.push_back (conv1d (std::move (kernel), biasArray (biasOffset (layer)), dilation));
    }

    // Dense weights are also [input][output], here 24 rows of one value, but without the extra
    // outer array of the convolutions.
    auto matrix = json::array();
    for (int i = 0; i < w; ++i)
        matrix.push_back (json::array ({ number (w5Offset + i) }));

    layers.push_back (json { { "type", "dense" },
                             { "activation", "" },
                             { "shape", json::array ({ nullptr, nullptr, 1 }) },
                             { "weights", json::array ({ std::move (matrix), json::array ({ number (b5Offset) }) }) } });

    return json { { "in_shape", json::array ({ nullptr, nullptr, 1 }) }, { "layers", std::move (layers) } };
}
