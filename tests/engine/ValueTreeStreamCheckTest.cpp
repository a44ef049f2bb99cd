/*
 * Tests a check that decides from a stream's bytes whether JUCE's ValueTree reader can take it.
 * Trees written by JUCE have to pass, as do odd hand-made streams that the reader copes with,
 * while counts larger than the bytes, too deep nesting or broken text are refused. The hand-made
 * streams come from a chaining writer, whose calls follow the reading order: type name, property
 * count, name and value of each property, child count, children.
 */
#include "engine/ValueTreeStreamCheck.h"
#include "HostileInputs.h"
#include "RandomValueTrees.h"

#include <gtest/gtest.h>

namespace
{
    using vx::ValueTreeStreamCheck;
    using namespace testing_support;

    bool accepts (const juce::MemoryBlock& bytes)
    {
        return ValueTreeStreamCheck::accepts (bytes.getData(), bytes.getSize());
    }

    // Bytes written with JUCE's own stream functions, in the order its reader reads them.
    class Stream
    {
    public:
        Stream& string (const char* text)
        {
            stream.writeString (text);
            return *this;
        }

        Stream& count (int number)
        {
            // The first byte tells how many bytes follow and has its top bit set for a negative
            // number: 6 becomes 01 06 and -3 becomes 81 03.
            stream.writeCompressedInt (number);
            return *this;
        }

        Stream& byte (int value)
        {
            stream.writeByte (static_cast<char> (value));
            return *this;
        }

        Stream& bytes (const char* data, size_t size)
        {
            stream.write (data, size);
            return *this;
        }

        Stream& value (const juce::var& v)
        {
            // Writes size, type marker and data; the size counts the marker as well. Cases with a
            // wrong size spell these parts out with count and byte instead.
            v.writeToStream (stream);
            return *this;
        }

        juce::MemoryBlock block() const { return stream.getMemoryBlock(); }

    private:
        juce::MemoryOutputStream stream;
    };
} // namespace

TEST (ValueTreeStreamCheck, AcceptsEveryTreeJuceWritesWithinTheDepth)
{
    juce::Random random (20240611);

    for (int i = 0; i < 2000; ++i)
    {
        // Every fiftieth tree, 40 in all, is made with the full depth allowed; the others are made
        // with one to six levels.
        const auto levels = i % 50 == 0 ? ValueTreeStreamCheck::maximumDepth : 1 + random.nextInt (6);
        const auto tree = randomTree (random, levels, false);
        SCOPED_TRACE (tree.toXmlString());
        EXPECT_TRUE (accepts (streamOf (tree)));
    }

    // At the limit, with trees and arrays each nested as deep as allowed.
    juce::ValueTree deepest ("root");
    // A ValueTree refers to a shared node, so extending inner also grows deepest. With the root as
    // level 1, the loop adds maximumDepth - 1 levels.
    auto inner = deepest;

    for (int level = 1; level < ValueTreeStreamCheck::maximumDepth; ++level)
    {
        juce::ValueTree child ("t");
        inner.appendChild (child, nullptr);
        inner = child;
    }

    inner.setProperty ("leaf", 1, nullptr);
    EXPECT_TRUE (accepts (streamOf (deepest)));
    EXPECT_TRUE (accepts (deeplyNestedTree (ValueTreeStreamCheck::maximumDepth)));
    // One fewer than for trees, because the tree that holds the array takes a level itself.
    EXPECT_TRUE (accepts (deeplyNestedArray (ValueTreeStreamCheck::maximumDepth - 1)));

    // JUCE's own decoding of the hand-made nestings is the nesting meant.
    const auto nested = deeplyNestedTree (5);
    auto decoded = juce::ValueTree::readFromData (nested.getData(), nested.getSize());

    for (int level = 1; level < 5; ++level)
    {
        ASSERT_EQ (decoded.getNumChildren(), 1);
        decoded = decoded.getChild (0);
    }

    EXPECT_EQ (decoded.getNumChildren(), 0);

    const auto arrays = deeplyNestedArray (3);
    const auto withArrays = juce::ValueTree::readFromData (arrays.getData(), arrays.getSize());
    ASSERT_TRUE (withArrays["a"].isArray());
    ASSERT_TRUE (withArrays["a"][0].isArray());
    ASSERT_TRUE (withArrays["a"][0][0].isArray());
    EXPECT_EQ (withArrays["a"][0][0].size(), 0);
}

TEST (ValueTreeStreamCheck, AcceptsWhatJuceReadsSafelyAsJuceReadsIt)
{
    // A nameless property takes no value, so the bytes after the empty name are already the name
    // p, its empty value and the child count. The unknown marker's size of 4 covers the marker and
    // abc, so the reader can step over it. The last case ends in a number that is refused as a
    // value size below; here it lies behind the finished tree and is not read.
    const NamedInput cases[] = {
        { "NoBytes", {} },
        { "EmptyType", Stream().bytes ("\0x\0\x05", 4).block() },
        { "TypeRunningToTheEnd", Stream().bytes ("Duzodu", 6).block() },
        { "NegativePropertyCountEndsTheTree", Stream().string ("T").count (-3).block() },
        { "NegativeChildCountReadsNoChild", Stream().string ("T").count (0).count (-7).block() },
        { "OverlongCompressedIntReadsAsZero", Stream().string ("T").byte (0x7f).count (0).block() },
        { "NamelessPropertyHasNoValue", Stream().string ("T").count (2).string ("").string ("p").count (0).count (0).block() },
        { "TypelessChildEndsItsParent", Stream().string ("T").count (0).count (3).string ("").bytes ("xy", 2).block() },
        { "UnknownMarkerIsSkipped", Stream().string ("T").count (1).string ("p").count (4).byte (42).bytes ("abc", 3).count (0).block() },
        { "StreamEndingAfterTheFirstOfTwoProperties", Stream().string ("T").count (2).string ("p").value ("v").block() },
        { "BytesAfterTheTree", Stream().string ("T").count (0).count (0).bytes ("\xff\xfe\x84\0\0\0\x80", 7).block() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (accepts (c.bytes));
    }
}

TEST (ValueTreeStreamCheck, RefusesCountsBeyondTheBytesDeepNestingAndWhatJuceMisreads)
{
    auto cases = hostileStates();
    // The first two are one level above what passes in the first test. A child takes at least one
    // byte, so six children cannot come from five bytes. In the nested arrays the inner one needs
    // at least 8 bytes and the outer still owes 7 elements: 15 against the 11 left.
    const NamedInput made[] = {
        { "TreesNestedOneLevelTooDeep", deeplyNestedTree (ValueTreeStreamCheck::maximumDepth + 1) },
        { "ArraysNestedOneLevelTooDeep", deeplyNestedArray (ValueTreeStreamCheck::maximumDepth) },
        { "MoreChildrenThanBytes", Stream().string ("Duzodu").count (0).count (6).bytes ("a\0b\0c", 5).block() },
        { "MorePropertiesThanBytes", Stream().string ("Duzodu").count (3).bytes ("a\0", 2).block() },
        // Each array alone fits in the bytes left, but not with the elements the outer one still owes.
        { "NestedArraysPromisingTheSameBytes", Stream().string ("Duzodu").count (1).string ("a").count (5).byte (7).count (8).count (5).byte (7).count (8).bytes ("\0\0\0\0\0\0\0\0\0\0\0", 11).block() },
        { "BinaryLargerThanTheBytes", Stream().string ("Duzodu").count (1).string ("b").count (1 << 30).byte (8).bytes ("xyz", 3).block() },
        { "StringLargerThanTheBytes", Stream().string ("Duzodu").count (1).string ("s").count (100).byte (5).bytes ("abc", 4).block() },
        { "NegatedIntMinAsAValueSize", Stream().string ("Duzodu").count (1).string ("v").bytes ("\x84\0\0\0\x80", 5).block() },
        { "TypeCutInsideACharacter", Stream().bytes ("D\xe2\x82", 3).block() },
        { "NameNotUtf8", Stream().string ("Duzodu").count (1).bytes ("\xff\0", 2).count (0).count (0).block() },
        { "StringValueNotUtf8", Stream().string ("Duzodu").count (1).string ("s").count (3).byte (5).bytes ("\xc3\0", 2).count (0).block() },
    };

    cases.insert (cases.end(), std::begin (made), std::end (made));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (accepts (c.bytes));
    }
}
