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

    /** Reads one part of a model file and throws, naming that part, when it is not what the loader can run. */
    class Reader
    {
    public:
        explicit Reader (std::string whereToUse) : where (std::move (whereToUse)) {}

        [[noreturn]] void fail (const std::string& what) const
        {
            throw std::runtime_error ("RTNeural: " + where + ": " + what);
        }

        const Json& member (const Json& object, const char* key) const
        {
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
            if (! array.is_array() || array.empty())
                fail (name + " must be a non-empty array, got " + describe (array));

            return positiveInt (array.back(), "the last element of " + name);
        }

        int positiveInt (const Json& value, const std::string& name) const
        {
            const auto maximum = static_cast<std::int64_t> (std::numeric_limits<int>::max());
            const bool isPositive = value.is_number_unsigned() ? value.get<std::uint64_t>() > 0
                                                                : value.is_number_integer() && value.get<std::int64_t>() > 0;

            if (! isPositive)
                fail (name + " must be a positive integer, got " + describe (value));

            if (value.get<std::uint64_t>() > static_cast<std::uint64_t> (maximum))
                fail (name + " is too large: " + value.dump());

            return value.get<int> ();
        }

        /** An array that must hold exactly expectedSize entries. */
        const Json& sized (const Json& value, int expectedSize, const std::string& name, const char* entries) const
        {
            if (! value.is_array())
                fail (name + " must be an array of " + std::to_string (expectedSize) + " " + entries + ", got " + describe (value));

            if (value.size() != static_cast<size_t> (expectedSize))
                fail (name + " has " + std::to_string (value.size()) + " entries, expected " + std::to_string (expectedSize)
                      + " " + entries);

            return value;
        }

        template <typename T>
        T number (const Json& value, const std::string& name) const
        {
            if (! value.is_number())
                fail (name + " must be a number, got " + describe (value));

            return value.get<T>();
        }

    private:
        static std::string describe (const Json& value)
        {
            if (value.is_array() || value.is_object())
                return std::string (value.type_name()) + " of " + std::to_string (value.size());

            return std::string (value.type_name()) + " " + value.dump();
        }

        std::string where;
    };

    inline std::string index (const std::string& name, size_t i)
    {
        return name + "[" + std::to_string (i) + "]";
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readDense (const Reader& reader, const Json& layer, int numInputs, int numOutputs, Activation activation)
    {
        const auto& weights = reader.member (layer, "weights");

        if (! weights.is_array() || weights.empty() || weights.size() > 2)
            reader.fail ("\"weights\" must be an array of the matrix and, optionally, the bias");

        auto dense = std::make_unique<Dense<T>> (numInputs, numOutputs, activation);

        const auto& matrix = reader.sized (weights[0], numInputs, "weights[0]", "rows (one per input)");

        for (size_t i = 0; i < matrix.size(); ++i)
        {
            const auto& row = reader.sized (matrix[i], numOutputs, index ("weights[0]", i), "values (one per output)");

            for (size_t o = 0; o < row.size(); ++o)
                dense->setWeight ((int) o, (int) i, reader.number<T> (row[o], index (index ("weights[0]", i), o)));
        }

        if (weights.size() == 2)
        {
            const auto& bias = reader.sized (weights[1], numOutputs, "weights[1]", "biases (one per output)");

            for (size_t o = 0; o < bias.size(); ++o)
                dense->setBias ((int) o, reader.number<T> (bias[o], index ("weights[1]", o)));
        }

        return dense;
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readConv1D (const Reader& reader, const Json& layer, int numInputs, int numOutputs, Activation activation)
    {
        const int kernelSize = reader.lastSize (reader.member (layer, "kernel_size"), "\"kernel_size\"");
        const int dilation = reader.lastSize (reader.member (layer, "dilation"), "\"dilation\"");

        // The history and the gathered taps are indexed with int.
        const auto maximum = static_cast<std::int64_t> (std::numeric_limits<int>::max());

        if ((static_cast<std::int64_t> (kernelSize) - 1) * dilation + 1 > maximum / numInputs)
            reader.fail ("kernel size " + std::to_string (kernelSize) + " with dilation " + std::to_string (dilation)
                         + " needs more history than can be held");

        const auto& weights = reader.member (layer, "weights");

        if (! weights.is_array() || weights.size() != 2)
            reader.fail ("\"weights\" must be an array of the kernel and the bias");

        auto conv = std::make_unique<Conv1D<T>> (numInputs, numOutputs, kernelSize, dilation, activation);

        const auto& kernel = reader.sized (weights[0], kernelSize, "weights[0]", "kernel positions");

        for (size_t k = 0; k < kernel.size(); ++k)
        {
            const auto& position = reader.sized (kernel[k], numInputs, index ("weights[0]", k), "rows (one per input)");

            for (size_t i = 0; i < position.size(); ++i)
            {
                const auto name = index (index ("weights[0]", k), i);
                const auto& row = reader.sized (position[i], numOutputs, name, "values (one per output)");

                for (size_t o = 0; o < row.size(); ++o)
                    conv->setWeight ((int) k, (int) i, (int) o, reader.number<T> (row[o], index (name, o)));
            }
        }

        const auto& bias = reader.sized (weights[1], numOutputs, "weights[1]", "biases (one per output)");

        for (size_t o = 0; o < bias.size(); ++o)
            conv->setBias ((int) o, reader.number<T> (bias[o], index ("weights[1]", o)));

        return conv;
    }

    template <typename T>
    std::unique_ptr<Layer<T>> readLayer (const Json& layer, size_t layerIndex, int numInputs, bool debug)
    {
        const auto where = "layer " + std::to_string (layerIndex);
        const auto type = Reader (where).string (Reader (where).member (layer, "type"), "\"type\"");
        const Reader reader (where + " (" + type + ")");

        if (type != "dense" && type != "conv1d")
            reader.fail ("unsupported layer type \"" + type + "\"");

        const int numOutputs = reader.lastSize (reader.member (layer, "shape"), "\"shape\"");

        if (numOutputs > maxLayerSize)
            reader.fail ("\"shape\" asks for " + std::to_string (numOutputs) + " outputs, more than "
                         + std::to_string (maxLayerSize));

        std::string activationName;

        if (layer.contains ("activation"))
            activationName = reader.string (layer["activation"], "\"activation\"");

        const auto activation = activationFromName (activationName);

        if (! activation.has_value())
            reader.fail ("unknown activation \"" + activationName + "\"");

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

    for (size_t i = 0; i < layers.size(); ++i)
        model->addLayer (detail::readLayer<T> (layers[i], i, model->getOutSize(), debug));

    return model;
}

} // namespace RTNeural::json_parser
