/*
 * Compares the library's parsed models with a slow reference that evaluates the same JSON from its
 * definition. Parameterised tests run each layer stack twice: frame by frame against the reference
 * within a tolerance, and as blocks against a second library model to the last bit. Two further
 * tests use a small convolution with results worked out by hand and check that models do not share
 * history. Histories carry over from call to call, so both sides of a comparison must see the same
 * samples and the same resets.
 */
#include "ModelJson.h"

#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>

namespace
{

using Vector = std::vector<double>;

/**
    The network evaluated straight from its definition, in double precision: every layer keeps
    the whole of its input so far, and a convolution looks back through it directly.
*/
class ReferenceModel
{
public:
    explicit ReferenceModel (const nlohmann::json& modelJson)
    {
        for (const auto& layer : modelJson["layers"])
            layers.push_back ({ layer, {} });
    }

    // Forgets the histories but keeps the layer descriptions, so the next sample is treated as the
    // first.
    void reset ()
    {
        for (auto& layer : layers)
            layer.pastInputs.clear();
    }

    // Advances the whole network by one sample. Each layer's output is the next layer's input, so
    // the order in the JSON matters.
    Vector forward (Vector x)
    {
        for (auto& layer : layers)
            x = layer.forward (x);

        return x;
    }

private:
    struct Layer
    {
        nlohmann::json description;
        std::deque<Vector> pastInputs;   // newest first

        Vector forward (const Vector& x)
        {
            // The current input goes in before the sums, so index 0 is the present sample and
            // index n is the one n samples ago.
            pastInputs.push_front (x);

            const auto& weights = description["weights"];
            const auto numOutputs = description["shape"].back().get<size_t>();
            Vector y (numOutputs, 0.0);

            for (size_t o = 0; o < numOutputs; ++o)
            {
                // A single weights entry means the layer has no bias, and the sum then starts at
                // zero.
                if (weights.size() > 1)
                    y[o] = weights[1][o].get<double>();

                if (description["type"] == "dense")
                {
                    for (size_t i = 0; i < x.size(); ++i)
                        y[o] += weights[0][i][o].get<double>() * x[i];
                }
                else
                {
                    const auto kernelSize = description["kernel_size"].back().get<size_t>();
                    const auto dilation = description["dilation"].back().get<size_t>();

                    for (size_t k = 0; k < kernelSize; ++k)
                    {
                        // Kernel weights are stored oldest first. With kernel size 3 and dilation
                        // 2, k = 0, 1, 2 give delays of 4, 2 and 0.
                        const auto delay = (kernelSize - 1 - k) * dilation;

                        if (delay < pastInputs.size())   // before the first sample the input is silence
                            for (size_t i = 0; i < x.size(); ++i)
                                y[o] += weights[0][k][i][o].get<double>() * pastInputs[delay][i];
                    }
                }

                // A missing key counts as an empty name, and an empty name matches no branch
                // below, so the sum passes through unchanged.
                const auto activation = description.value ("activation", std::string());

                if (activation == "relu")
                    y[o] = std::max (y[o], 0.0);
                else if (activation == "tanh")
                    y[o] = std::tanh (y[o]);
                else if (activation == "sigmoid")
                    y[o] = 1.0 / (1.0 + std::exp (-y[o]));
            }

            return y;
        }
    };

    std::vector<Layer> layers;
};

struct StackCase
{
    const char* name;
    int numInputs;
    // Builds the layers from the generator it is handed. Each test seeds its own, so the weights
    // do not depend on which cases ran earlier.
    std::function<nlohmann::json (std::mt19937&)> makeLayers;
};

// GoogleTest calls this to show a parameter, which would otherwise appear as raw bytes.
void PrintTo (const StackCase& c, std::ostream* os) { *os << c.name; }

class ModelMatchesReference : public ::testing::TestWithParam<StackCase>
{
};

// Float against double through a few layers of up to 64 terms each.
constexpr double tolerance = 2.0e-5;

TEST_P (ModelMatchesReference, OnEveryOutputOfEverySampleAcrossAReset)
{
    const auto& stack = GetParam();
    std::mt19937 random (1234);
    const auto modelJson = model_json::model (stack.numInputs, stack.makeLayers (random));

    auto model = RTNeural::json_parser::parseJson<float> (modelJson, false);
    ASSERT_NE (model, nullptr);
    model->reset();
    ReferenceModel reference (modelJson);

    std::uniform_real_distribution<float> sample (-2.0f, 2.0f);
    std::vector<float> input ((size_t) stack.numInputs);

    for (int t = 0; t < 80; ++t)
    {
        // The reset comes after 50 samples, when even the longest stack history, 4 + 5 + 3 = 12
        // samples, has filled. The 30 samples that follow would reveal anything left over from
        // before.
        if (t == 50)
        {
            model->reset();
            reference.reset();
        }

        for (auto& x : input)
            x = sample (random);

        const auto first = model->forward (input.data());
        const auto expected = reference.forward (Vector (input.begin(), input.end()));

        ASSERT_EQ (model->getOutSize(), (int) expected.size());
        // forward returns the first output, and the rest are read through getOutputs.
        ASSERT_EQ (first, model->getOutputs()[0]);

        // The tolerance is absolute near zero and grows with the result: 2e-5 for an expected 0,
        // 2e-4 for an expected 9.
        for (size_t o = 0; o < expected.size(); ++o)
            ASSERT_NEAR (model->getOutputs()[o], expected[o], tolerance * (1.0 + std::abs (expected[o])))
                << "sample " << t << ", output " << o;
    }
}

// Blocks of every length around the chunk the block path works in, run in place as the
// processor runs them; each result must be the one-frame result to the last bit.
TEST_P (ModelMatchesReference, AndItsBlockPathGivesTheOneFrameBits)
{
    const auto& stack = GetParam();
    std::mt19937 random (4321);
    const auto modelJson = model_json::model (stack.numInputs, stack.makeLayers (random));

    // Two models from one description, because each keeps its own history while it works through
    // the same samples.
    auto blockModel = RTNeural::json_parser::parseJson<float> (modelJson, false);
    auto frameModel = RTNeural::json_parser::parseJson<float> (modelJson, false);
    ASSERT_NE (blockModel, nullptr);
    // Only the stack whose kernels are longer than 1 needs earlier samples, and it must report
    // that it cannot run blocks. It still goes through forwardBlock below and has to match.
    EXPECT_EQ (blockModel->canRunBlocks(), std::string (stack.name) != "ConvolutionsWithMemory");

    std::uniform_real_distribution<float> sample (-2.0f, 2.0f);

    // Neither model is reset between lengths, so history left by one block also affects the next.
    // With 0 frames nothing is compared, and the call only has to return.
    for (const int numFrames : { 0, 1, 7, 8, 63, 64, 65, 200, 513 })
    {
        std::vector<float> frames ((size_t) (numFrames * stack.numInputs));

        for (auto& x : frames)
            x = sample (random);

        std::vector<float> expected;

        // The expected values are taken first because the block call overwrites its input.
        for (int f = 0; f < numFrames; ++f)
            expected.push_back (frameModel->forward (frames.data() + f * stack.numInputs));

        // Input holds numInputs floats per frame, output a single float per frame at the start of
        // the same buffer. With 3 inputs, frame 4 is read from 12 to 14 and written to 4.
        blockModel->forwardBlock (frames.data(), frames.data(), numFrames);

        for (int f = 0; f < numFrames; ++f)
            ASSERT_EQ (std::memcmp (&frames[(size_t) f], &expected[(size_t) f], sizeof (float)), 0)
                << numFrames << " frames, frame " << f << ": " << frames[(size_t) f] << " instead of " << expected[(size_t) f];
    }
}

using namespace model_json;

INSTANTIATE_TEST_SUITE_P (
    LayerStacks,
    ModelMatchesReference,
    ::testing::Values (
        StackCase { "DenseWithBias", 3, [] (std::mt19937& r) { return nlohmann::json::array ({ dense (r, 3, 5, ""), dense (r, 5, 2, "") }); } },
        StackCase { "DenseWithoutBias", 3, [] (std::mt19937& r) { return nlohmann::json::array ({ dense (r, 3, 5, "", false), dense (r, 5, 2, "", false) }); } },
        StackCase { "Relu", 4, [] (std::mt19937& r) { return nlohmann::json::array ({ dense (r, 4, 6, "relu") }); } },
        StackCase { "Tanh", 4, [] (std::mt19937& r) { return nlohmann::json::array ({ dense (r, 4, 6, "tanh") }); } },
        StackCase { "Sigmoid", 4, [] (std::mt19937& r) { return nlohmann::json::array ({ dense (r, 4, 6, "sigmoid") }); } },
        StackCase { "NoActivationKey", 4, [] (std::mt19937& r)
                    {
                        auto layer = dense (r, 4, 6, "");
                        // Removes the key altogether, which is a different case for the parser
                        // than an empty name.
                        layer.erase ("activation");
                        return nlohmann::json::array ({ layer });
                    } },
        // Sizes on both sides of every vector width and row block the kernels use.
        StackCase { "OddSizes", 1, [] (std::mt19937& r)
                    {
                        // The convolutions here have kernel size 1, so their dilation has no
                        // effect and the stack can run in blocks.
                        return nlohmann::json::array ({ dense (r, 1, 7, "relu"), conv1d (r, 7, 9, 1, 4, "tanh"), dense (r, 9, 33, "relu"),
                                                        dense (r, 33, 65, "sigmoid"), conv1d (r, 65, 17, 1, 1, ""), dense (r, 17, 3, "relu") });
                    } },
        StackCase { "ShippedShape", 1, [] (std::mt19937& r)
                    {
                        return nlohmann::json::array ({ conv1d (r, 1, 24, 1, 1, "relu"), conv1d (r, 24, 24, 1, 10, "relu"),
                                                        conv1d (r, 24, 24, 1, 100, "relu"), conv1d (r, 24, 24, 1, 1000, "relu"),
                                                        dense (r, 24, 1, "") });
                    } },
        StackCase { "ConvolutionsWithMemory", 2, [] (std::mt19937& r)
                    {
                        // The three convolutions look back (3 - 1) * 2 = 4, (2 - 1) * 5 = 5 and (4
                        // - 1) * 1 = 3 samples.
                        return nlohmann::json::array ({ conv1d (r, 2, 3, 3, 2, "tanh"), conv1d (r, 3, 4, 2, 5, "relu"),
                                                        conv1d (r, 4, 2, 4, 1, ""), dense (r, 2, 1, "") });
                    } }),
    [] (const ::testing::TestParamInfo<StackCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (ModelForward, CausalDilatedConvolutionLooksBackByDilationAndForgetsOnReset)
{
    // Kernel size 3, dilation 2: y[t] = 0.25 x[t - 4] - 0.5 x[t - 2] + 2 x[t] + 0.5.
    const nlohmann::json modelJson = {
        { "in_shape", { nullptr, nullptr, 1 } },
        { "layers", { { { "type", "conv1d" },
                        { "activation", "" },
                        { "shape", { nullptr, nullptr, 1 } },
                        { "kernel_size", { 3 } },
                        { "dilation", { 2 } },
                        { "weights", { { { { 0.25 } }, { { -0.5 } }, { { 2.0 } } }, { 0.5 } } } } } }
    };

    auto model = RTNeural::json_parser::parseJson<float> (modelJson, false);
    ASSERT_NE (model, nullptr);
    model->reset();

    const std::vector<float> input { 1, 2, 3, 4, 5, 6 };
    // Terms from before the first sample count as zero. The fifth value is 0.25 * 1 - 0.5 * 3 + 2
    // * 5 + 0.5 = 9.25, the first to use all three kernel weights.
    const std::vector<float> expected { 2.5f, 4.5f, 6.0f, 7.5f, 9.25f, 11.0f };

    for (size_t t = 0; t < input.size(); ++t)
        EXPECT_FLOAT_EQ (model->forward (&input[t]), expected[t]) << "sample " << t;

    model->reset();

    // With the old history still in place, the first result would be 0.25 * 3 - 0.5 * 5 + 2 * 1 +
    // 0.5 = 0.75 instead of 2.5.
    EXPECT_FLOAT_EQ (model->forward (&input[0]), 2.5f);
    EXPECT_FLOAT_EQ (model->forward (&input[1]), 4.5f);
    EXPECT_FLOAT_EQ (model->forward (&input[2]), 6.0f);
}

TEST (ModelForward, TwoModelsFromOneDescriptionKeepSeparateHistories)
{
    std::mt19937 random (99);
    const auto modelJson = model_json::model (1, { model_json::conv1d (random, 1, 4, 3, 3, "tanh"), model_json::dense (random, 4, 1, "") });

    auto first = RTNeural::json_parser::parseJson<float> (modelJson, false);
    auto second = RTNeural::json_parser::parseJson<float> (modelJson, false);
    first->reset();
    second->reset();

    const float loud = 1.0f;
    const float silence = 0.0f;

    // The kernel looks back 3 and 6 samples. After five loud samples, the next one still finds a
    // loud sample 3 steps back.
    for (int t = 0; t < 5; ++t)
        first->forward (&loud);

    // Both get the same silent input, but the second model has no past yet, so only separate
    // histories explain the difference expected here.
    EXPECT_NE (first->forward (&silence), second->forward (&silence));
}

} // namespace
