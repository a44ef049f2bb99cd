/*
 * Checks how the processor saves its state to bytes and restores it. The helpers turn those bytes
 * into a ValueTree and back, so a test can hand in a hand-built tree and inspect what comes out.
 * Live parameter values and the tree are looked at separately, because a value can move before the
 * tree holds it. The table of cases covers round trips and unusual input, and the tests after it
 * cover leftover block content, the order of added entries and values that are not finite.
 */
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

namespace
{
    // Sorted by id, which differs from the order in which the processor lists its parameters. Both
    // the fresh state and the entries added after a partial load are expected in this order.
    const char* const idsInTreeOrder[] = { "biasOnOfF power", "fastSloW power", "highband", "inTrimgain", "linkOnOfF power",
                                           "lowband", "outTrimgain", "postgain", "predrive", "tStereO power" };

    // Goes through getStateInformation, so it sees what a host would store rather than the live
    // tree. Bytes that cannot be read give an invalid tree.
    juce::ValueTree decodeState (VirozadedAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    // Writes the tree in ValueTree's plain binary form, with nothing in front of it, and restores
    // from that.
    void loadTree (VirozadedAudioProcessor& processor, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    }

    // Reads the live value in the parameter's own units. The id must exist, since the pointer is
    // dereferenced without a check.
    float valueOf (VirozadedAudioProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Takes a value in the parameter's own units and normalises it, as setValueNotifyingHost
    // expects 0 to 1. For predrive, -12.5 becomes (-12.5 + 30) / 30, about 0.583.
    void setParameter (VirozadedAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST (ProcessorState, FreshStateHoldsTheTenDefaultsInTreeOrder)
{
    VirozadedAudioProcessor processor;
    auto tree = decodeState (processor);

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Duzodu");
    // An exact count, so a further property on the root fails here as well as a missing one.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE (static_cast<bool> (tree["Preset_Has_Been_Modified"]));
    ASSERT_EQ (tree.getNumChildren(), 10);

    const std::map<juce::String, double> defaults { { "highband", 1.0 }, { "lowband", 1.0 }, { "predrive", -30.0 },
                                                    { "postgain", 30.0 }, { "inTrimgain", 0.0 }, { "outTrimgain", 0.0 },
                                                    { "tStereO power", 0.0 }, { "fastSloW power", 0.0 },
                                                    { "biasOnOfF power", 0.0 }, { "linkOnOfF power", 1.0 } };

    for (int i = 0; i < 10; ++i)
    {
        auto child = tree.getChild (i);
        SCOPED_TRACE (idsInTreeOrder[i]);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), idsInTreeOrder[i]);
        EXPECT_DOUBLE_EQ (static_cast<double> (child["value"]), defaults.at (idsInTreeOrder[i]));
    }
}

// One row of the table: act drives a fresh processor, then check looks at the same one. An act may
// also hold expectations of its own when they need its local data.
struct StateCase
{
    const char* name;
    std::function<void (VirozadedAudioProcessor&)> act;
    std::function<void (VirozadedAudioProcessor&)> check;

    // GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would
    // fall back to dumping the bytes of the struct.
    friend void PrintTo (const StateCase& c, std::ostream* os) { *os << c.name; }
};

class ProcessorStateRules : public ::testing::TestWithParam<StateCase>
{
};

TEST_P (ProcessorStateRules, Holds)
{
    VirozadedAudioProcessor processor;
    GetParam().act (processor);
    GetParam().check (processor);
}

static const StateCase stateCases[] = {
    { "RoundTripKeepsEveryParameterAndTheTree",
      [] (VirozadedAudioProcessor& p)
      {
          setParameter (p, "predrive", -12.5f);
          setParameter (p, "tStereO power", 1.0f);
          // Not a parameter, so it only comes back if the whole tree is saved and restored.
          p.getValueTreeState().state.setProperty ("custom", 42, nullptr);

          // At once, before the parameter state's timer has copied the values into its tree.
          juce::MemoryBlock saved;
          p.getStateInformation (saved);
          // Moves both values away from the saved ones, so that a restore which did nothing would
          // show.
          setParameter (p, "predrive", -3.0f);
          setParameter (p, "tStereO power", 0.0f);
          p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

          juce::MemoryBlock again;
          p.getStateInformation (again);
          EXPECT_EQ (saved, again);
      },
      [] (VirozadedAudioProcessor& p)
      {
          EXPECT_FLOAT_EQ (valueOf (p, "predrive"), -12.5f);
          EXPECT_FLOAT_EQ (valueOf (p, "tStereO power"), 1.0f);
          EXPECT_EQ (static_cast<int> (p.getValueTreeState().state["custom"]), 42);
      } },
    { "ZeroBytesChangeNothing",
      [] (VirozadedAudioProcessor& p)
      {
          setParameter (p, "postgain", 7.0f);
          const char byte = 0;
          // A valid pointer and a null one, both with size 0, must leave the state alone.
          p.setStateInformation (&byte, 0);
          p.setStateInformation (nullptr, 0);
      },
      [] (VirozadedAudioProcessor& p)
      {
          EXPECT_FLOAT_EQ (valueOf (p, "postgain"), 7.0f);
          EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Duzodu");
      } },
    { "LeadingZeroByteChangesNothing",
      [] (VirozadedAudioProcessor& p)
      {
          // The binary form begins with the type name, ended by a zero byte. A zero in front
          // therefore means an empty name, which reads as an invalid tree whatever follows.
          const unsigned char bytes[] = { 0, 'P', 'A', 'R', 'A', 'M', 0, 1, 1 };
          p.setStateInformation (bytes, static_cast<int> (sizeof (bytes)));
      },
      [] (VirozadedAudioProcessor& p) { EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Duzodu"); } },
    { "NegativeSizeChangesNothing",
      [] (VirozadedAudioProcessor& p)
      {
          // The text could pass for a type name, so a load that went ahead despite the negative
          // size could show up as a changed root type.
          const char bytes[] = "Other";
          p.setStateInformation (bytes, -5);
      },
      [] (VirozadedAudioProcessor& p) { EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Duzodu"); } },
    { "TreeOfAnotherTypeReplacesTheStateAndIsWrittenBack",
      [] (VirozadedAudioProcessor& p) { loadTree (p, juce::ValueTree ("SomethingElse")); },
      [] (VirozadedAudioProcessor& p) { EXPECT_EQ (decodeState (p).getType().toString(), "SomethingElse"); } },
    { "MissingParamChildKeepsTheValueAndGainsTheChild",
      [] (VirozadedAudioProcessor& p)
      {
          setParameter (p, "inTrimgain", 5.0f);
          juce::ValueTree tree ("Duzodu");
          // Only outTrimgain has an entry; the check expects inTrimgain to keep its 5.0 although
          // the loaded tree does not mention it.
          tree.appendChild (juce::ValueTree ("PARAM", { { "id", "outTrimgain" }, { "value", -6.0 } }), nullptr);
          loadTree (p, tree);
      },
      [] (VirozadedAudioProcessor& p)
      {
          EXPECT_FLOAT_EQ (valueOf (p, "inTrimgain"), 5.0f);
          EXPECT_FLOAT_EQ (valueOf (p, "outTrimgain"), -6.0f);
          auto child = p.getValueTreeState().state.getChildWithProperty ("id", "inTrimgain");
          ASSERT_TRUE (child.isValid());
          // The one loaded entry plus nine added for the other parameters.
          EXPECT_EQ (p.getValueTreeState().state.getNumChildren(), 10);
      } },
    { "ParamWithoutValueSetsTheDefault",
      [] (VirozadedAudioProcessor& p)
      {
          // Away from the default of -30, so that falling back to it is a visible change.
          setParameter (p, "predrive", -10.0f);
          juce::ValueTree tree ("Duzodu");
          tree.appendChild (juce::ValueTree ("PARAM", { { "id", "predrive" } }), nullptr);
          loadTree (p, tree);
      },
      [] (VirozadedAudioProcessor& p) { EXPECT_FLOAT_EQ (valueOf (p, "predrive"), -30.0f); } },
    { "UnknownPropertiesAndChildrenSurviveARoundTrip",
      [] (VirozadedAudioProcessor& p)
      {
          juce::ValueTree tree ("Duzodu", { { "extra", "kept" } });
          tree.appendChild (juce::ValueTree ("PARAM", { { "id", "notAParameter" }, { "value", 3.0 } }), nullptr);
          tree.appendChild (juce::ValueTree ("Other"), nullptr);
          loadTree (p, tree);
      },
      [] (VirozadedAudioProcessor& p)
      {
          auto tree = decodeState (p);
          EXPECT_EQ (tree["extra"].toString(), "kept");
          EXPECT_TRUE (tree.getChildWithProperty ("id", "notAParameter").isValid());
          EXPECT_TRUE (tree.getChildWithName ("Other").isValid());
          // Loading replaces the tree rather than merging into it: a preset property absent from
          // the loaded tree is not put back.
          EXPECT_FALSE (tree.hasProperty ("Current_Selected_Preset"));
      } },
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, ProcessorStateRules, ::testing::ValuesIn (stateCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorState, GetStateReplacesTheBlockContent)
{
    VirozadedAudioProcessor processor;
    juce::MemoryBlock block ("leftover", 8);
    processor.getStateInformation (block);
    auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    // Had the new state been appended, the old text would sit in front and be read as part of the
    // type name.
    EXPECT_EQ (tree.getType().toString(), "Duzodu");

    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);
    // Also catches old bytes left behind the new ones, which decoding alone would not notice.
    EXPECT_EQ (block, fresh);
}

TEST (ProcessorState, MissingEntriesAreAddedInTheOrderOfTheirIds)
{
    VirozadedAudioProcessor processor;
    // Two values away from their defaults, so that keeping a value can be told apart from
    // resetting it.
    setParameter (processor, "inTrimgain", 5.0f);
    setParameter (processor, "tStereO power", 1.0f);

    // Must be filled before the load, as it records what the parameters are expected to keep.
    std::map<juce::String, double> valuesBefore;

    for (const auto* id : idsInTreeOrder)
        valuesBefore[id] = valueOf (processor, id);

    juce::ValueTree tree ("Duzodu");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "predrive" }, { "value", -15.0 } }), nullptr);
    loadTree (processor, tree);

    // The loaded entry first, holding the value its parameter took, then one entry for
    // each other parameter with the value it kept, as the parameter state orders them.
    juce::ValueTree expected ("Duzodu");
    // Uses the value read back instead of -15.0, since normalising and float rounding may shift it
    // slightly; the last line checks that it stayed close. It is written as a double because the
    // binary form records the type of each value.
    expected.appendChild (juce::ValueTree ("PARAM", { { "id", "predrive" }, { "value", static_cast<double> (valueOf (processor, "predrive")) } }), nullptr);

    for (const auto* id : idsInTreeOrder)
        if (juce::String (id) != "predrive")
            expected.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", valuesBefore.at (id) } }), nullptr);

    juce::MemoryOutputStream expectedBytes;
    expected.writeToStream (expectedBytes);
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    // Comparing bytes covers order, value types and the absence of further properties in one step.
    EXPECT_EQ (bytes, expectedBytes.getMemoryBlock());
    EXPECT_NEAR (valueOf (processor, "predrive"), -15.0f, 1.0e-3f);
}

TEST (ProcessorState, AValueThatIsNotAFiniteNumberGivesTheDefault)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // 1.0e300 is finite as a double but far beyond the range of a float, and the last two entries
    // arrive as text rather than as numbers.
    const juce::var values[] = { std::numeric_limits<double>::quiet_NaN(), infinity, -infinity, 1.0e300, "nan", "-inf" };

    VirozadedAudioProcessor processor;
    auto* trim = processor.getValueTreeState().getParameter ("inTrimgain");

    for (const auto& value : values)
    {
        SCOPED_TRACE (value.toString());
        // Set again on each turn, because the previous one left the parameter at its default and a
        // load that did nothing would pass.
        setParameter (processor, "inTrimgain", 5.0f);

        juce::ValueTree tree ("Duzodu");
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", "inTrimgain" }, { "value", value } }), nullptr);
        loadTree (processor, tree);

        EXPECT_FLOAT_EQ (valueOf (processor, "inTrimgain"), 0.0f);
        // Checks the normalised side too, 0.5 for this range, so a NaN kept there would fail.
        EXPECT_FLOAT_EQ (trim->getValue(), trim->getDefaultValue());
    }

    // Already at its default, the parameter does not move, and the state written
    // next still carries a value for its entry.
    setParameter (processor, "inTrimgain", 0.0f);
    juce::ValueTree tree ("Duzodu");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "inTrimgain" }, { "value", values[0] } }), nullptr);
    loadTree (processor, tree);

    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    const auto entry = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithProperty ("id", "inTrimgain");
    // Needed before the comparison: a missing property reads as an empty var, which converts to
    // 0.0 and would pass it.
    ASSERT_TRUE (entry.hasProperty ("value"));
    EXPECT_EQ (static_cast<double> (entry["value"]), 0.0);
}
