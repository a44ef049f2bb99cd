#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

// Builds an audio processor's parameters and their value-tree state from plain
// descriptions, and passes every change on: at once to the description's own change
// function, or, under a lock, to one listener, keeping the changed IDs for a flush.
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The description of one parameter.
    struct ParamData
    {
        static constexpr int boolType = 0;
        static constexpr int intType = 1;
        static constexpr int floatType = 2;
        static constexpr int choiceType = 3;

        int type = floatType;
        juce::String name;
        juce::String id;
        juce::String label;
        juce::StringArray choices;
        juce::NormalisableRange<float> range;
        float defaultValue = 0.0f;
        std::function<juce::String (float, int)> stringFromValue;
        std::function<float (const juce::String&)> valueFromString;
        std::function<juce::String (bool, int)> stringFromBool;
        std::function<bool (const juce::String&)> boolFromString;
        std::function<juce::String (int, int)> stringFromInt;
        std::function<int (const juce::String&)> intFromString;
        bool isMetaParameter = false;
        bool isAutomatable = true;
        bool isDiscrete = false;
        juce::AudioProcessorParameter::Category category = juce::AudioProcessorParameter::genericParameter;
        std::function<void (float)> onChange;
        bool callOnChangeDirectly = false;
    };

    // Receives the changes of every parameter whose description does not ask for
    // its change function to be called directly.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void handleParameterChange (const juce::String& id) = 0;
    };

    explicit ParameterManager (Listener* listenerToUse);
    ~ParameterManager() override;

    // Builds the parameters into the processor, then the state that holds them.
    // A record whose ID is already taken is ignored.
    void init (juce::Array<ParamData> records,
               juce::AudioProcessor& processor,
               const juce::String& stateId,
               juce::UndoManager* undoManager);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Delivers the listed changes once more and empties the list. A change that the
    // delivery itself causes to an ID already delivered is listed for the next flush;
    // a flush asked for during the delivery does nothing.
    void flushChanges();

    // Sets a parameter from a value in its own range; does nothing before init or
    // for an ID without a parameter.
    void setParameter (const juce::String& id, float value, bool notifyHost);

    // The parameter's raw value; 0 before init or for an ID without a parameter.
    float getValue (juce::String id);

    // Throws std::out_of_range for an ID without a description.
    ParamData& findParamData (const juce::String& id);

    juce::CriticalSection& getLock();
    juce::AudioProcessorValueTreeState* getValueTreeState();

private:
    void addParam (ParamData record);

    std::atomic<bool> flushing{ false };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    juce::StringArray changedIds;

    // The entry of changedIds that a running flush delivers; -1 outside a flush.
    int flushPosition = -1;
    std::map<juce::String, ParamData> params;
    Listener* listener;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
