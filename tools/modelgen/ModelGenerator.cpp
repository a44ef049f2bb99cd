// Fits the six waveshaper networks to their target curves and writes
// model1.json ... model6.json into the folder given as the only argument.
//
// Target curves, all smooth, built from rational functions and square roots only
// so the targets come out bit-identical everywhere:
//   model1  mild symmetric soft clip, polarity kept: slope 0.6, ceiling 0.5.
//   model2  hard asymmetric clip, polarity kept: slope 1.2, sharp knees at +0.30 / -0.22.
//   model3  gentle inverting soft clip, uneven: slope -0.5, ceilings 0.45 / 0.30.
//   model4  inverting, flattened unevenly (runs with the bias switch on): slope -0.35,
//           levels off near -0.25 for positive inputs and +0.17 for negative ones.
//   model5  polarity kept (runs with the bias switch off): slope 0.4, peaks at about
//           0.08 near an input of 0.21, then folds back toward zero as 1/x; negative
//           inputs level off near -0.1.
//   model6  symmetric-ish wavefolder, polarity kept: slope 0.8, peaks near +0.35 and
//           -0.5, then folds back toward zero on both sides.
// Every model also carries a small offset, so silence does not map to exactly zero.

#include "ShaperNetwork.h"

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Curve = std::function<double (double)>;

// p-norm soft clippers with slope 1 at 0, approaching +-1.
double clip2 (double v) { return v / std::sqrt (1.0 + v * v); }
double clip4 (double v) { return v / std::sqrt (std::sqrt (1.0 + v * v * v * v)); }

double clip8 (double v)
{
    const auto v4 = v * v * v * v;
    return v / std::sqrt (std::sqrt (std::sqrt (1.0 + v4 * v4)));
}

// Folders with slope 1 at 0 that peak at u = 1 and fall back toward zero as 1/u.
double fold4 (double u) { return u / std::sqrt (1.0 + u * u * u * u); }

double fold8 (double u)
{
    const auto u4 = u * u * u * u;
    return u / std::sqrt (std::sqrt (1.0 + u4 * u4));
}

// Slope `slope` at 0, saturating at `positive` above and at -`negative` below.
double asymmetricClip (double x, double slope, double positive, double negative, double (*shape) (double))
{
    const auto ceiling = x >= 0.0 ? positive : negative;
    return ceiling * shape (slope * x / ceiling);
}

struct ModelRecipe
{
    Curve target;
    std::uint32_t seed;
};

std::array<ModelRecipe, 6> makeRecipes()
{
    return { {
        { [] (double x) { return 0.003 + asymmetricClip (x, 0.6, 0.5, 0.5, clip2); }, 11u },
        { [] (double x) { return 0.004 + asymmetricClip (x, 1.2, 0.30, 0.22, clip8); }, 23u },
        { [] (double x) { return -0.003 - asymmetricClip (x, 0.5, 0.45, 0.30, clip2); }, 37u },
        { [] (double x) { return 0.005 - asymmetricClip (x, 0.35, 0.26, 0.17, clip4); }, 41u },
        { [] (double x)
          {
              constexpr double slope = 0.4, peakInput = 0.21;
              return 0.006 + (x >= 0.0 ? slope * peakInput * fold8 (x / peakInput)
                                       : asymmetricClip (x, slope, 0.11, 0.11, clip4));
          },
          53u },
        { [] (double x)
          {
              constexpr double slope = 0.8;
              const auto peakInput = x >= 0.0 ? 0.35 : 0.5;
              return 0.002 + slope * peakInput * fold4 (x / peakInput);
          },
          67u },
    } };
}

Eigen::RowVectorXf grid (int count)
{
    Eigen::RowVectorXf result (count);
    for (int i = 0; i < count; ++i)
        result[i] = static_cast<float> (-2.0 + 4.0 * i / (count - 1));
    return result;
}

// An independent double-precision reading of the written text, so the reported
// error is that of the file as a loader will see it.
double evaluateText (const nlohmann::json& model, double x)
{
    std::vector<double> values { x };

    for (const auto& layer : model.at ("layers"))
    {
        const auto& weights = layer.at ("weights");
        const bool isConv = layer.at ("type") == "conv1d";
        const auto& matrix = isConv ? weights.at (0).at (0) : weights.at (0);
        const auto& bias = weights.at (1);

        std::vector<double> next (bias.size());
        for (size_t o = 0; o < next.size(); ++o)
        {
            auto sum = bias.at (o).get<double>();
            for (size_t i = 0; i < values.size(); ++i)
                sum += matrix.at (i).at (o).get<double>() * values[i];
            next[o] = layer.at ("activation") == "relu" ? std::max (sum, 0.0) : sum;
        }

        values = std::move (next);
    }

    return values.at (0);
}

bool writeText (const std::string& text, const std::string& path)
{
    std::ofstream file (path, std::ios::binary);
    file << text;
    return static_cast<bool> (file.flush());
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];

    if (! std::filesystem::is_directory (folder))
    {
        std::fprintf (stderr, "no such folder: %s\n", folder.c_str());
        return 2;
    }

    // Eigen sizes its product blocks, and so the order of its sums, from the cache
    // sizes it detects; fixed sizes keep the bytes the same on every x86-64 machine.
    Eigen::setCpuCacheSizes (48 * 1024, 1024 * 1024, 32 * 1024 * 1024);

    const auto recipes = makeRecipes();

    constexpr int trainingPoints = 2001;
    constexpr int checkPoints = 4001;
    constexpr double tolerance = 0.005;

    const auto inputs = grid (trainingPoints);

    std::vector<ShaperNetwork> networks;
    for (const auto& recipe : recipes)
        networks.emplace_back (recipe.seed);

    const auto start = std::chrono::steady_clock::now();

    // Each model is fitted on its own thread; they share nothing, so the
    // result does not depend on scheduling.
    std::vector<std::thread> workers;
    for (size_t m = 0; m < recipes.size(); ++m)
    {
        workers.emplace_back ([&, m]
        {
            Eigen::RowVectorXf targets (trainingPoints);
            for (int i = 0; i < trainingPoints; ++i)
                targets[i] = static_cast<float> (recipes[m].target (static_cast<double> (inputs[i])));

            networks[m].fit (inputs, targets, ShaperNetwork::FitSettings {});
        });
    }

    for (auto& worker : workers)
        worker.join();

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    bool allWithin = true;

    for (size_t m = 0; m < recipes.size(); ++m)
    {
        const auto path = folder + "/model" + std::to_string (m + 1) + ".json";
        const auto text = networks[m].toJson().dump (4) + "\n";

        if (! writeText (text, path))
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 2;
        }

        const auto model = nlohmann::json::parse (text);

        double maxError = 0.0;
        for (int i = 0; i < checkPoints; ++i)
        {
            const auto x = -2.0 + 4.0 * i / (checkPoints - 1);
            maxError = std::max (maxError, std::abs (evaluateText (model, x) - recipes[m].target (x)));
        }

        allWithin = allWithin && maxError <= tolerance;
        std::printf ("model%zu: max error %.6f over [-2, 2], %zu bytes\n", m + 1, maxError, text.size());
    }

    std::printf ("fitted in %.1f s\n", seconds);
    return allWithin ? 0 : 1;
}
