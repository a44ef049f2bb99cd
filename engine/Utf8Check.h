#pragma once

#include <cstddef>

namespace vx
{
    // JUCE's UTF-8 strings step over the bytes that a lead byte announces without
    // looking at them, so a sequence cut short by a NUL or by the end of a buffer
    // makes them read past it. Text from outside is checked before JUCE holds it.
    struct Utf8Check final
    {
        // True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
        // nothing above U+10FFFF). A NUL counts as a character of its own.
        static bool isValid (const char* text, size_t numBytes) noexcept;

        // The same for the text before the first NUL, which is all that a
        // NUL-terminated string built from these bytes holds.
        static bool isValidUpToNul (const char* text, size_t numBytes) noexcept;
    };
} // namespace vx
