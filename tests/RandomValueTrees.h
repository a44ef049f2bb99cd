#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <limits>

// Value trees with every kind of value JUCE's stream holds, from a seeded generator.
namespace testing_support
{
    inline juce::String randomText (juce::Random& random)
    {
        // ASCII, Latin, CJK and characters outside the basic plane, markup characters too.
        static const juce::juce_wchar alphabet[] = { 'a', 'Z', '0', ' ', '<', '&', '"', '\n', 0xe9, 0x4e2d, 0x1f3b8, 0x7f, 0x01 };
        juce::String text;

        for (int i = random.nextInt (12); --i >= 0;)
            text += juce::String::charToString (alphabet[random.nextInt (juce::numElementsInArray (alphabet))]);

        return text;
    }

    inline juce::Identifier randomName (juce::Random& random)
    {
        return "n" + juce::String (random.nextInt (40));
    }

    // With `finite` false, doubles include NaN and the infinities.
    inline juce::var randomValue (juce::Random& random, int levelsLeft, bool finite = true)
    {
        // Arrays, the last two cases, are a level of their own.
        switch (random.nextInt (levelsLeft > 0 ? 11 : 9))
        {
            case 0:
                return {};
            case 1:
                return juce::var::undefined();
            case 2:
                return random.nextInt();
            case 3:
                return random.nextInt64();
            case 4:
                return (random.nextDouble() - 0.5) * 1.0e9;
            case 5:
            {
                const double special[] = { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
                return special[random.nextInt (finite ? 4 : 6)];
            }
            case 6:
                return random.nextBool();
            case 7:
                return randomText (random);
            case 8:
            {
                juce::MemoryBlock bytes (static_cast<size_t> (random.nextInt (40)));
                random.fillBitsRandomly (bytes.getData(), bytes.getSize());
                return bytes;
            }
            case 9:
                return juce::var (juce::Array<juce::var>());
            default:
            {
                juce::Array<juce::var> elements;

                for (int i = random.nextInt (4); --i >= 0;)
                    elements.add (randomValue (random, levelsLeft - 1, finite));

                return elements;
            }
        }
    }

    // A tree with up to `levels` levels of trees, arrays counting as levels too: a
    // chain of single children down to the last four levels, which branch.
    inline juce::ValueTree randomTree (juce::Random& random, int levels, bool finite = true)
    {
        juce::ValueTree tree ("t" + juce::String (random.nextInt (5)));

        for (int i = random.nextInt (5); --i >= 0;)
            tree.setProperty (randomName (random), randomValue (random, levels - 1, finite), nullptr);

        if (levels > 1)
            for (int i = levels > 4 ? 1 : random.nextInt (4); --i >= 0;)
                tree.appendChild (randomTree (random, levels - 1, finite), nullptr);

        return tree;
    }

    inline juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }
} // namespace testing_support
