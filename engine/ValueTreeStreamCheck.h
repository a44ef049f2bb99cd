#pragma once

#include <cstddef>

namespace vx
{
    // A check of JUCE's binary value-tree stream (juce::ValueTree::writeToStream) made
    // before juce::ValueTree::readFromData sees the bytes. JUCE's reader recurses once
    // per level and trusts every count it reads: a few bytes can ask it for gigabytes,
    // hours of work or a nesting deep enough to overflow the stack.
    //
    // The check walks the bytes once, the way JUCE's reader steps through them, in
    // constant memory and without recursion. It refuses bytes
    // - in which a count of properties, children or array elements promises more items
    //   than the bytes left can hold, each taking at least one byte, together with the
    //   items that the counts around it still promise;
    // - in which a value's byte count is larger than the bytes left;
    // - whose trees and arrays nest deeper than maximumDepth;
    // - holding a compressed int that JUCE cannot negate, or a string that is not UTF-8.
    // Everything else, and every stream that JUCE writes for a tree within the depth,
    // is accepted, and JUCE decodes it as it always has.
    struct ValueTreeStreamCheck final
    {
        // Trees and arrays together; the plug-in's own state has two levels.
        static constexpr int maximumDepth = 64;

        static bool accepts (const void* data, size_t numBytes) noexcept;
    };
} // namespace vx
