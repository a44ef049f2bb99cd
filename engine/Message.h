#pragma once

#include <string>
#include <vector>

namespace vx
{
    // A control record for one component of a named tree. The path names the target
    // level by level; the cursor tells how far routing has carried the record.
    class Message
    {
    public:
        Message() = default;

        std::vector<std::string> getPath() const;
        void appendToPath (std::vector<std::string> elements);

        // Read the path in place, so routing on the audio thread copies no strings.
        int getPathLength() const noexcept;
        const std::string& getPathElement (int index) const;

        void advanceCursor() noexcept;
        int getCursor() const noexcept;

        // The caller keeps the cursor below the path's length.
        std::string& getCurrentPathElement();

        bool isValid() const noexcept;
        void setValid (bool shouldBeDelivered) noexcept;

        int getType() const noexcept;
        void setType (int newType) noexcept;

        void setBool (bool newValue) noexcept;

        int getInt() const noexcept;
        void setInt (int newValue) noexcept;

        float getFloat() const noexcept;
        void setFloat (float newValue) noexcept;

        std::string getString() const;

        bool operator== (const Message& other) const;
        bool operator!= (const Message& other) const;

    private:
        std::vector<std::string> path;
        int type = 5;
        bool boolValue = false;
        int intValue = 0;
        float floatValue = 0.0f;
        std::string stringValue;
        int cursor = 0;
        bool valid = false;
    };
} // namespace vx
