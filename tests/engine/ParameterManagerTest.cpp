/*
 * Checks how the manager turns parameter records into JUCE parameters and how it reports their
 * changes. Each test fills in records, hands them to init, then moves parameters with setParameter
 * and looks at what reached the listener or a record's own change function. A queued change is
 * announced to the listener at once and listed for flushChanges, which delivers it to the change
 * function if the record has one and otherwise to the listener. A direct change calls its function
 * straight away and is not listed. The last tests change parameters or ask for another flush from
 * inside a delivery, where the order of calls decides the outcome.
 */
#include "BareProcessor.h"

#include "engine/ParameterManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace
{
    using testing_support::BareProcessor;

    // Keeps the announced IDs in order, repeats included, so a test can tell one delivery from
    // two. The optional hook lets a test act from inside a callback.
    struct RecordingListener final : ParameterManager::Listener
    {
        void handleParameterChange (const juce::String& id) override
        {
            // Added before the hook runs, so IDs announced by changes made in the hook come after
            // the one that caused them.
            ids.add (id);

            if (onChange)
                onChange (id);
        }

        juce::StringArray ids;
        std::function<void (const juce::String&)> onChange;
    };

    // The type is a plain number: these tests see 0 become a boolean parameter, 1 an integer, 2 a
    // float and 3 a choice. The name differs from the ID, so mixing up the two would show.
    ParameterManager::ParamData makeRecord (int type, const juce::String& id)
    {
        ParameterManager::ParamData record;
        record.type = type;
        record.id = id;
        record.name = id + " name";
        return record;
    }

    class ParameterManagerTest : public ::testing::Test
    {
    protected:
        // The records are copied on the way in, so a test has to finish filling them in, change
        // functions included, before this call.
        void init (juce::Array<ParameterManager::ParamData> records)
        {
            manager.init (records, processor, "avpts", nullptr);
        }

        // Usable only after init, because the manager has no value tree state before that. An
        // unknown ID gives a null pointer.
        juce::RangedAudioParameter* parameter (const juce::String& id)
        {
            return manager.getValueTreeState()->getParameter (id);
        }

        // Walks the processor's own list instead of asking the state, since a lookup by ID returns
        // one parameter at most and would hide a duplicate.
        int countParameters (const juce::String& id)
        {
            int count = 0;

            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    count += withId->paramID == id ? 1 : 0;

            return count;
        }

        BareProcessor processor;
        RecordingListener listener;
        // Declared last, so it is destroyed first, while the listener it was given and the
        // processor its parameters were built for still exist.
        ParameterManager manager{ &listener };
    };
} // namespace

TEST (ParamDataTest, NewRecordHasItsDefaults)
{
    const ParameterManager::ParamData record;

    EXPECT_EQ (record.type, 2);
    EXPECT_EQ (record.range.start, 0.0f);
    EXPECT_EQ (record.range.end, 1.0f);
    EXPECT_EQ (record.range.interval, 0.0f);
    EXPECT_EQ (record.range.skew, 1.0f);
    EXPECT_FALSE (record.range.symmetricSkew);
    EXPECT_EQ (record.defaultValue, 0.0f);
    EXPECT_TRUE (record.isAutomatable);
    EXPECT_FALSE (record.isMetaParameter);
    EXPECT_FALSE (record.isDiscrete);
    EXPECT_FALSE (record.callOnChangeDirectly);
    EXPECT_EQ (record.category, juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (record.name.isEmpty() && record.id.isEmpty() && record.label.isEmpty());
    EXPECT_TRUE (record.choices.isEmpty());
    EXPECT_FALSE (record.stringFromValue || record.valueFromString || record.stringFromBool || record.boolFromString || record.stringFromInt || record.intFromString || record.onChange);
}

TEST_F (ParameterManagerTest, NothingBeforeInit)
{
    EXPECT_EQ (manager.getValueTreeState(), nullptr);
    EXPECT_EQ (manager.getValue ("gain"), 0.0f);
    // Neither call has a result to check; they only have to return without a state to work on.
    manager.setParameter ("gain", 0.5f, true);
    manager.flushChanges();
    EXPECT_THROW (manager.findParamData ("gain"), std::out_of_range);
}

TEST_F (ParameterManagerTest, FloatRecordsGetDefaultTexts)
{
    auto tight = makeRecord (2, "tight");
    tight.label = "dB";
    tight.range = { 0.0f, 10.0f };

    auto spaced = makeRecord (2, "spaced");
    spaced.label = " dB";
    spaced.range = { 0.0f, 10.0f };

    init ({ tight, spaced });

    // The label is appended exactly as written, so a space between number and unit has to be part
    // of the label.
    EXPECT_EQ (manager.findParamData ("tight").stringFromValue (2.0f, 0), "2.0dB");
    EXPECT_EQ (manager.findParamData ("spaced").stringFromValue (2.0f, 0), "2.0 dB");
    EXPECT_EQ (manager.findParamData ("spaced").valueFromString ("2.5 dB"), 2.5f);

    // The built parameters use the same functions.
    EXPECT_EQ (parameter ("tight")->getText (0.2f, 3), "2.0dB");
    // The record's functions work in real units, the parameter in the normalised range: 2.5 within
    // 0 to 10 becomes 0.25, just as 0.2 above stands for 2.0.
    EXPECT_FLOAT_EQ (parameter ("spaced")->getValueForText ("2.5 dB"), 0.25f);
    EXPECT_TRUE (parameter ("tight")->isAutomatable());
    EXPECT_EQ (manager.getValueTreeState()->state.getType().toString(), "avpts");
}

TEST_F (ParameterManagerTest, ChoiceRecordsGetDefaultLookups)
{
    auto choice = makeRecord (3, "band");
    choice.choices = { "Low", "High" };
    // The fraction is dropped, which gives index 1, the last choice. Rounding would give 2, which
    // is past the end.
    choice.defaultValue = 1.9f;
    init ({ choice });

    const auto& stored = manager.findParamData ("band");
    EXPECT_EQ (stored.stringFromInt (1, 0), "High");
    EXPECT_EQ (stored.stringFromInt (5, 0), "");
    EXPECT_EQ (stored.intFromString ("high"), 1);
    // An unknown text falls back to index 0, so the caller cannot tell it from the first choice.
    // Case is ignored, as the line above shows.
    EXPECT_EQ (stored.intFromString ("medium"), 0);

    auto* built = dynamic_cast<juce::AudioParameterChoice*> (parameter ("band"));
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->getIndex(), 1);
    EXPECT_EQ (parameter ("band")->getText (1.0f, 10), "High");
    EXPECT_EQ (parameter ("band")->getValueForText ("LOW"), 0.0f);
}

TEST_F (ParameterManagerTest, BooleanAndIntegerRecordsTakeTheirValuesAsJuceDoes)
{
    auto toggle = makeRecord (0, "toggle");
    // Half is already enough to switch the parameter on.
    toggle.defaultValue = 0.5f;

    auto steps = makeRecord (1, "steps");
    // All three numbers are cut towards zero: -1.7 becomes -1, 3.9 becomes 3 and the default 2.9
    // becomes 2. Rounding down would turn the start into -2, and rounding to nearest would also
    // change the other two.
    steps.range = { -1.7f, 3.9f };
    steps.defaultValue = 2.9f;

    init ({ toggle, steps });

    auto* builtToggle = dynamic_cast<juce::AudioParameterBool*> (parameter ("toggle"));
    ASSERT_NE (builtToggle, nullptr);
    EXPECT_TRUE (builtToggle->get());
    EXPECT_FALSE (manager.findParamData ("toggle").stringFromBool) << "no default text for booleans";

    auto* builtSteps = dynamic_cast<juce::AudioParameterInt*> (parameter ("steps"));
    ASSERT_NE (builtSteps, nullptr);
    EXPECT_EQ (builtSteps->getRange().getStart(), -1);
    EXPECT_EQ (builtSteps->getRange().getEnd(), 3);
    EXPECT_EQ (builtSteps->get(), 2);
    EXPECT_FALSE (manager.findParamData ("steps").stringFromInt);
}

TEST_F (ParameterManagerTest, NonAutomatableFloatAsksForTextOfAHundredCharacters)
{
    auto record = makeRecord (2, "hidden");
    record.isAutomatable = false;
    record.isMetaParameter = true;
    record.isDiscrete = true;
    record.range = { 0.0f, 4.0f, 1.0f };
    // Writes the length it receives into the text, which makes the length passed on by the
    // parameter visible.
    record.stringFromValue = [] (float value, int maximumLength)
    { return juce::String (value) + "/" + juce::String (maximumLength); };
    init ({ record });

    auto* built = dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*> (parameter ("hidden"));
    ASSERT_NE (built, nullptr);
    EXPECT_FALSE (built->isAutomatable());
    EXPECT_TRUE (built->isMetaParameter());
    EXPECT_TRUE (built->isDiscrete());
    // The 7 asked for here does not reach the function, which is given 100. The normalised 0.5
    // arrives as 2.0, the middle of 0 to 4.
    EXPECT_EQ (parameter ("hidden")->getText (0.5f, 7), juce::String (2.0f) + "/100");
}

TEST_F (ParameterManagerTest, FirstOfTwoRecordsWithOneIdWinsAndUnknownTypesAreOnlyStored)
{
    auto first = makeRecord (2, "gain");
    first.name = "First";
    // Differs in type as well as in name, so a mixture of the two records could not pass
    // unnoticed.
    auto second = makeRecord (0, "gain");
    second.name = "Second";

    init ({ first, second, makeRecord (7, "odd") });

    EXPECT_EQ (manager.findParamData ("gain").name, "First");
    EXPECT_EQ (countParameters ("gain"), 1);
    EXPECT_EQ (parameter ("gain")->getName (20), "First");

    // A record of an unknown type can still be looked up, but no parameter is built for it, so its
    // value reads as 0.
    EXPECT_EQ (manager.findParamData ("odd").type, 7);
    EXPECT_EQ (countParameters ("odd"), 0);
    EXPECT_EQ (manager.getValue ("odd"), 0.0f);
    EXPECT_THROW (manager.findParamData ("missing"), std::out_of_range);
}

TEST_F (ParameterManagerTest, DirectChangesGoOnlyToTheirChangeFunction)
{
    std::vector<float> received;
    auto direct = makeRecord (2, "direct");
    direct.range = { 0.0f, 10.0f };
    direct.callOnChangeDirectly = true;
    direct.onChange = [&received] (float value)
    { received.push_back (value); };
    init ({ direct });

    manager.setParameter ("direct", 7.5f, true);
    manager.setParameter ("direct", 2.5f, true);
    // The function gets values in the record's own range, not normalised ones, and has both of
    // them before any flush.
    EXPECT_EQ (received, (std::vector<float>{ 7.5f, 2.5f }));
    EXPECT_EQ (manager.getValue ("direct"), 2.5f);

    manager.flushChanges();
    EXPECT_EQ (received.size(), 2u);
    EXPECT_TRUE (listener.ids.isEmpty());
}

TEST_F (ParameterManagerTest, QueuedChangesReachTheListenerAndAFlushDeliversEachOnce)
{
    std::vector<float> received;
    auto plain = makeRecord (2, "plain");
    auto withFunction = makeRecord (2, "withFunction");
    // With callOnChangeDirectly left off, this function waits for the flush, while the change
    // itself is announced to the listener at once.
    withFunction.onChange = [&received] (float value)
    { received.push_back (value); };
    init ({ plain, withFunction });

    manager.setParameter ("plain", 0.25f, true);
    manager.setParameter ("withFunction", 0.5f, true);
    manager.setParameter ("plain", 0.75f, true);
    manager.setParameter ("plain", 1.0f, true);

    // Every change is announced at once; the listener reads the value itself.
    EXPECT_EQ (listener.ids, juce::StringArray ({ "plain", "withFunction", "plain", "plain" }));
    EXPECT_TRUE (received.empty());

    listener.ids.clear();
    manager.flushChanges();
    // Three changes of plain collapse into one delivery. The ID withFunction is absent because its
    // change function takes the place of the listener during a flush.
    EXPECT_EQ (listener.ids, juce::StringArray ({ "plain" }));
    EXPECT_EQ (received, (std::vector<float>{ 0.5f }));

    listener.ids.clear();
    manager.flushChanges();
    EXPECT_TRUE (listener.ids.isEmpty()) << "the list is empty after a flush";
    EXPECT_EQ (received.size(), 1u);

    // Without telling the host the parameter moves, but nobody hears of it.
    manager.setParameter ("plain", 0.375f, false);
    // The range is 0 to 1, so the normalised value equals the one that was set, and 0.375 has an
    // exact float form.
    EXPECT_EQ (parameter ("plain")->getValue(), 0.375f);
    EXPECT_TRUE (listener.ids.isEmpty());
}

TEST_F (ParameterManagerTest, ChangesMadeDuringAFlush)
{
    std::vector<float> directValues;

    auto trigger = makeRecord (2, "trigger");
    auto direct = makeRecord (2, "direct");
    direct.callOnChangeDirectly = true;
    direct.onChange = [&directValues] (float value)
    { directValues.push_back (value); };
    auto queued = makeRecord (2, "queued");

    // The trigger's flush delivery changes the two others.
    trigger.onChange = [this] (float)
    {
        manager.setParameter ("direct", 0.5f, true);
        manager.setParameter ("queued", 0.5f, true);
    };

    init ({ trigger, direct, queued });

    manager.setParameter ("trigger", 1.0f, true);
    // Removes the announcement of the trigger itself, so that what is left afterwards was caused
    // by the flush.
    listener.ids.clear();
    manager.flushChanges();

    EXPECT_TRUE (directValues.empty()) << "a direct change during a flush is dropped";
    // Only the call to the change function is lost; the parameter has taken the new value.
    EXPECT_EQ (manager.getValue ("direct"), 0.5f);
    EXPECT_EQ (listener.ids, juce::StringArray ({ "queued" })) << "a queued change is still announced";

    // It is listed for the next flush.
    listener.ids.clear();
    manager.flushChanges();
    EXPECT_EQ (listener.ids, juce::StringArray ({ "queued" }));
}

TEST_F (ParameterManagerTest, AFlushAskedForDuringAFlushLeavesTheRunningOneToDeliverEachIdOnce)
{
    std::vector<float> directValues;
    auto direct = makeRecord (2, "direct");
    direct.callOnChangeDirectly = true;
    direct.onChange = [&directValues] (float value)
    { directValues.push_back (value); };
    init ({ makeRecord (2, "a"), makeRecord (2, "b"), direct });

    manager.setParameter ("a", 0.25f, true);
    manager.setParameter ("b", 0.25f, true);
    listener.ids.clear();

    bool nested = false;
    // Installed after the two changes above. Earlier, the announcement of a would already have run
    // it, outside any flush.
    listener.onChange = [&] (const juce::String& id)
    {
        // The hook acts once, on the first delivery of a, when b is still waiting to be delivered.
        if (id != "a" || nested)
            return;

        nested = true;
        // Has to return without delivering anything: if it handed out a or b itself, that ID would
        // appear twice in the list checked below.
        manager.flushChanges();

        // The outer flush still runs, so a direct change is still dropped.
        manager.setParameter ("direct", 0.5f, true);
    };

    manager.flushChanges();

    EXPECT_TRUE (nested);
    EXPECT_EQ (listener.ids, juce::StringArray ({ "a", "b" }));
    // Also shows that the inner call did not end the outer flush's state early, since the direct
    // change made right after it would then have reached its function.
    EXPECT_TRUE (directValues.empty());

    listener.ids.clear();
    manager.flushChanges();
    EXPECT_TRUE (listener.ids.isEmpty());
}

TEST_F (ParameterManagerTest, AChangeOnTheFlushingThreadToADeliveredIdIsKeptForTheNextFlush)
{
    // The flush hands these two to their change functions, and announces nothing.
    std::vector<juce::String> delivered;
    bool firstFlush = true;
    auto a = makeRecord (2, "a");
    auto b = makeRecord (2, "b");

    // Delivering a changes b, which the flush has still to deliver; delivering b
    // changes a, which it has delivered already.
    a.onChange = [&] (float)
    {
        delivered.push_back ("a");

        // At this point b is still listed from the change before the flush, so changing it again
        // adds no second delivery.
        if (firstFlush)
            manager.setParameter ("b", 0.5f, true);
    };

    b.onChange = [&] (float)
    {
        delivered.push_back ("b");

        // By now a has been delivered, so this change has to be listed anew or the next flush
        // would miss it.
        if (firstFlush)
            manager.setParameter ("a", 0.5f, true);
    };

    init ({ a, b });
    manager.setParameter ("a", 0.25f, true);
    manager.setParameter ("b", 0.25f, true);
    // Drops the two announcements made before the flush, leaving room for those made from inside
    // it.
    listener.ids.clear();

    manager.flushChanges();
    // From here on a delivery changes nothing more, so the list can run empty: the second flush
    // delivers a and the third finds nothing.
    firstFlush = false;
    EXPECT_EQ (delivered, (std::vector<juce::String>{ "a", "b" }));
    EXPECT_EQ (listener.ids, juce::StringArray ({ "b", "a" })) << "each change is announced at once";

    // Only a is left for the next flush: b's change went out with the first one.
    delivered.clear();
    manager.flushChanges();
    EXPECT_EQ (delivered, (std::vector<juce::String>{ "a" }));

    delivered.clear();
    manager.flushChanges();
    EXPECT_TRUE (delivered.empty());
}
