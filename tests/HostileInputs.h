#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <vector>

// Damaged and crafted inputs for the tests that the plug-in must survive: those kept
// with the fuzz targets (tests/fuzz/<target>/found holds the ones that once broke it),
// and deeply nested ones, made here because they are too large to keep.
namespace testing_support
{
    struct NamedInput
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    inline juce::File fuzzInputFolder (const char* target)
    {
        return juce::File (DUZODU_FUZZ_INPUTS).getChildFile (target);
    }

    inline juce::MemoryBlock foundInput (const char* target, const char* name)
    {
        juce::MemoryBlock bytes;
        const auto file = fuzzInputFolder (target).getChildFile ("found").getChildFile (name);

        if (! file.loadFileAsData (bytes))
            throw std::runtime_error ("missing test input " + file.getFullPathName().toStdString());

        return bytes;
    }

    // A value tree of `levels` nested trees, each the only child of the one above,
    // written byte by byte: JUCE's writer would recurse as deep.
    inline juce::MemoryBlock deeplyNestedTree (int levels, const char* rootType = "Duzodu")
    {
        juce::MemoryOutputStream stream;

        for (int level = 0; level < levels; ++level)
        {
            stream.writeString (level == 0 ? rootType : "t");
            stream.writeCompressedInt (0);
            stream.writeCompressedInt (level + 1 < levels ? 1 : 0);
        }

        return stream.getMemoryBlock();
    }

    // A tree whose one property holds an array nested `levels` deep, each array the
    // only element of the one around it, with the byte counts JUCE's writer gives.
    inline juce::MemoryBlock deeplyNestedArray (int levels)
    {
        const auto sizeOfCompressedInt = [] (int value)
        {
            int size = 1;

            for (auto bits = static_cast<unsigned int> (value); bits != 0; bits >>= 8)
                ++size;

            return value == 0 ? 1 : size;
        };

        // Inside out: what each array's byte count covers.
        std::vector<int> byteCounts (static_cast<size_t> (levels));
        int innerSize = 0;

        for (int level = levels; --level >= 0;)
        {
            const auto count = level + 1 < levels ? 1 : 0;
            byteCounts[static_cast<size_t> (level)] = 1 + sizeOfCompressedInt (count) + innerSize;
            innerSize = sizeOfCompressedInt (byteCounts[static_cast<size_t> (level)]) + byteCounts[static_cast<size_t> (level)];
        }

        juce::MemoryOutputStream stream;
        stream.writeString ("Duzodu");
        stream.writeCompressedInt (1);
        stream.writeString ("a");

        for (int level = 0; level < levels; ++level)
        {
            stream.writeCompressedInt (byteCounts[static_cast<size_t> (level)]);
            stream.writeByte (7);
            stream.writeCompressedInt (level + 1 < levels ? 1 : 0);
        }

        stream.writeCompressedInt (0);
        return stream.getMemoryBlock();
    }

    // State bytes that once blocked, exhausted memory or crashed the processor.
    inline std::vector<NamedInput> hostileStates()
    {
        return { { "PropertyCountOfIntMax", foundInput ("state", "state_numprops_intmax.bin") },
                 { "ArrayOfIntMaxElements", foundInput ("state", "state_array_intmax.bin") },
                 { "ChildCountOverflowingJuceArraySize", foundInput ("state", "state_children_overflow_13B.bin") },
                 { "ChildCountOfIntMax", foundInput ("state", "state_numchildren_intmax.bin") },
                 { "CompressedIntOfIntMin", foundInput ("state", "state_cint_intmin.bin") },
                 { "PresetFileWithAnArrayOfIntMax", foundInput ("preset", "preset_array_intmax.rud") },
                 { "TreesNested100000Deep", deeplyNestedTree (100000) },
                 { "ArraysNested100000Deep", deeplyNestedArray (100000) } };
    }

    // An XML document of `levels` nested elements.
    inline juce::String deeplyNestedXml (int levels, const juce::String& rootTag = "avpts")
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << rootTag << ">";

        for (int level = 1; level < levels; ++level)
            text << "<e>";

        for (int level = 1; level < levels; ++level)
            text << "</e>";

        text << "</" << rootTag << ">\n";
        return text.toString();
    }
} // namespace testing_support
