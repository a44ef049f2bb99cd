/*
 * Decides whether XML text may be given to JUCE's parser, and parses files that pass. The text is
 * cut at its first NUL, checked as UTF-8, then walked once from the prologue to the end of the
 * root element, with a depth counter in place of recursion. File content first has its byte-order
 * mark examined, and the bytes that were checked are the same ones that are parsed. The properties
 * check goes one level further: it parses the file and puts each stored value through the text
 * check again, as a value may itself be read as XML.
 */
#include "engine/XmlTextCheck.h"

#include "engine/Utf8Check.h"

#include <cstring>

namespace vx
{
    namespace
    {
        // The second range covers tab, line feed, vertical tab, form feed and carriage return.
        bool isSpace (char c) noexcept
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        // The ASCII characters of JUCE's XML names.
        bool isNameCharacter (char c) noexcept
        {
            // A byte of 0x80 or above matches none of these, so a tag or attribute name that
            // contains one makes the walk refuse the text.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
        }

        // Gives 0 to 15, or -1 for a character that is no hexadecimal digit; 'b' gives 1 + 10 =
        // 11.
        int hexDigitValue (char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';

            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;

            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;

            return -1;
        }

        // Follows juce::XmlDocument::parseDocumentElement with its sub-elements, one
        // step per piece of markup, keeping only the depth of open elements: JUCE does
        // not match closing tags against opening ones.
        class Walk
        {
        public:
            // The text is not copied and must outlive the walk. The position moves forward only
            // and stays at or before the end.
            Walk (const char* text, size_t numBytes) noexcept
                : position (text)
                , end (text + numBytes)
            {
            }

            // True also for text without a root element. The walk stops when the root closes, so
            // whatever follows the root is not examined.
            bool run() noexcept
            {
                if (! skipWhitespaceCommentsAndInstructions())
                    return false;

                // A DOCTYPE in other letter case is refused as well: it reaches readStartTag,
                // where '!' cannot begin a name.
                if (startsWith ("<!DOCTYPE"))
                    return false;

                // JUCE finds no root element and reads no further.
                if (position == end || *position != '<')
                    return true;

                if (! readStartTag())
                    return false;

                // A root written as an empty element leaves the depth at 0 and skips this loop.
                // Otherwise every successful turn consumes at least one byte, so the loop ends,
                // and text that runs out with elements still open fails in readContent.
                while (depth > 0)
                    if (! readContent())
                        return false;

                return true;
            }

        private:
            bool startsWith (const char* prefix) const noexcept
            {
                // The length is compared first, so memcmp stays inside the text even a few bytes
                // before its end.
                const auto length = std::strlen (prefix);
                return static_cast<size_t> (end - position) >= length && std::memcmp (position, prefix, length) == 0;
            }

            bool startsWithIgnoringCase (const char* prefix) const noexcept
            {
                // Folds only the text, so the prefix must be given in lower case: "AMP;" matches
                // "amp;".
                const auto length = std::strlen (prefix);

                if (static_cast<size_t> (end - position) < length)
                    return false;

                for (size_t i = 0; i < length; ++i)
                {
                    const auto c = position[i];

                    if ((c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c) != prefix[i])
                        return false;
                }

                return true;
            }

            // Moves past the next occurrence of the terminator after `from`.
            bool skipPast (const char* from, const char* terminator) noexcept
            {
                const auto length = std::strlen (terminator);

                // The match may begin at `from` itself. Without a match the position stays where
                // it was and the callers refuse the text as unterminated.
                for (auto* p = from; static_cast<size_t> (end - p) >= length; ++p)
                {
                    if (std::memcmp (p, terminator, length) == 0)
                    {
                        position = p + length;
                        return true;
                    }
                }

                return false;
            }

            void skipSpaces() noexcept
            {
                while (position < end && isSpace (*position))
                    ++position;
            }

            bool skipComment() noexcept
            {
                // The search starts behind the four characters of the opening, so "<!-->" does not
                // count as a complete comment: its dashes cannot serve twice.
                return skipPast (position + 4, "-->");
            }

            // What JUCE skips before the root element. A character outside ASCII here
            // may be white space to JUCE, depending on the locale.
            bool skipWhitespaceCommentsAndInstructions() noexcept
            {
                // Comments and instructions may alternate with white space in any number, so each
                // one skipped leads back to the start of the loop.
                for (;;)
                {
                    skipSpaces();

                    if (startsWith ("<!--"))
                    {
                        if (! skipComment())
                            return false;
                    }
                    else if (startsWith ("<?"))
                    {
                        if (! skipPast (position + 2, "?>"))
                            return false;
                    }
                    else
                    {
                        return position == end || (static_cast<unsigned char> (*position) < 0x80);
                    }
                }
            }

            // At '<': the name, the attributes and the end of the tag.
            bool readStartTag() noexcept
            {
                // Callers have already seen the '<', so it is stepped over untested.
                ++position;

                if (! skipName())
                    return false;

                // Each turn reads one attribute or ends the tag. White space between attributes is
                // optional: a="1"b="2" passes.
                for (;;)
                {
                    skipSpaces();

                    if (position == end)
                        return false;

                    if (startsWith ("/>"))
                    {
                        // An empty element opens and closes at once, so the depth is unchanged and
                        // the limit does not apply to it.
                        position += 2;
                        return true;
                    }

                    if (*position == '>')
                    {
                        ++position;
                        // The element is counted before the comparison: maximumDepth open elements
                        // are accepted, one more is refused.
                        return ++depth <= XmlTextCheck::maximumDepth;
                    }

                    // This also refuses a '/' that no '>' follows, as it is not a name character.
                    if (! skipName())
                        return false;

                    skipSpaces();

                    if (position == end || *position != '=')
                        return false;

                    ++position;
                    skipSpaces();

                    if (position == end || (*position != '"' && *position != '\''))
                        return false;

                    if (! readQuoted())
                        return false;
                }
            }

            bool skipName() noexcept
            {
                const auto* start = position;

                while (position < end && isNameCharacter (*position))
                    ++position;

                return position != start;
            }

            bool readQuoted() noexcept
            {
                // The value ends at the same kind of quote that opened it. The other kind, '<' and
                // '>' are ordinary characters inside it.
                const auto quote = *position++;

                while (position < end)
                {
                    if (*position == quote)
                    {
                        ++position;
                        return true;
                    }

                    if (*position == '&')
                    {
                        if (! readReference())
                            return false;
                    }
                    else
                    {
                        ++position;
                    }
                }

                // The text ended before the closing quote.
                return false;
            }

            // At '&', as JUCE's readEntity reads it.
            bool readReference() noexcept
            {
                ++position;

                // The semicolon is part of each name, so "&amp" without one is no match and is
                // then refused for lacking a '#'. Entities other than these five are refused in
                // the same way.
                for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
                {
                    if (startsWithIgnoringCase (name))
                    {
                        position += std::strlen (name);
                        return true;
                    }
                }

                if (position == end || *position != '#')
                    return false;

                ++position;
                const bool isHex = position < end && (*position == 'x' || *position == 'X');

                if (isHex)
                    ++position;

                // JUCE reads at most 8 hexadecimal or 12 decimal digits.
                const int maximumDigits = isHex ? 8 : 12;
                // Sixty-four bits hold the largest number the digit limit allows, 999999999999, so
                // the sum cannot overflow before its range is tested.
                juce::int64 code = 0;
                int numDigits = 0;

                for (; position < end && *position != ';'; ++position)
                {
                    // Anything but a digit of the chosen base becomes -1 and fails below. For
                    // "&#x41;" the code goes from 4 to 4 * 16 + 1 = 65.
                    const auto digit = isHex ? hexDigitValue (*position) : (*position >= '0' && *position <= '9' ? *position - '0' : -1);

                    // Leading zeros count towards the limit too.
                    if (digit < 0 || ++numDigits > maximumDigits)
                        return false;

                    code = code * (isHex ? 16 : 10) + digit;
                }

                // Refuses a reference with no semicolon before the end of the text, and one
                // without digits, such as "&#;" or "&#x;".
                if (position == end || numDigits == 0)
                    return false;

                ++position;
                // Zero, the surrogates and numbers above the Unicode range name no character:
                // "&#xD800;" is refused, "&#xE000;" passes.
                return (code > 0 && code < 0xd800) || (code > 0xdfff && code <= 0x10ffff);
            }

            // One turn of JUCE's loop over an element's content.
            bool readContent() noexcept
            {
                // Comments can follow one another, so white space and comments are skipped until
                // neither is left. What follows then decides the kind of content.
                for (;;)
                {
                    skipSpaces();

                    if (! startsWith ("<!--"))
                        break;

                    if (! skipComment())
                        return false;
                }

                // JUCE skips an instruction here, then goes back before it to read the
                // text that follows as text, and so skips it again for ever.
                if (position == end || startsWith ("<?"))
                    return false;

                if (startsWith ("</"))
                {
                    // The name in the closing tag is not looked at: "<a></b>" brings the depth
                    // back to 0. The depth cannot fall below that, because run calls this only
                    // while an element is open.
                    if (! skipPast (position, ">"))
                        return false;

                    --depth;
                    return true;
                }

                // Must come before the test for '<', since readStartTag would refuse the '!'. The
                // section's content is skipped unread, so '<' and '&' have no meaning in it.
                if (startsWith ("<![CDATA["))
                    return skipPast (position + 9, "]]>");

                if (*position == '<')
                    return readStartTag();

                return readText();
            }

            // Reads up to the next '<' and leaves it for the following readContent. A comment does
            // not end the text, so it has to be recognised before the plain '<' is.
            bool readText() noexcept
            {
                while (position < end)
                {
                    if (startsWith ("<!--"))
                    {
                        if (! skipComment())
                            return false;
                    }
                    else if (*position == '<')
                    {
                        return true;
                    }
                    else if (*position == '&')
                    {
                        if (! readReference())
                            return false;
                    }
                    else
                    {
                        ++position;
                    }
                }

                // Text that reaches the end leaves its element unclosed.
                return false;
            }

            const char* position;
            const char* const end;
            // Elements opened with '>' and not yet closed.
            int depth = 0;
        };

        // Hands juce::XmlDocument bytes already read, through the same path as a file's.
        class MemorySource final : public juce::InputSource
        {
        public:
            explicit MemorySource (const juce::MemoryBlock& content)
                : bytes (content)
            {
            }

            // The stream reads the block in place, without a copy, and belongs to the caller.
            juce::InputStream* createInputStream() override { return new juce::MemoryInputStream (bytes, false); }

            // Only a DOCTYPE names other files, and the check refuses those.
            juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }

            juce::int64 hashCode() const override { return static_cast<juce::int64> (bytes.getSize()); }

        private:
            // A reference, so the block must outlive the source and every stream made from it.
            const juce::MemoryBlock& bytes;
        };

        std::unique_ptr<juce::XmlElement> parseContent (const juce::MemoryBlock& bytes)
        {
            juce::XmlDocument document{ juce::String() };
            // The document takes ownership of the source. Both are gone when this function
            // returns, so the caller's block need only live through the call.
            document.setInputSource (new MemorySource (bytes));
            return document.getDocumentElement();
        }

        bool startsWithBytes (const juce::MemoryBlock& bytes, const char* prefix)
        {
            const auto length = std::strlen (prefix);
            return bytes.getSize() >= length && std::memcmp (bytes.getData(), prefix, length) == 0;
        }

        // JUCE writes an element that follows a text, in a single line, with the line
        // breaks that a single line has none of, and crashes on them.
        bool writesOnOneLine (const juce::XmlElement& element)
        {
            bool followsText = false;

            for (auto* child : element.getChildIterator())
            {
                // Text before an element is what matters: "<a>x<b/></a>" gives false,
                // "<a><b/>x</a>" true. The recursion goes no deeper than the nesting limit, as the
                // document parsed here has passed the walk.
                if (! child->isTextElement() && (followsText || ! writesOnOneLine (*child)))
                    return false;

                followsText = child->isTextElement();
            }

            return true;
        }

        bool acceptsText (const juce::String& text)
        {
            return XmlTextCheck::accepts (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
    } // namespace

    bool XmlTextCheck::accepts (const char* text, size_t numBytes) noexcept
    {
        if (text == nullptr)
            return true;

        // Whatever lies behind the first NUL is left out, because a NUL-terminated string ends
        // there.
        if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, numBytes)))
            numBytes = static_cast<size_t> (nul - text);

        return Utf8Check::isValid (text, numBytes) && Walk (text, numBytes).run();
    }

    bool XmlTextCheck::acceptsFileContent (const void* data, size_t numBytes) noexcept
    {
        // JUCE parses nothing of two bytes or fewer.
        if (data == nullptr || numBytes <= 2)
            return true;

        const auto* bytes = static_cast<const unsigned char*> (data);

        // The UTF-16 marks of both byte orders are refused: the walk understands single-byte
        // markup only.
        if ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe))
            return false;

        // The UTF-8 mark has to be removed first, since the walk refuses a byte outside ASCII
        // ahead of the root element.
        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            return accepts (reinterpret_cast<const char*> (bytes + 3), numBytes - 3);

        return accepts (reinterpret_cast<const char*> (bytes), numBytes);
    }

    // Null stands for every failure alike: no such file, too large, unreadable, refused by the
    // check or not parsed.
    std::unique_ptr<juce::XmlElement> XmlTextCheck::parseFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || file.getSize() > maximumFileSize || ! file.loadFileAsData (bytes))
            return {};

        // The size is tested again on the bytes loaded, as the file may have grown since the first
        // test. That first test spares loading a file already known to be too large.
        if (static_cast<juce::int64> (bytes.getSize()) > maximumFileSize || ! acceptsFileContent (bytes.getData(), bytes.getSize()))
            return {};

        return parseContent (bytes);
    }

    bool XmlTextCheck::acceptsPropertiesFile (const juce::File& file)
    {
        // Beyond its first 8 KiB, JUCE's first look at the file cuts the text, and may
        // cut a character or a reference in two.
        constexpr juce::int64 firstLookSize = 8192;

        // A file that does not exist holds nothing to refuse.
        if (! file.existsAsFile())
            return true;

        if (file.getSize() > firstLookSize)
            return false;

        juce::MemoryBlock bytes;

        // What cannot be read here, JUCE cannot read either.
        if (! file.loadFileAsData (bytes))
            return true;

        // The two prefixes need their own tests: content that does not begin with '<' has no root
        // element for the walk, which would accept it.
        if (static_cast<juce::int64> (bytes.getSize()) > firstLookSize || startsWithBytes (bytes, "PROP") || startsWithBytes (bytes, "CPRP") || ! acceptsFileContent (bytes.getData(), bytes.getSize()))
            return false;

        const auto xml = parseContent (bytes);

        // Without this root there are no values to examine.
        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return true;

        // Each value as juce::PropertiesFile keeps it.
        for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
        {
            if (entry->getStringAttribute ("name").isEmpty())
                continue;

            if (auto* element = entry->getFirstChildElement())
            {
                // The order matters: toString may run only after writesOnOneLine has ruled out the
                // layout that it crashes on.
                if (! writesOnOneLine (*element) || ! acceptsText (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())))
                    return false;
            }
            else if (! acceptsText (entry->getStringAttribute ("val")))
            {
                return false;
            }
        }

        return true;
    }
} // namespace vx
