/*
 * Checks how RTNeural's JSON loader answers damaged, oversized and well-formed models. A damaged
 * case makes its edit to a fresh model and looks for fragments of the error message, while an
 * oversized case also bounds the bytes allocated before the refusal. Plain tests cover the other
 * outcomes: a null result, exceptions of a looser type, a far-reaching model that loads, and the
 * text printed when the second argument of parseJson is true.
 */
#include "AllocationCounter.h"
#include "ModelJson.h"

#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

/** Input 1, then a conv1d of 3 (kernel 2, dilation 3, relu), then a dense of 2 (no activation). */
nlohmann::json makeValidModel ()
{
    // The fixed seed makes each call return the same model, so the damaged cases differ from one
    // another only by their own edits.
    std::mt19937 random (7);
    return model_json::model (1, { model_json::conv1d (random, 1, 3, 2, 3, "relu"), model_json::dense (random, 3, 2, "") });
}

struct BrokenModel
{
    const char* name;
    // Edits the model in place; the test hands it a fresh one, so edits do not add up.
    std::function<void (nlohmann::json&)> breakIt;
    // Each part must occur somewhere in the message; their order is not checked.
    std::vector<std::string> messageParts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenModel. It makes a failure show the case's name instead of the bytes of the struct.
void PrintTo (const BrokenModel& c, std::ostream* os) { *os << c.name; }

class LoaderRejects : public ::testing::TestWithParam<BrokenModel>
{
};

TEST_P (LoaderRejects, WithAMessageNamingTheLayerAndTheFault)
{
    auto modelJson = makeValidModel();
    GetParam().breakIt (modelJson);

    try
    {
        // Only std::runtime_error is caught below. Another type, such as one of nlohmann's own
        // exceptions escaping the loader, goes on to GoogleTest and fails the case.
        RTNeural::json_parser::parseJson<float> (modelJson, false);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        const std::string message = e.what();

        for (const auto& part : GetParam().messageParts)
            EXPECT_NE (message.find (part), std::string::npos) << "\"" << part << "\" not in: " << message;
    }
}

// Both helpers return references into the model, so an assignment or erase through them changes
// the model itself. The indices follow the order in makeValidModel.
nlohmann::json& conv (nlohmann::json& m)  { return m["layers"][0]; }
nlohmann::json& dense (nlohmann::json& m) { return m["layers"][1]; }

// The numbers in the messages follow from makeValidModel. Erasing one of the three dense rows
// leaves 2 where the convolution's 3 outputs are expected; raising kernel_size to 3 leaves the 2
// kernel positions that were generated; a second row at weights[0][1] makes 2 where the single
// input allows 1. Cases whose type is missing or unreadable expect plain "layer 1", since there is
// no type name to put in brackets. The names become part of the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Models,
    LoaderRejects,
    ::testing::Values (
        // Missing keys
        BrokenModel { "MissingType", [] (auto& m) { dense (m).erase ("type"); }, { "layer 1", "missing key \"type\"" } },
        BrokenModel { "MissingShape", [] (auto& m) { conv (m).erase ("shape"); }, { "layer 0 (conv1d)", "missing key \"shape\"" } },
        BrokenModel { "MissingWeights", [] (auto& m) { dense (m).erase ("weights"); }, { "layer 1 (dense)", "missing key \"weights\"" } },
        BrokenModel { "MissingKernelSize", [] (auto& m) { conv (m).erase ("kernel_size"); }, { "layer 0 (conv1d)", "missing key \"kernel_size\"" } },
        BrokenModel { "MissingDilation", [] (auto& m) { conv (m).erase ("dilation"); }, { "layer 0 (conv1d)", "missing key \"dilation\"" } },

        // Wrong types
        BrokenModel { "LayerNotAnObject", [] (auto& m) { dense (m) = 5; }, { "layer 1", "expected an object" } },
        BrokenModel { "TypeNotAString", [] (auto& m) { dense (m)["type"] = 3; }, { "layer 1", "\"type\" must be a string" } },
        BrokenModel { "ShapeNotAnArray", [] (auto& m) { dense (m)["shape"] = 2; }, { "layer 1 (dense)", "\"shape\" must be a non-empty array" } },
        BrokenModel { "ShapeEmpty", [] (auto& m) { dense (m)["shape"] = nlohmann::json::array(); }, { "layer 1 (dense)", "\"shape\" must be a non-empty array" } },
        BrokenModel { "ShapeNull", [] (auto& m) { dense (m)["shape"] = { nullptr, nullptr, nullptr }; }, { "layer 1 (dense)", "positive integer" } },
        BrokenModel { "ShapeZero", [] (auto& m) { dense (m)["shape"] = { nullptr, nullptr, 0 }; }, { "layer 1 (dense)", "positive integer" } },
        BrokenModel { "ActivationNotAString", [] (auto& m) { conv (m)["activation"] = 1; }, { "layer 0 (conv1d)", "\"activation\" must be a string" } },
        BrokenModel { "KernelSizeFractional", [] (auto& m) { conv (m)["kernel_size"] = { 1.5 }; }, { "layer 0 (conv1d)", "\"kernel_size\"", "positive integer" } },
        BrokenModel { "DilationNegative", [] (auto& m) { conv (m)["dilation"] = { -1 }; }, { "layer 0 (conv1d)", "\"dilation\"", "positive integer" } },
        BrokenModel { "WeightNotANumber", [] (auto& m) { dense (m)["weights"][0][2][1] = "0.5"; }, { "layer 1 (dense)", "weights[0][2][1] must be a number" } },
        BrokenModel { "WeightsNotAnArray", [] (auto& m) { conv (m)["weights"] = 0.5; }, { "layer 0 (conv1d)", "\"weights\"" } },
        BrokenModel { "InputShapeNotPositive", [] (auto& m) { m["in_shape"] = { nullptr, nullptr, 0 }; }, { "\"in_shape\"", "positive integer" } },
        BrokenModel { "NoLayers", [] (auto& m) { m["layers"] = nlohmann::json::array(); }, { "\"layers\"", "no layers" } },

        // Weights whose sizes do not match the shapes
        BrokenModel { "DenseRowsNotInputs", [] (auto& m) { dense (m)["weights"][0].erase (0); }, { "layer 1 (dense)", "weights[0] has 2 entries, expected 3" } },
        BrokenModel { "DenseRowNotOutputs", [] (auto& m) { dense (m)["weights"][0][1].push_back (0.1); }, { "layer 1 (dense)", "weights[0][1] has 3 entries, expected 2" } },
        BrokenModel { "DenseBiasNotOutputs", [] (auto& m) { dense (m)["weights"][1] = { 0.1 }; }, { "layer 1 (dense)", "weights[1] has 1 entries, expected 2" } },
        BrokenModel { "DenseExtraWeights", [] (auto& m) { dense (m)["weights"].push_back ({ 0.1, 0.2 }); }, { "layer 1 (dense)", "\"weights\"" } },
        BrokenModel { "ConvPositionsNotKernelSize", [] (auto& m) { conv (m)["kernel_size"] = { 3 }; }, { "layer 0 (conv1d)", "weights[0] has 2 entries, expected 3" } },
        BrokenModel { "ConvRowsNotInputs", [] (auto& m) { conv (m)["weights"][0][1].push_back ({ 0.1, 0.2, 0.3 }); }, { "layer 0 (conv1d)", "weights[0][1] has 2 entries, expected 1" } },
        BrokenModel { "ConvRowNotOutputs", [] (auto& m) { conv (m)["shape"] = { nullptr, nullptr, 4 }; }, { "layer 0 (conv1d)", "weights[0][0][0] has 3 entries, expected 4" } },
        BrokenModel { "ConvWithoutBias", [] (auto& m) { conv (m)["weights"].erase (1); }, { "layer 0 (conv1d)", "the kernel and the bias" } },

        // What the loader cannot run
        BrokenModel { "UnknownActivation", [] (auto& m) { dense (m)["activation"] = "gelu"; }, { "layer 1 (dense)", "unknown activation \"gelu\"" } },
        BrokenModel { "UnknownLayerType", [] (auto& m) { dense (m)["type"] = "gru"; }, { "layer 1 (gru)", "unsupported layer type \"gru\"" } }),
    [] (const ::testing::TestParamInfo<BrokenModel>& testInfo) { return std::string (testInfo.param.name); });

// A key that is present but holds no array gives a null result, not an exception. An array with a
// bad entry is another matter: InputShapeNotPositive above expects a throw.
TEST (ModelLoader, ReturnsNullWhenInputShapeOrLayersIsNotAnArray)
{
    // The last value is JSON null, so the key still exists, unlike the erased keys in the next
    // test.
    for (const auto& notAnArray : { nlohmann::json (1), nlohmann::json ("1"), nlohmann::json::object(), nlohmann::json() })
    {
        auto badShape = makeValidModel();
        badShape["in_shape"] = notAnArray;
        EXPECT_EQ (RTNeural::json_parser::parseJson<float> (badShape, false), nullptr) << notAnArray.dump();

        auto badLayers = makeValidModel();
        badLayers["layers"] = notAnArray;
        EXPECT_EQ (RTNeural::json_parser::parseJson<float> (badLayers, false), nullptr) << notAnArray.dump();
    }
}

// Asks only for std::exception, so neither the exact type nor the message is fixed here, in
// contrast to LoaderRejects.
TEST (ModelLoader, ThrowsWhenTheTopLevelIsIncomplete)
{
    auto withoutShape = makeValidModel();
    withoutShape.erase ("in_shape");
    EXPECT_THROW (RTNeural::json_parser::parseJson<float> (withoutShape, false), std::exception);

    auto withoutLayers = makeValidModel();
    withoutLayers.erase ("layers");
    EXPECT_THROW (RTNeural::json_parser::parseJson<float> (withoutLayers, false), std::exception);

    EXPECT_THROW (RTNeural::json_parser::parseJson<float> (nlohmann::json::array(), false), std::exception);
}

// Model texts of a few hundred bytes that declare layers of gigabytes or terabytes: the loader
// must refuse them with its own error and allocate nothing like the declared sizes on the way.
struct OversizedModel
{
    const char* name;
    // A function rather than a finished model, so files are read and weights drawn when the case
    // runs, not when the suite is registered.
    std::function<nlohmann::json()> make;
};

void PrintTo (const OversizedModel& c, std::ostream* os) { *os << c.name; }

class LoaderRefusesOversizedModels : public ::testing::TestWithParam<OversizedModel>
{
};

nlohmann::json hostileFile (const char* fileName)
{
    // A file that cannot be opened gives the parser an empty stream, and it throws. That happens
    // outside EXPECT_THROW, so the case fails instead of passing as a refusal.
    std::ifstream file (std::string (DUZODU_HOSTILE_MODELS_DIR) + "/" + fileName);
    return nlohmann::json::parse (file);
}

// A convolution whose every weight is given, but whose dilation asks for a history of gigabytes.
nlohmann::json farReachingConvolution (int numInputs, int kernelSize, int dilation)
{
    std::mt19937 random (8);
    // json::array makes the single layer a list of one; plain braces around one json value may be
    // taken as a copy of that value, depending on the compiler.
    return model_json::model (numInputs, nlohmann::json::array ({ model_json::conv1d (random, numInputs, 1, kernelSize, dilation, "") }));
}

TEST_P (LoaderRefusesOversizedModels, WithItsOwnErrorBeforeAllocatingForThem)
{
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted with this C library";

    // Built before the counter exists, so the bytes of the JSON itself are not held against the
    // loader.
    const auto modelJson = GetParam().make();
    const testing_support::ScopedAllocationCounter counter;

    // std::bad_alloc and std::length_error do not derive from std::runtime_error, so a loader that
    // tries the allocation and fails does not pass.
    EXPECT_THROW (RTNeural::json_parser::parseJson<float> (modelJson, false), std::runtime_error);
    // The bound is 1 << 20 = 1048576 bytes, which leaves room for small working memory and the
    // message.
    EXPECT_LT (counter.getBytes(), size_t { 1 } << 20);
}

// The last two cases are built in code with few weights. The first and last taps of a kernel lie
// (kernel size - 1) * dilation samples apart: 1 * 2^30 for DilationOfAGigasample, and 2 * 8192 =
// 16384 for WideHistory, there for each of 512 inputs. 1 << 30 is the largest power of two that a
// 32-bit int holds.
INSTANTIATE_TEST_SUITE_P (
    Models,
    LoaderRefusesOversizedModels,
    ::testing::Values (
        OversizedModel { "Dense4GiB", [] { return hostileFile ("neural_dense_4g.json"); } },
        OversizedModel { "Dense4TiB", [] { return hostileFile ("neural_dense_huge.json"); } },
        OversizedModel { "ConvolutionHistory8GiB", [] { return hostileFile ("neural_conv_history.json"); } },
        OversizedModel { "DilationOfAGigasample", [] { return farReachingConvolution (1, 2, 1 << 30); } },
        OversizedModel { "WideHistory", [] { return farReachingConvolution (512, 3, 8192); } }),
    [] (const ::testing::TestParamInfo<OversizedModel>& testInfo) { return std::string (testInfo.param.name); });

// The counterpart to WideHistory, showing that dilation alone does not decide. The taps here span
// 2 * 16384 = 32768 samples, twice as far, but for 24 inputs: 786432 values against 512 * 16384 =
// 8388608.
TEST (ModelLoader, LoadsConvolutionsThatReachFarWithinTheHistoryLimit)
{
    EXPECT_NE (RTNeural::json_parser::parseJson<float> (farReachingConvolution (24, 3, 16384), false), nullptr);
}

// Sends std::cout into a string for as long as the object lives. Text written through printf is
// not caught.
class StandardOutputCapture
{
public:
    StandardOutputCapture () : previous (std::cout.rdbuf (captured.rdbuf())) {}
    // Runs before the members are destroyed, so std::cout is not left pointing at the buffer of a
    // dead stream.
    ~StandardOutputCapture () { std::cout.rdbuf (previous); }

    std::string getText () const { return captured.str(); }

private:
    // Must stay declared before previous, whose initialiser already uses this stream's buffer.
    std::ostringstream captured;
    std::streambuf* previous;
};

TEST (ModelLoader, DebugPrintsTheInputSizeThenEachLayer)
{
    std::mt19937 random (3);
    auto withoutActivationKey = model_json::dense (random, 24, 1, "");
    // One dense layer has an empty activation and this one has no such key; both are expected to
    // load and to print no activation line.
    withoutActivationKey.erase ("activation");

    const auto modelJson = model_json::model (1, { model_json::conv1d (random, 1, 24, 1, 10, "relu"),
                                                   model_json::dense (random, 24, 24, "tanh"),
                                                   model_json::dense (random, 24, 24, ""),
                                                   withoutActivationKey });

    std::string text;

    {
        // The block ends the capture before the comparison. If ASSERT_NE returns early, the
        // destructor still gives std::cout its buffer back.
        StandardOutputCapture capture;
        ASSERT_NE (RTNeural::json_parser::parseJson<float> (modelJson, true), nullptr);
        text = capture.getText();
    }

    // The whole text is compared, so order, indentation and line ends count. Dims is the output
    // size of a layer, hence 1 for the last one.
    EXPECT_EQ (text,
               "# dimensions: 1\n"
               "Layer: conv1d\n"
               "  Dims: 24\n"
               "  activation: relu\n"
               "Layer: dense\n"
               "  Dims: 24\n"
               "  activation: tanh\n"
               "Layer: dense\n"
               "  Dims: 24\n"
               "Layer: dense\n"
               "  Dims: 1\n");

    // Stays in place until the test ends, so the text is read while std::cout is still redirected.
    StandardOutputCapture quiet;
    RTNeural::json_parser::parseJson<float> (modelJson, false);
    EXPECT_EQ (quiet.getText(), "");
}

} // namespace
