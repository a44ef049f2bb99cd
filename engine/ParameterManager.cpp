/*
 * Registers plugin parameters from a list of records and passes their changes on. init turns the
 * records into JUCE parameters, builds the value tree state from them and listens to it. After
 * that a change arrives in parameterChanged, on whichever thread reported it, and either runs the
 * record's onChange there or is listed by ID until flushChanges delivers it. The list is guarded
 * by a re-entrant lock, and the flushing flag tells other threads and nested calls that a delivery
 * is under way.
 */
#include "engine/ParameterManager.h"

namespace
{
    constexpr int nonAutomatableTextLength = 100;

    juce::ParameterID makeParameterId (const juce::String& id)
    {
        return { id, 0 };
    }
} // namespace

ParameterManager::ParameterManager (Listener* listenerToUse)
    : listener (listenerToUse)
{
}

ParameterManager::~ParameterManager() = default;

void ParameterManager::init (juce::Array<ParamData> records,
                             juce::AudioProcessor& processor,
                             const juce::String& stateId,
                             juce::UndoManager* undoManager)
{
    // Fills layout, which the state takes over as a whole below, so the parameters must be in it
    // by then.
    for (const auto& record : records)
        addParam (record);

    state.reset();
    state = std::make_unique<juce::AudioProcessorValueTreeState> (processor,
                                                                  undoManager,
                                                                  juce::Identifier (stateId),
                                                                  std::move (layout));
    layout = {};

    for (const auto& record : records)
        state->addParameterListener (record.id, this);

    // Listing a change then never grows the list on the changing thread. During a
    // flush an ID can stand twice: delivered already, and listed for the next flush.
    changedIds.ensureStorageAllocated (2 * static_cast<int> (params.size()));
}

// Takes the record by value because missing text functions are filled in on it; the parameter and
// the stored record then get the same ones. Bool and int records get no defaults here.
void ParameterManager::addParam (ParamData record)
{
    // Two parameters under one ID would collide in the state and in the host.
    if (params.count (record.id) != 0)
        return;

    if (record.type == ParamData::floatType)
    {
        // The label is joined on without a space: 3 with the label dB reads 3.0dB. It is captured
        // by value because the function outlives this local record.
        if (! record.stringFromValue)
            record.stringFromValue = [label = record.label] (float value, int)
            { return juce::String (value, 1) + label; };

        if (! record.valueFromString)
            record.valueFromString = [] (const juce::String& text)
            { return text.getFloatValue(); };
    }
    else if (record.type == ParamData::choiceType)
    {
        if (! record.stringFromInt)
            record.stringFromInt = [choices = record.choices] (int index, int)
            { return choices[index]; };

        // Case is ignored and an unknown text falls back to the first choice: with Low and High,
        // high gives 1 and mid gives 0.
        if (! record.intFromString)
            record.intFromString = [choices = record.choices] (const juce::String& text)
            {
                for (int i = 0; i < choices.size(); ++i)
                    if (choices[i].compareIgnoreCase (text) == 0)
                        return i;

                return 0;
            };
    }

    const auto parameterId = makeParameterId (record.id);

    switch (record.type)
    {
        case ParamData::boolType:
            layout.add (std::make_unique<juce::AudioParameterBool> (parameterId,
                                                                    record.name,
                                                                    record.defaultValue != 0.0f,
                                                                    juce::AudioParameterBoolAttributes()
                                                                        .withLabel (record.label)
                                                                        .withStringFromValueFunction (record.stringFromBool)
                                                                        .withValueFromStringFunction (record.boolFromString)));
            break;

        case ParamData::intType:
            // The casts drop fractions, so an end of 9.7 becomes 9; the range's step and skew are
            // not passed on.
            layout.add (std::make_unique<juce::AudioParameterInt> (parameterId,
                                                                   record.name,
                                                                   static_cast<int> (record.range.start),
                                                                   static_cast<int> (record.range.end),
                                                                   static_cast<int> (record.defaultValue),
                                                                   juce::AudioParameterIntAttributes()
                                                                       .withLabel (record.label)
                                                                       .withStringFromValueFunction (record.stringFromInt)
                                                                       .withValueFromStringFunction (record.intFromString)));
            break;

        case ParamData::floatType:
            // The branches make different classes: the meta and discrete flags reach JUCE only for
            // a float that is not automatable.
            if (record.isAutomatable)
            {
                layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId,
                                                                         record.name,
                                                                         record.range,
                                                                         record.defaultValue,
                                                                         juce::AudioParameterFloatAttributes()
                                                                             .withLabel (record.label)
                                                                             .withCategory (record.category)
                                                                             .withStringFromValueFunction (record.stringFromValue)
                                                                             .withValueFromStringFunction (record.valueFromString)));
            }
            else
            {
                // Puts a fixed length in place of the one JUCE passes; a formatter given in the
                // record may depend on it.
                auto toText = [toTextWithLength = record.stringFromValue] (float value, int)
                {
                    return toTextWithLength (value, nonAutomatableTextLength);
                };

                layout.add (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
                    parameterId,
                    record.name,
                    record.range,
                    record.defaultValue,
                    juce::AudioProcessorValueTreeStateParameterAttributes()
                        .withLabel (record.label)
                        .withStringFromValueFunction (std::move (toText))
                        .withValueFromStringFunction (record.valueFromString)
                        .withMeta (record.isMetaParameter)
                        .withAutomatable (false)
                        .withDiscrete (record.isDiscrete)
                        .withCategory (record.category)
                        .withBoolean (false)));
            }
            break;

        case ParamData::choiceType:
            layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId,
                                                                      record.name,
                                                                      record.choices,
                                                                      static_cast<int> (record.defaultValue),
                                                                      juce::AudioParameterChoiceAttributes()
                                                                          .withLabel (record.label)
                                                                          .withStringFromValueFunction (record.stringFromInt)
                                                                          .withValueFromStringFunction (record.intFromString)));
            break;

        default:
            break;
    }

    const auto id = record.id;
    params.emplace (id, std::move (record));
}

void ParameterManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto found = params.find (parameterID);

    if (found == params.end())
        return;

    const auto& record = found->second;

    // These callbacks get the new value at once and without the lock, so they must cope with
    // running on whichever thread reports the change.
    if (record.callOnChangeDirectly)
    {
        if (! flushing.load() && record.onChange)
            record.onChange (newValue);

        return;
    }

    // Spin rather than block, and give up as soon as a flush is seen to hold the lock.
    while (! lock.tryEnter())
        if (flushing.load())
            return;

    // During a flush on this thread, an ID that the flush has still to deliver is
    // delivered with its new value; one it has delivered is listed for the next flush.
    if (changedIds.indexOf (parameterID, false, flushPosition + 1) < 0)
        changedIds.add (parameterID);

    // Told on the changing thread and with the lock held, even if the ID was listed already.
    if (listener != nullptr)
        listener->handleParameterChange (parameterID);

    lock.exit();
}

void ParameterManager::flushChanges()
{
    // If another thread holds the lock nothing is delivered now; the list stays for a later call.
    if (! lock.tryEnter())
        return;

    // Only the lock's holder sets the flag, so this is a flush asked for by one of
    // this thread's own deliveries: the running flush goes on delivering the list.
    if (flushing.load())
    {
        lock.exit();
        return;
    }

    // Set while the lock is held, so threads waiting in parameterChanged see it and leave instead
    // of spinning through the callbacks.
    flushing.exchange (true);

    // A change made by one of these deliveries, on this thread, lands behind them.
    const auto numToDeliver = changedIds.size();

    for (flushPosition = 0; flushPosition < numToDeliver; ++flushPosition)
    {
        // Copied, because a callback can add to the list and move its strings.
        const auto id = changedIds[flushPosition];
        const auto found = params.find (id);

        // The value is read at delivery, so several changes since the last flush arrive as one
        // call with the latest value. The listener is the fallback for records without onChange.
        if (found != params.end() && found->second.onChange)
            found->second.onChange (getValue (id));
        else if (listener != nullptr)
            listener->handleParameterChange (id);
    }

    flushPosition = -1;

    // With gain and pan listed, a new change to gain during its own delivery is added at index 2.
    // Removing the first two then leaves gain for the next flush.
    if (changedIds.size() == numToDeliver)
        changedIds.clearQuick();
    else
        changedIds.removeRange (0, numToDeliver);

    // Cleared before the lock is released; otherwise the next thread to enter flushChanges could
    // take the flag for a running flush of its own and return.
    flushing.exchange (false);
    lock.exit();
}

void ParameterManager::setParameter (const juce::String& id, float value, bool notifyHost)
{
    if (state == nullptr)
        return;

    auto* parameter = state->getParameter (id);

    if (parameter == nullptr)
        return;

    // The value comes in the parameter's own units: on a linear range from 0 to 200, 50 becomes
    // 0.25.
    const auto normalised = parameter->convertTo0to1 (value);

    // The notifying form also reports to the parameter's listeners, through which the change comes
    // back to parameterChanged.
    if (notifyHost)
        parameter->setValueNotifyingHost (normalised);
    else
        parameter->setValue (normalised);
}

// Returns the value in the parameter's own units, for a choice its index. 0 also stands for an
// unknown ID and for a call before init.
float ParameterManager::getValue (juce::String id)
{
    if (state == nullptr)
        return 0.0f;

    if (auto* value = state->getRawParameterValue (id))
        return value->load();

    return 0.0f;
}

// Throws for an unknown ID. An onChange set through the reference is used from the next delivery
// on, while name, range and text functions were handed to the parameter in addParam and stay as
// they were there.
ParameterManager::ParamData& ParameterManager::findParamData (const juce::String& id)
{
    return params.at (id);
}

// While one thread holds this lock, flushChanges on another returns without delivering, and a
// change that has to be listed spins, so hold it briefly.
juce::CriticalSection& ParameterManager::getLock()
{
    return lock;
}

// Null until init has run; the manager keeps ownership.
juce::AudioProcessorValueTreeState* ParameterManager::getValueTreeState()
{
    return state.get();
}
