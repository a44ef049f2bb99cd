#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vx
{
    // A check of XML text made before juce::XmlDocument parses it. JUCE's parser
    // recurses once per element, loops for ever on a processing instruction that text
    // follows inside an element, reads past its buffer on UTF-8 or a character
    // reference cut short, and reads the files and expands the entities that a
    // DOCTYPE names.
    //
    // The check walks the text once, the way JUCE's parser steps through it, in
    // constant memory and without recursion. It refuses text
    // - that is not UTF-8, or that has a DOCTYPE;
    // - with a processing instruction inside the root element;
    // - with a reference other than JUCE's five named entities and references to
    //   characters (at most the digits JUCE reads, the character not 0, a surrogate or
    //   above U+10FFFF);
    // - with elements nested deeper than maximumDepth;
    // - where JUCE's parser would stop with an error, or that puts characters outside
    //   ASCII inside a tag, where JUCE's reading depends on the locale.
    // Text in which JUCE finds no root element, and everything after the root element,
    // which JUCE does not read, passes. Every document that juce::XmlElement writes
    // within the depth is accepted.
    struct XmlTextCheck final
    {
        // The plug-in's own documents have two levels.
        static constexpr int maximumDepth = 64;

        // Far above any document of the plug-in's, and a bound on what JUCE's parser
        // holds in memory for one.
        static constexpr juce::int64 maximumFileSize = 16 * 1024 * 1024;

        // The text as juce::XmlDocument parses a string: up to its first NUL.
        static bool accepts (const char* text, size_t numBytes) noexcept;

        // A file's content, as juce::XmlDocument reads a file: a byte-order mark
        // skipped, text in UTF-16 refused.
        static bool acceptsFileContent (const void* data, size_t numBytes) noexcept;

        // Reads the file once and parses those bytes as juce::XmlDocument parses a
        // file, when it is at most maximumFileSize bytes long and the check accepts
        // it. Null when it is not, or when it holds no element.
        static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

        // Whether juce::PropertiesFile may open the file: missing, or XML that passes
        // the check both whole and within the 8 KiB that JUCE reads first, and whose
        // stored values pass it too, as JUCE parses each of them again when it saves.
        // Files in JUCE's binary formats are refused.
        static bool acceptsPropertiesFile (const juce::File& file);
    };
} // namespace vx
