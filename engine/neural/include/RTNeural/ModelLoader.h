/*
 * Turns parsed JSON into a runnable chain of layers, and throws with the place of the trouble when
 * the JSON does not fit. The input size is settled first, then layers are read in file order, each
 * taking the model's current output size as its input size. Within a layer, the type, output size
 * and activation come first, then the counts of its weights are compared with those sizes, and
 * after that the layer is built and filled. A throw at any point releases what was built, so a
 * caller gets a whole model or none.
 */
#pragma once

#include "Activation.h"
#include "Conv1D.h"
#include "Dense.h"
#include "Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace RTNeural::json_parser
{

namespace detail
{
    using Json = nlohmann::json;

    constexpr int maxLayerSize = 1 << 20;

    // A convolution's history is not backed by weights in the file, so it has limits of its own:
    // 65,536 frames (over a second at any audio rate) and 2^22 values (16 MiB of floats).
    constexpr std::int64_t maxHistoryFrames = 1 << 16;
    // The two limits meet at 64 inputs, where 65,536 * 64 = 4,194,304. With more inputs the value
    // limit is reached first, with fewer the frame limit.
    constexpr std::int64_t maxHistoryValues = 1 << 22;

    /**
        Where a value sits in a layer, such as weights[0][2][1]. Loading reads every weight, so the
        text is made only for an error message.
    */
    class Path
    {
    public:
        explicit Path (const char* rootName) noexcept : root (rootName) {}
        // Stores the parent's address, so the parent must outlive this path. The loops below
        // therefore keep each row's path in a named variable and pass just the innermost path as a
        // temporary, which lasts until the call returns.
        Path (const Path& parentPath, size_t elementIndex) noexcept : parent (&parentPath), index (elementIndex) {}

        std::string toString () const
        {
            if (parent == nullptr)
                return root;

            // The parent writes its part first, so root weights[0] with nested indexes 2 and 1
            // comes out as weights[0][2][1].
            return parent->toString() + "[" + std::to_string (index) + "]";
        }

    private:
        const char* root = nullptr;
        const Path* parent = nullptr;
        size_t index = 0;
    };

    /** Reads one part of a model file and throws, naming that part, when it is not what the loader can run. */
    class Reader
    {
    public:
        explicit Reader (std::string whereToUse) : where (std::move (whereToUse)) {}

        // Must not return: the code after each check relies on the check having passed.
        [[noreturn]] void fail (const std::string& what) const
        {
            throw std::runtime_error ("RTNeural: " + where + ": " + what);
        }

        // The result refers into the caller's JSON, so that document must stay alive while the
        // result is used.
        const Json& member (const Json& object, const char* key) const
        {
            // find gives end() for anything that is not an object, which would be reported as a
            // missing key.
            if (! object.is_object())
                fail ("expected an object, got " + describe (object));

            const auto found = object.find (key);

            if (found == object.end())
                fail ("missing key \"" + std::string (key) + "\"");

            return *found;
        }

        std::string string (const Json& value, const std::string& name) const
        {
            if (! value.is_string())
                fail (name + " must be a string, got " + describe (value));

            return value.get<std::string>();
        }

        /** The last element of a non-empty array of sizes, which must be a positive integer. */
        int lastSize (const Json& array, const std::string& name) const
        {
            // back() is undefined on an empty array, so this test has to come first. Of [null,
            // null, 8] just the 8 is read, and the earlier entries are not checked.
            if (! array.is_array() || array.empty())
                fail (name + " must be a non-empty array, got " + describe (array));

            return positiveInt (array.back(), "the last element of " + name);
        }

        int positiveInt (const Json& value, const std::string& name) const
        {
            const auto maximum = static_cast<std::int64_t> (std::numeric_limits<int>::max());
            // The library stores unsigned and signed integers apart, so each is compared in its
            // own type; a huge unsigned value read as signed could turn negative. 0 and -2 fail
            // the comparison, and 3.0 fails because it is stored as a float.
            const bool isPositive = value.is_number_unsigned() ? value.get<std::uint64_t>() > 0
                                                                : value.is_number_integer() && value.get<std::int64_t>() > 0;

            if (! isPositive)
                fail (name + " must be a positive integer, got " + describe (value));

            // The value is known to be positive, so reading it as unsigned changes nothing.
            // 2,147,483,648, one past the largest 32-bit int, is refused here before the
            // conversion to int could wrap it.
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t> (maximum))
                fail (name + " is too large: " + value.dump());

            return value.get<int> ();
        }

        /** An array that must hold exactly expectedSize entries. */
        const Json& sized (const Json& value, int expectedSize, const Path& path, const char* entries) const
        {
            // size() also counts an object's members and gives 1 for a plain number, so the count
            // alone would not prove this is an array.
            if (! value.is_array())
                fail (path.toString() + " must be an array of " + std::to_string (expectedSize) + " " + entries + ", got " + describe (value));

            // The match is exact because the fill loops run to the array's own length and use its
            // indexes directly on the layer's storage.
            if (value.size() != static_cast<size_t> (expectedSize))
                fail (path.toString() + " has " + std::to_string (value.size()) + " entries, expected " + std::to_string (expectedSize)
                      + " " + entries);

            return value;
        }

        template <typename T>
        T number (const Json& value, const Path& path) const
        {
            if (! value.is_number())
                fail (path.toString() + " must be a number, got " + describe (value));

            return value.get<T>();
        }

    private:
        // Arrays and objects are given by type and count, as in "array of 512", so that a
        // misplaced matrix is not printed whole into the message.
        static std::string describe (const Json& value)
        {
            if (value.is_array() || value.is_object())
                return std::string (value.type_name()) + " of " + std::to_string (value.size());

            return std::string (value.type_name()) + " " + value.dump();
        }

        std::string where;
    };

    // Every size is checked against the weights given before a layer allocates anything, so a
    // short text that declares a huge layer fails here instead of allocating for it.

    /** The matrix of a dense layer, or one kernel position of a convolution: numInputs rows of numOutputs. */
    inline void checkMatrix (const Reader& reader, const Json& matrix, int numInputs, int numOutputs, const Path& path)
    {
        // Compares counts alone; whether each element is a number is found out when it is read.
        reader.sized (matrix, numInputs, path, "rows (one per input)");

        for (size_t i = 0; i < matrix.size(); ++i)
            reader.sized (matrix[i], numOutputs, Path (path, i), "values (one per output)");
    }

    // Layer here is the concrete layer type, since setBias is not in the base class. The caller
    // must already have matched the length of bias to the layer's outputs.
    template <typename T, typename Layer>
    void readBias (const Reader& reader, const Json& bias, Layer& layer)
    {
        const Path path ("weights[1]");

        for (size_t o = 0; o < bias.size(); ++o)
            layer.setBias ((int) o, reader.number<T> (bias[o], Path (path, o)));
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readDense (const Reader& reader, const Json& layer, int numInputs, int numOutputs, Activation activation)
    {
        const auto& weights = reader.member (layer, "weights");

        if (! weights.is_array() || weights.empty() || weights.size() > 2)
            reader.fail ("\"weights\" must be an array of the matrix and, optionally, the bias");

        const Path matrixPath ("weights[0]");
        const auto& matrix = weights[0];
        checkMatrix (reader, matrix, numInputs, numOutputs, matrixPath);

        if (weights.size() == 2)
            reader.sized (weights[1], numOutputs, Path ("weights[1]"), "biases (one per output)");

        // The counts have all been matched by now, so the storage allocated here is no larger than
        // the file's weights call for, apart from padding.
        auto dense = std::make_unique<Dense<T>> (numInputs, numOutputs, activation);

        for (size_t i = 0; i < matrix.size(); ++i)
        {
            const Path rowPath (matrixPath, i);
            const auto& row = matrix[i];

            // The file's rows are inputs and its columns outputs, the reverse of setWeight's
            // order: weights[0][2][1] is the weight from input 2 to output 1.
            for (size_t o = 0; o < row.size(); ++o)
                dense->setWeight ((int) o, (int) i, reader.number<T> (row[o], Path (rowPath, o)));
        }

        // Without a bias array the layer keeps the zeros its storage was created with.
        if (weights.size() == 2)
            readBias<T> (reader, weights[1], *dense);

        return dense;
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readConv1D (const Reader& reader, const Json& layer, int numInputs, int numOutputs, Activation activation)
    {
        const int kernelSize = reader.lastSize (reader.member (layer, "kernel_size"), "\"kernel_size\"");
        const int dilation = reader.lastSize (reader.member (layer, "dilation"), "\"dilation\"");

        // The same formula as the layer's constructor, in 64 bits because the product of two ints
        // can overflow an int. Kernel size 3 with dilation 4 gives 2 * 4 + 1 = 9 frames; kernel
        // size 1 gives 0 for any dilation.
        const auto historyFrames = kernelSize > 1 ? (static_cast<std::int64_t> (kernelSize) - 1) * dilation + 1 : std::int64_t { 0 };

        // The frame test comes first and keeps the product small. As dilation is at least 1, a
        // kernel is never longer than its history, so numInputs * kernelSize is also held to 2^22
        // and fits the int arithmetic in the layer.
        if (historyFrames > maxHistoryFrames || historyFrames * numInputs > maxHistoryValues)
            reader.fail ("kernel size " + std::to_string (kernelSize) + " with dilation " + std::to_string (dilation)
                         + " needs more history than can be held");

        const auto& weights = reader.member (layer, "weights");

        // Unlike a dense layer, a convolution has to bring its bias.
        if (! weights.is_array() || weights.size() != 2)
            reader.fail ("\"weights\" must be an array of the kernel and the bias");

        const Path kernelPath ("weights[0]");
        const auto& kernel = reader.sized (weights[0], kernelSize, kernelPath, "kernel positions");

        for (size_t k = 0; k < kernel.size(); ++k)
            checkMatrix (reader, kernel[k], numInputs, numOutputs, Path (kernelPath, k));

        reader.sized (weights[1], numOutputs, Path ("weights[1]"), "biases (one per output)");

        auto conv = std::make_unique<Conv1D<T>> (numInputs, numOutputs, kernelSize, dilation, activation);

        // File and layer agree on the order position, input, output, so the indexes pass straight
        // through. Position 0 meets the oldest sample.
        for (size_t k = 0; k < kernel.size(); ++k)
        {
            const Path positionPath (kernelPath, k);

            for (size_t i = 0; i < kernel[k].size(); ++i)
            {
                const Path rowPath (positionPath, i);
                const auto& row = kernel[k][i];

                for (size_t o = 0; o < row.size(); ++o)
                    conv->setWeight ((int) k, (int) i, (int) o, reader.number<T> (row[o], Path (rowPath, o)));
            }
        }

        readBias<T> (reader, weights[1], *conv);
        return conv;
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readLayer (const Json& layer, size_t layerIndex, int numInputs, bool debug)
    {
        const auto where = "layer " + std::to_string (layerIndex);
        // Until the type is known, messages can give just the layer's index. Later ones use the
        // fuller name, such as "layer 2 (dense)".
        const auto type = Reader (where).string (Reader (where).member (layer, "type"), "\"type\"");
        const Reader reader (where + " (" + type + ")");

        // Refused before other keys are read, so an unsupported layer is reported as such and not
        // for lacking a key. It also leaves conv1d as the one type that can reach the last return.
        if (type != "dense" && type != "conv1d")
            reader.fail ("unsupported layer type \"" + type + "\"");

        const int numOutputs = reader.lastSize (reader.member (layer, "shape"), "\"shape\"");

        if (numOutputs > maxLayerSize)
            reader.fail ("\"shape\" asks for " + std::to_string (numOutputs) + " outputs, more than "
                         + std::to_string (maxLayerSize));

        std::string activationName;

        // The key may be absent, and indexing a const object with a missing key is undefined,
        // hence the test. A key that is present must hold a string, so null is refused.
        if (layer.contains ("activation"))
            activationName = reader.string (layer["activation"], "\"activation\"");

        const auto activation = activationFromName (activationName);

        if (! activation.has_value())
            reader.fail ("unknown activation \"" + activationName + "\"");

        // Printed before the weights are read, so when those fail, the last layer printed is the
        // one at fault.
        if (debug)
        {
            std::cout << "Layer: " << type << std::endl;
            std::cout << "  Dims: " << numOutputs << std::endl;

            if (*activation != Activation::none)
                std::cout << "  activation: " << activationName << std::endl;
        }

        if (type == "dense")
            return readDense<T> (reader, layer, numInputs, numOutputs, *activation);

        return readConv1D<T> (reader, layer, numInputs, numOutputs, *activation);
    }
} // namespace detail

/**
    Builds a model from a model file's JSON.

    Returns null when "in_shape" or "layers" is not an array. Throws when a key is missing, a value
    has the wrong type, or the weights, sizes, layer types or activations are not ones the model
    can run; the message names the layer and what is wrong.
*/
template <typename T>
std::unique_ptr<Model<T>> parseJson (const nlohmann::json& parent, const bool debug = false)
{
    // at() throws the JSON library's own exception for a missing key. It derives from
    // std::exception but not from std::runtime_error, which Reader throws, so a caller has to
    // catch the wider type to see both.
    const auto& inShape = parent.at ("in_shape");
    const auto& layers = parent.at ("layers");

    if (! inShape.is_array() || ! layers.is_array())
        return {};

    const detail::Reader shapeReader ("\"in_shape\"");
    const int numInputs = shapeReader.lastSize (inShape, "the input shape");

    if (numInputs > detail::maxLayerSize)
        shapeReader.fail ("asks for " + std::to_string (numInputs) + " inputs, more than " + std::to_string (detail::maxLayerSize));

    if (layers.empty())
        detail::Reader ("\"layers\"").fail ("the model has no layers");

    if (debug)
        std::cout << "# dimensions: " << numInputs << std::endl;

    auto model = std::make_unique<Model<T>> (numInputs);

    // With no layers yet, getOutSize() is the input size; afterwards it is the last layer's output
    // count. For 1 input and a first layer of 8 outputs, layer 0 is read with 1 input and layer 1
    // with 8, which is what addLayer demands.
    for (size_t i = 0; i < layers.size(); ++i)
        model->addLayer (detail::readLayer<T> (layers[i], i, model->getOutSize(), debug));

    return model;
}

} // namespace RTNeural::json_parser
