/*
 * Stores a path, a cursor into it and one value of each kind, behind plain accessors. The setters
 * work independently: storing an int or a float leaves the type as it was, and extending the path
 * leaves the cursor where it stood.
 */
#include "engine/Message.h"

#include <iterator>

namespace vx
{
    std::vector<std::string> Message::getPath() const
    {
        return path;
    }

    void Message::appendToPath (std::vector<std::string> elements)
    {
        path.insert (path.end(), std::make_move_iterator (elements.begin()), std::make_move_iterator (elements.end()));
    }

    int Message::getPathLength() const noexcept
    {
        return static_cast<int> (path.size());
    }

    // The index is not checked; it must lie between 0 and getPathLength() - 1.
    const std::string& Message::getPathElement (int index) const
    {
        return path[static_cast<size_t> (index)];
    }

    // Nothing stops the cursor at the end of the path, so compare it with the length before
    // reading the current element.
    void Message::advanceCursor() noexcept
    {
        ++cursor;
    }

    int Message::getCursor() const noexcept
    {
        return cursor;
    }

    std::string& Message::getCurrentPathElement()
    {
        return path[static_cast<size_t> (cursor)];
    }

    // False until setValid (true) is called; ComponentServer takes such a message from its queue
    // without routing it.
    bool Message::isValid() const noexcept
    {
        return valid;
    }

    void Message::setValid (bool shouldBeDelivered) noexcept
    {
        valid = shouldBeDelivered;
    }

    int Message::getType() const noexcept
    {
        return type;
    }

    void Message::setType (int newType) noexcept
    {
        type = newType;
    }

    void Message::setBool (bool newValue) noexcept
    {
        boolValue = newValue;
    }

    int Message::getInt() const noexcept
    {
        return intValue;
    }

    void Message::setInt (int newValue) noexcept
    {
        intValue = newValue;
    }

    float Message::getFloat() const noexcept
    {
        return floatValue;
    }

    void Message::setFloat (float newValue) noexcept
    {
        floatValue = newValue;
    }

    std::string Message::getString() const
    {
        return stringValue;
    }

    // Routing state counts as well: a copy whose cursor has moved from 0 to 1 no longer equals its
    // original. A NaN float makes a message unequal even to itself.
    bool Message::operator== (const Message& other) const
    {
        return path == other.path && type == other.type && boolValue == other.boolValue && intValue == other.intValue && floatValue == other.floatValue && stringValue == other.stringValue && cursor == other.cursor && valid == other.valid;
    }

    bool Message::operator!= (const Message& other) const
    {
        return ! operator== (other);
    }
} // namespace vx
