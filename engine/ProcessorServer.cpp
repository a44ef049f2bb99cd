/*
 * Keeps the top-level components of the processor tree and drives them: each processing pass first
 * empties the message queue into the components, then runs them over the buffer in the order they
 * were added. Parameter changes take a separate way, from the parameter manager straight to the
 * first component. The parameters and the preset service exist only after initialiseParameters,
 * which needs setProcessor to have been called.
 */
#include "engine/ProcessorServer.h"

#include "engine/ComponentServer.h"

namespace vx
{
    ProcessorServer::ProcessorServer() = default;

    ProcessorServer::~ProcessorServer() = default;

    bool ProcessorServer::addComponent (ProcessorBase* component, std::string name)
    {
        // A second component under a taken name could never receive a message, and
        // listing the name twice would make the loops skip later components.
        if (component == nullptr || components.count (name) != 0)
            return false;

        component->setName (name);
        components.emplace (name, component);
        componentNames.push_back (std::move (name));
        return true;
    }

    bool ProcessorServer::addComponentOfType (int typeCode, std::string name)
    {
        if (components.count (name) != 0)
            return false;

        auto component = ProcessorBase::createOfType (typeCode);

        if (component == nullptr)
            return false;

        // The name is free and the component is not null, so this call cannot refuse. The map
        // keeps a raw pointer, which stays valid because ownership then passes to ownedComponents.
        addComponent (component.get(), std::move (name));
        ownedComponents.push_back (std::move (component));
        return true;
    }

    void ProcessorServer::prepareAll (juce::dsp::ProcessSpec spec)
    {
        for (size_t i = 0; i < components.size(); ++i)
            componentAt (i)->prepare (spec);
    }

    void ProcessorServer::processAll (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode)
    {
        // Runs until the queue yields nothing more, so messages posted before the pass take effect
        // ahead of its audio. Invalid messages are taken out and dropped.
        while (messageQueue.tryDequeue (currentMessage))
            if (currentMessage.isValid())
                dispatchMessage (currentMessage);

        processComponents (buffer, midi, mode);
    }

    void ProcessorServer::processComponents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode)
    {
        for (size_t i = 0; i < components.size(); ++i)
            componentAt (i)->processTree (buffer, midi, mode);
    }

    void ProcessorServer::dispatchMessage (Message& message)
    {
        if (message.getPathLength() == 0)
            return;

        // Element 0 names the component, which the length check above makes present. The cursor is
        // left alone here, since routeMessage moves it past the component itself.
        const auto found = components.find (message.getPathElement (0));

        if (found != components.end())
            found->second->routeMessage (message);
    }

    bool ProcessorServer::postMessage (const Message& message)
    {
        return messageQueue.enqueue (message);
    }

    void ProcessorServer::postToComponentServer (const Message& message)
    {
        if (componentServer != nullptr)
            componentServer->postMessage (message);
    }

    void ProcessorServer::handleParameterChange (const juce::String& id)
    {
        // The value is read at delivery, so a change delivered later by a flush carries the
        // parameter's value of that moment.
        const auto value = parameterManager.getValue (id);

        if (componentNames.empty())
            return;

        // Only the component added first hears of parameter changes, so the order of adding
        // matters here too.
        componentAt (0)->parameterChanged (id, value);
    }

    juce::AudioProcessorValueTreeState* ProcessorServer::getValueTreeState()
    {
        return parameterManager.getValueTreeState();
    }

    void ProcessorServer::setProcessor (juce::AudioProcessor* processorToUse)
    {
        processor = processorToUse;
    }

    void ProcessorServer::setComponentServer (ComponentServer* serverToUse)
    {
        componentServer = serverToUse;
    }

    void ProcessorServer::initialiseParameters (juce::Array<ParameterManager::ParamData> descriptions, juce::File presetDirectory)
    {
        if (processor == nullptr)
            return;

        // Has to run before the preset service is made, because it builds the state that the
        // service binds to and that is dereferenced below.
        parameterManager.init (descriptions, *processor, "avpts", nullptr);

        // The new service takes the member's place before the old one is destroyed.
        presetManager = std::make_unique<Service::PresetManager> (*parameterManager.getValueTreeState(), std::move (presetDirectory));
    }

    Service::PresetManager* ProcessorServer::getPresetManager() noexcept
    {
        // Null until initialiseParameters has run with a processor set.
        return presetManager.get();
    }

    ProcessorBase* ProcessorServer::componentAt (size_t index) const
    {
        return components.find (componentNames[index])->second;
    }
} // namespace vx
