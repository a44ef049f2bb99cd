/*
 * Checks six numbered model texts in two ways: the raw JSON for layout, weight shapes, weight
 * count and range, and then the curves the networks draw. The JSON test walks the nested weight
 * arrays recursively. The curve tests build a reference network from the same text and call it as
 * a plain function of one input, which works because the convolutions have kernel size 1 and so no
 * output depends on earlier samples. Models 5 and 4 have bounds on slope, offset and shape, and
 * the last test compares all six curves on one shared input grid.
 */
#include "reference/ReferenceNetwork.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int width = 24;
// Weights and biases together: 24 + 24 in the first convolution, 3 * (24 * 24 + 24) = 1800 in the
// next three, and 24 + 1 in the dense layer, so 48 + 1800 + 25 = 1873.
constexpr int numbersPerModel = 1873;
constexpr double lowestWeight = -0.58;
constexpr double highestWeight = 0.60;

nlohmann::json loadText (int number)
{
    const auto path = std::string (DUZODU_MODELS_DIR) + "/model" + std::to_string (number) + ".json";
    std::ifstream file (path, std::ios::binary);

    // A file that cannot be opened ends the test with its path in the message, before the parser
    // sees an empty stream.
    if (! file)
        throw std::runtime_error ("cannot open " + path);

    return nlohmann::json::parse (file);
}

using Network = reference::ReferenceNetwork;

Network loadNetwork (int number) { return Network (loadText (number)); }

std::vector<double> sweepInputs()
{
    std::vector<double> inputs;
    // Gives 4001 inputs from -2 to 2. Each is computed from i, so rounding errors do not add up
    // along the sweep.
    for (int i = 0; i <= 4000; ++i)
        inputs.push_back (-2.0 + i * 0.001);
    return inputs;
}

// Central difference: the rise between the points 0.01 either side of x, divided by their distance
// of 0.02.
double slopeAt (const Network& f, double x) { return (f (x + 0.01) - f (x - 0.01)) / 0.02; }

// Flattens nested arrays depth first into numbers. A failed assertion leaves only the current
// call, so the remaining elements are still visited.
void collectNumbers (const nlohmann::json& value, std::vector<double>& numbers)
{
    if (value.is_array())
    {
        for (const auto& element : value)
            collectNumbers (element, numbers);
    }
    else
    {
        ASSERT_TRUE (value.is_number()) << value.dump();
        numbers.push_back (value.get<double>());
    }
}

// Goes one array level down per entry of shape and expects a plain number below the last one. The
// array and size assertions come before the loop, so a level with the wrong size is not searched
// further.
void expectShape (const nlohmann::json& value, const std::vector<size_t>& shape, size_t depth = 0)
{
    if (depth == shape.size())
    {
        EXPECT_TRUE (value.is_number());
        return;
    }

    ASSERT_TRUE (value.is_array());
    ASSERT_EQ (value.size(), shape[depth]);

    for (const auto& element : value)
        expectShape (element, shape, depth + 1);
}
}

TEST (ModelTexts, EveryModelHasTheFiveLayersAndBoundedWeights)
{
    const auto openShape = [] (int size) { return nlohmann::json::array ({ nullptr, nullptr, size }); };
    const int dilations[] = { 1, 10, 100, 1000 };

    for (int number = 1; number <= 6; ++number)
    {
        SCOPED_TRACE ("model" + std::to_string (number));
        const auto model = loadText (number);

        EXPECT_EQ (model.at ("in_shape"), openShape (1));

        const auto& layers = model.at ("layers");
        ASSERT_EQ (layers.size(), 5u);

        std::vector<double> numbers;

        for (size_t l = 0; l < 4; ++l)
        {
            const auto& layer = layers[l];
            EXPECT_EQ (layer.size(), 6u);
            EXPECT_EQ (layer.at ("type"), "conv1d");
            EXPECT_EQ (layer.at ("activation"), "relu");
            EXPECT_EQ (layer.at ("shape"), openShape (width));
            EXPECT_EQ (layer.at ("kernel_size"), nlohmann::json::array ({ 1 }));
            EXPECT_EQ (layer.at ("dilation"), nlohmann::json::array ({ dilations[l] }));

            // The first layer reads the single input channel, later ones the 24 outputs of the
            // layer before. The weights are therefore nested as kernel position, input, output.
            const size_t inputs = l == 0 ? 1 : width;
            ASSERT_EQ (layer.at ("weights").size(), 2u);
            expectShape (layer.at ("weights")[0], { 1, inputs, width });
            expectShape (layer.at ("weights")[1], { width });
            collectNumbers (layer.at ("weights"), numbers);
        }

        const auto& dense = layers[4];
        EXPECT_EQ (dense.size(), 4u);
        EXPECT_EQ (dense.at ("type"), "dense");
        EXPECT_EQ (dense.at ("activation"), "");
        EXPECT_EQ (dense.at ("shape"), openShape (1));
        ASSERT_EQ (dense.at ("weights").size(), 2u);
        expectShape (dense.at ("weights")[0], { width, 1 });
        expectShape (dense.at ("weights")[1], { 1 });
        collectNumbers (dense.at ("weights"), numbers);

        EXPECT_EQ (numbers.size(), static_cast<size_t> (numbersPerModel));

        for (auto value : numbers)
        {
            EXPECT_TRUE (std::isfinite (value));
            EXPECT_GE (value, lowestWeight);
            EXPECT_LE (value, highestWeight);
        }
    }
}

TEST (ModelCharacter, BiasOffModelKeepsPolarityPeaksAndFoldsBack)
{
    const auto f = loadNetwork (5);

    EXPECT_GE (slopeAt (f, 0.0), 0.25);
    EXPECT_LE (slopeAt (f, 0.0), 0.45);

    EXPECT_GE (f (0.0), 0.002);
    EXPECT_LE (f (0.0), 0.01);

    // The starting peak lies below the bounds expected of this curve, so the first sample already
    // replaces it. Among equal maxima the lowest input is kept.
    double peak = -1.0, peakInput = 0.0;

    for (auto x : sweepInputs())
    {
        const auto y = f (x);

        if (y > peak)
        {
            peak = y;
            peakInput = x;
        }

        // The band around zero is left out because f (0) is slightly positive. With an offset of
        // 0.01 and a slope of 0.25, for instance, the curve crosses zero near -0.04.
        if (std::abs (x) >= 0.05)
        {
            EXPECT_EQ (y > 0.0, x > 0.0) << "x = " << x;
        }

        if (x < -0.4)
        {
            EXPECT_GE (y, -0.12) << "x = " << x;
            EXPECT_LE (y, -0.08) << "x = " << x;
        }
    }

    EXPECT_GE (peak, 0.07);
    EXPECT_LE (peak, 0.09);
    EXPECT_GE (peakInput, 0.15);
    EXPECT_LE (peakInput, 0.25);

    // Past the peak, larger inputs give ever smaller outputs.
    EXPECT_LT (f (0.5), 0.75 * peak);
    EXPECT_LT (f (1.0), f (0.5));
    EXPECT_LT (f (2.0), f (1.0));
    EXPECT_LT (f (2.0), 0.3 * peak);
}

TEST (ModelCharacter, BiasOnModelInvertsAndFlattensPeaksUnevenly)
{
    const auto f = loadNetwork (4);

    const auto slope = slopeAt (f, 0.0);
    EXPECT_GE (slope, -0.45);
    EXPECT_LE (slope, -0.25);

    EXPECT_GE (std::abs (f (0.0)), 0.002);
    EXPECT_LE (std::abs (f (0.0)), 0.01);

    for (auto x : sweepInputs())
    {
        if (std::abs (x) >= 0.05)
        {
            EXPECT_EQ (f (x) < 0.0, x > 0.0) << "x = " << x;
        }
    }

    // Flattened: near the ends of the range the curve has lost most of its slope.
    EXPECT_LT (std::abs (f (2.0) - f (1.5)) / 0.5, 0.25 * std::abs (slope));
    // Dividing by 0.5, the distance between the two inputs, gives an average slope. If the slope
    // at zero is -0.4, the limit is 0.1, or a change of 0.05 in the output.
    EXPECT_LT (std::abs (f (-2.0) - f (-1.5)) / 0.5, 0.25 * std::abs (slope));

    // Taking the larger and smaller magnitude lets either polarity be the stronger one, as long as
    // they differ by a fifth.
    const auto high = std::max (std::abs (f (1.0)), std::abs (f (-1.0)));
    const auto low = std::min (std::abs (f (1.0)), std::abs (f (-1.0)));
    EXPECT_GE (high, 1.2 * low);
}

TEST (ModelCharacter, AllSixCurvesDifferFromOneAnother)
{
    std::vector<Network> networks;
    for (int number = 1; number <= 6; ++number)
        networks.push_back (loadNetwork (number));

    std::vector<std::vector<double>> curves;
    for (const auto& f : networks)
    {
        std::vector<double> curve;
        for (auto x : sweepInputs())
            curve.push_back (f (x));
        curves.push_back (std::move (curve));
    }

    // Starting b after a compares each pair once, 15 pairs for six models. One input where two
    // curves are more than 0.05 apart is enough to tell them apart.
    for (size_t a = 0; a < curves.size(); ++a)
    {
        for (size_t b = a + 1; b < curves.size(); ++b)
        {
            double largestGap = 0.0;
            for (size_t i = 0; i < curves[a].size(); ++i)
                largestGap = std::max (largestGap, std::abs (curves[a][i] - curves[b][i]));

            EXPECT_GT (largestGap, 0.05) << "model" << a + 1 << " and model" << b + 1;
        }
    }
}
