#include "HostileInputs.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
    // A host's saved state whose plug-in part is the given bytes: JUCE's VST3 host keeps
    // the component's state in base64 inside its XML, and hands it back as a stream.
    juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }
} // namespace

TEST (HostState, DamagedStatesLeaveTheInstanceRunningWithItsParameters)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    auto* drive = instance->getParameters()[2];
    ASSERT_EQ (drive->getName (100), "PreAmp");
    drive->setValueNotifyingHost (0.5f);
    host::pumpMessages (300);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    for (const auto& state : testing_support::hostileStates())
    {
        SCOPED_TRACE (state.name);
        const auto hostState = hostStateHolding (state.bytes);
        instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        host::pumpMessages (100);
        EXPECT_NEAR (drive->getValue(), 0.5f, 1.0e-3);
    }

    // A good state still restores afterwards.
    drive->setValueNotifyingHost (0.0f);
    host::pumpMessages (100);
    instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    host::pumpMessages (100);
    EXPECT_NEAR (drive->getValue(), 0.5f, 1.0e-3);
}
