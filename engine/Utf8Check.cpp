/*
 * Validates UTF-8 in one forward pass: each lead byte fixes how many bytes follow and which range
 * the second may take, and the first mismatch returns false. The NUL-bounded variant finds where
 * the text ends, then gives that part to the same pass.
 */
#include "engine/Utf8Check.h"

#include <cstring>

namespace vx
{
    bool Utf8Check::isValid (const char* text, size_t numBytes) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);

        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // How many bytes follow the lead, and the range the first of them must lie in.
            size_t extra = 0;
            // Narrowed bounds replace decoding: e0 80 80 would be overlong, ed a0 80 a surrogate,
            // f4 90 80 80 beyond U+10FFFF. The 0xed case must precede the wider range that
            // contains it.
            unsigned char low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1;
            else if (lead == 0xe0)
                extra = 2, low = 0xa0;
            else if (lead == 0xed)
                extra = 2, high = 0x9f;
            else if (lead >= 0xe1 && lead <= 0xef)
                extra = 2;
            else if (lead == 0xf0)
                extra = 3, low = 0x90;
            else if (lead == 0xf4)
                extra = 3, high = 0x8f;
            else if (lead >= 0xf1 && lead <= 0xf3)
                extra = 3;
            else
                return false;

            // The length test comes first, so the second byte is read only if present: a
            // three-byte lead with two bytes left fails on 2 <= 2.
            if (numBytes - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high)
                return false;

            for (size_t k = 2; k <= extra; ++k)
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

            i += extra + 1;
        }

        return true;
    }

    bool Utf8Check::isValidUpToNul (const char* text, size_t numBytes) noexcept
    {
        if (numBytes == 0)
            return true;

        const auto* nul = static_cast<const char*> (std::memchr (text, 0, numBytes));
        return isValid (text, nul != nullptr ? static_cast<size_t> (nul - text) : numBytes);
    }
} // namespace vx
