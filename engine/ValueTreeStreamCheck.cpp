#include "engine/ValueTreeStreamCheck.h"

#include "engine/Utf8Check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vx
{
    namespace
    {
        // The markers with which juce::var writes its values.
        enum Marker : unsigned char
        {
            intMarker = 1,
            boolTrueMarker = 2,
            boolFalseMarker = 3,
            doubleMarker = 4,
            stringMarker = 5,
            int64Marker = 6,
            arrayMarker = 7
        };

        // The bytes as juce::MemoryInputStream hands them out: a read at or past the
        // end takes what is left and gives zeros.
        class Bytes
        {
        public:
            Bytes (const void* data, size_t numBytes) noexcept
                : start (static_cast<const unsigned char*> (data))
                , size (numBytes)
            {
            }

            int64_t left() const noexcept { return static_cast<int64_t> (size - position); }

            unsigned char readByte() noexcept { return position < size ? start[position++] : 0; }

            void skip (int64_t numBytes) noexcept
            {
                position += static_cast<size_t> (std::clamp<int64_t> (numBytes, 0, left()));
            }

            // As juce::InputStream::readCompressedInt; false for the one value that
            // JUCE's reader would negate past the range of an int.
            bool readCompressedInt (int64_t& value) noexcept
            {
                value = 0;
                const auto sizeByte = readByte();
                const auto numBytes = static_cast<int64_t> (sizeByte & 0x7f);

                if (sizeByte == 0 || numBytes > 4)
                    return true;

                if (left() < numBytes)
                {
                    skip (numBytes);
                    return true;
                }

                uint32_t bits = 0;

                for (int64_t i = 0; i < numBytes; ++i)
                    bits |= static_cast<uint32_t> (start[position++]) << (8 * i);

                const auto number = static_cast<int64_t> (static_cast<int32_t> (bits));

                if ((sizeByte & 0x80) == 0)
                {
                    value = number;
                    return true;
                }

                value = -number;
                return number != std::numeric_limits<int32_t>::min();
            }

            // As juce::InputStream::readString: up to a NUL, or to the end.
            bool readString (bool& isEmpty) noexcept
            {
                const auto* text = reinterpret_cast<const char*> (start + position);
                const auto* nul = static_cast<const char*> (std::memchr (text, 0, size - position));
                const auto length = nul != nullptr ? static_cast<size_t> (nul - text) : size - position;

                position += length + (nul != nullptr ? 1 : 0);
                isEmpty = length == 0;
                return Utf8Check::isValid (text, length);
            }

            // A string value's bytes, which juce::var reads as a whole.
            bool readText (int64_t numBytes) noexcept
            {
                const auto length = std::clamp<int64_t> (numBytes, 0, left());
                const auto* text = reinterpret_cast<const char*> (start + position);
                position += static_cast<size_t> (length);
                return Utf8Check::isValidUpToNul (text, static_cast<size_t> (length));
            }

        private:
            const unsigned char* start;
            size_t size;
            size_t position = 0;
        };

        // Follows juce::ValueTree::readFromStream and juce::var::readFromStream step by
        // step, with the recursion replaced by a stack of open levels of fixed size.
        class Walk
        {
        public:
            Walk (const void* data, size_t numBytes) noexcept
                : bytes (data, numBytes)
            {
            }

            bool run() noexcept
            {
                bool isEmpty = false;

                if (! bytes.readString (isEmpty))
                    return false;

                // No type: JUCE yields no tree and reads nothing more.
                if (isEmpty)
                    return true;

                if (! openTree())
                    return false;

                while (depth > 0)
                    if (! step())
                        return false;

                return true;
            }

        private:
            enum class Items
            {
                properties,
                children,
                elements
            };

            struct Level
            {
                Items items;
                int64_t remaining;
            };

            // Every item promised takes at least one byte: the count, with the items
            // the open levels still promise, must fit in the bytes left.
            bool promise (int64_t count) noexcept
            {
                if (count > bytes.left() - promised)
                    return false;

                promised += count;
                return true;
            }

            bool open (Items items, int64_t count) noexcept
            {
                // A negative count reads no item.
                count = std::max<int64_t> (count, 0);

                if (depth == levels.size() || ! promise (count))
                    return false;

                levels[depth++] = { items, count };
                return true;
            }

            void close() noexcept
            {
                promised -= levels[--depth].remaining;
            }

            // After a tree's type.
            bool openTree() noexcept
            {
                if (depth == levels.size())
                    return false;

                int64_t numProperties = 0;

                if (! bytes.readCompressedInt (numProperties))
                    return false;

                // JUCE ends a tree with a negative count there, keeping only its type.
                return numProperties < 0 || open (Items::properties, numProperties);
            }

            bool step() noexcept
            {
                auto& level = levels[depth - 1];

                if (level.remaining == 0)
                {
                    if (level.items != Items::properties)
                    {
                        close();
                        return true;
                    }

                    int64_t numChildren = 0;

                    if (! bytes.readCompressedInt (numChildren))
                        return false;

                    numChildren = std::max<int64_t> (numChildren, 0);

                    if (! promise (numChildren))
                        return false;

                    level = { Items::children, numChildren };
                    return true;
                }

                --level.remaining;
                --promised;

                bool isEmpty = false;

                switch (level.items)
                {
                    case Items::properties:
                        // A property without a name has no value in the stream.
                        return bytes.readString (isEmpty) && (isEmpty || readValue());

                    case Items::children:
                        if (! bytes.readString (isEmpty))
                            return false;

                        // A child without a type ends its parent.
                        if (isEmpty)
                        {
                            close();
                            return true;
                        }

                        return openTree();

                    case Items::elements:
                        return readValue();
                }

                return false;
            }

            bool readValue() noexcept
            {
                int64_t numBytes = 0;

                if (! bytes.readCompressedInt (numBytes))
                    return false;

                if (numBytes <= 0)
                    return true;

                if (numBytes > bytes.left())
                    return false;

                switch (bytes.readByte())
                {
                    case intMarker:
                        bytes.skip (4);
                        return true;

                    case int64Marker:
                    case doubleMarker:
                        bytes.skip (8);
                        return true;

                    case boolTrueMarker:
                    case boolFalseMarker:
                        return true;

                    case stringMarker:
                        return bytes.readText (numBytes - 1);

                    case arrayMarker:
                    {
                        int64_t numElements = 0;
                        return bytes.readCompressedInt (numElements) && open (Items::elements, numElements);
                    }

                    default:
                        // Binary data, and markers that JUCE does not know, are skipped whole.
                        bytes.skip (numBytes - 1);
                        return true;
                }
            }

            Bytes bytes;
            std::array<Level, ValueTreeStreamCheck::maximumDepth> levels{};
            size_t depth = 0;
            int64_t promised = 0;
        };
    } // namespace

    bool ValueTreeStreamCheck::accepts (const void* data, size_t numBytes) noexcept
    {
        if (data == nullptr)
            return numBytes == 0;

        return Walk (data, numBytes).run();
    }
} // namespace vx
