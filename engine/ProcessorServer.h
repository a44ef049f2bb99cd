#pragma once

#include "engine/Message.h"
#include "engine/MessageQueue.h"
#include "engine/ParameterManager.h"
#include "engine/PresetManager.h"
#include "engine/ProcessorBase.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx
{
    class ComponentServer;

    // The engine's component table: named components prepared and processed in the
    // order of registration, and the inbox of control messages that every block
    // drains on the audio thread before any component runs.
    //
    // Components added with addComponent belong to whoever added them; those made by
    // addComponentOfType belong to the server. The message queue makes the server
    // 64-byte aligned, so it must be allocated that way.
    class ProcessorServer : public ParameterManager::Listener
    {
    public:
        ProcessorServer();
        ~ProcessorServer() override;

        // Names and registers a component. A null component, or a name that is
        // already registered, is refused (false) and the table stays as it was.
        bool addComponent (ProcessorBase* component, std::string name);

        // Makes and registers a component of the given type; false for an unknown
        // code or a taken name, in which case nothing is made.
        bool addComponentOfType (int typeCode, std::string name);

        void prepareAll (juce::dsp::ProcessSpec spec);

        // Routes every queued message, then runs each component's tree.
        void processAll (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode);

        // The component loop of processAll, without draining the queue.
        void processComponents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode);

        // Hands the message to the component that its first path element names;
        // anything else is dropped.
        void dispatchMessage (Message& message);

        // Producer side of the queue: one thread at a time. False when the queue
        // could not grow; the message is then lost.
        bool postMessage (const Message& message);

        // Sends the message to the GUI-side endpoint, when one is set.
        void postToComponentServer (const Message& message);

        // Passes a parameter change to the first registered component only.
        void handleParameterChange (const juce::String& id) override;

        juce::AudioProcessorValueTreeState* getValueTreeState();

        void setProcessor (juce::AudioProcessor* processorToUse);

        // The endpoint is not owned and must outlive its use here.
        void setComponentServer (ComponentServer* serverToUse);

        // Builds the parameters on the processor given to setProcessor, then a preset
        // service on their state; does nothing before a processor has been set.
        void initialiseParameters (juce::Array<ParameterManager::ParamData> descriptions,
                                   juce::File presetDirectory = Service::PresetManager::defaultDirectory);

        // Null until initialiseParameters has run.
        Service::PresetManager* getPresetManager() noexcept;

    private:
        ProcessorBase* componentAt (size_t index) const;

        // Declared ahead of the parameter manager, so the state that the service listens
        // to is destroyed first.
        std::unique_ptr<Service::PresetManager> presetManager;
        ParameterManager parameterManager{ this };
        std::map<std::string, ProcessorBase*> components;
        std::vector<std::string> componentNames;
        Message currentMessage;
        MessageQueue messageQueue;
        ComponentServer* componentServer = nullptr;
        juce::AudioProcessor* processor = nullptr;

        std::vector<std::unique_ptr<ProcessorBase>> ownedComponents;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorServer)
    };
} // namespace vx
