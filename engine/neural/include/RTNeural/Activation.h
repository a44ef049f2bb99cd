/*
 * Converts activation names to enum values and back, and applies an activation in place, element
 * by element, to a caller's buffer.
 */
#pragma once

#include <cmath>
#include <optional>
#include <string>

namespace RTNeural
{

enum class Activation
{
    none,
    relu,
    tanh,
    sigmoid
};

/** Maps a model file's activation name to its function; "" means none. */
inline std::optional<Activation> activationFromName (const std::string& name)
{
    if (name.empty())
        return Activation::none;

    if (name == "relu")
        return Activation::relu;

    if (name == "tanh")
        return Activation::tanh;

    if (name == "sigmoid")
        return Activation::sigmoid;

    // Matching is exact and case-sensitive, so "ReLU" ends here; the empty optional stays distinct
    // from Activation::none.
    return std::nullopt;
}

inline std::string getActivationName (Activation activation)
{
    switch (activation)
    {
        case Activation::relu:    return "relu";
        case Activation::tanh:    return "tanh";
        case Activation::sigmoid: return "sigmoid";
        case Activation::none:    break;
    }

    // Reached for none; activationFromName turns the empty string back into none.
    return {};
}

template <typename T>
void applyActivation (Activation activation, T* values, int size) noexcept
{
    switch (activation)
    {
        case Activation::relu:
            // NaN fails the comparison and becomes 0.
            for (int i = 0; i < size; ++i)
                values[i] = values[i] > T (0) ? values[i] : T (0);
            break;

        case Activation::tanh:
            for (int i = 0; i < size; ++i)
                values[i] = std::tanh (values[i]);
            break;

        case Activation::sigmoid:
            // An input of 0 gives 1 / (1 + 1) = 0.5; for a float of -100 the exponential overflows
            // to infinity and the quotient is 0, not NaN.
            for (int i = 0; i < size; ++i)
                values[i] = T (1) / (T (1) + std::exp (-values[i]));
            break;

        case Activation::none:
            break;
    }
}

} // namespace RTNeural
