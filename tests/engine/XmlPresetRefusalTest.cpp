/*
 * Saves one good preset, then loads three XML files that the preset service must refuse, checking
 * after each that the state, the current name and the gain are untouched. One server serves the
 * whole loop, so a file that slipped through would also disturb the checks after it. A last load
 * of the good preset shows that the service still works after the refusals.
 */
#include "BareProcessor.h"
#include "HostileInputs.h"
#include "TestEnvironment.h"
#include "XmlPresetParameters.h"

#include "engine/ProcessorServer.h"

#include <gtest/gtest.h>

namespace
{
    using namespace testing_support;
} // namespace

TEST (XmlPresetRefusal, PresetsJuceCannotParseSafelyChangeNothing)
{
    const auto sandbox = temporaryHome().getNonexistentChildFile ("refusal", "");
    const auto folder = sandbox.getChildFile ("Presets");
    BareProcessor processor;

    {
        vx::ProcessorServer server;
        server.setProcessor (&processor);
        server.initialiseParameters (xmlPresetParameters(), folder);
        auto& service = *server.getPresetManager();
        auto& state = *server.getValueTreeState();

        auto* gain = state.getParameter ("gain");
        gain->setValueNotifyingHost (0.25f);
        service.savePreset ("Lead");
        const auto tree = state.state;
        // A ValueTree is a handle on shared data: comparing with tree shows that the state was not
        // swapped, and only this copy shows that it was not edited in place.
        const auto before = tree.createCopy();

        const NamedInput presets[] = {
            { "EndlessLoop", foundInput ("xml", "xml_hang_min.preset") },
            { "OverRead", foundInput ("xml", "xml_overread_39B.preset") },
            { "Nested100000Deep", juce::MemoryBlock (deeplyNestedXml (100000).toRawUTF8(), deeplyNestedXml (100000).getNumBytesAsUTF8()) },
        };

        for (const auto& preset : presets)
        {
            SCOPED_TRACE (preset.name);
            ASSERT_TRUE (folder.getChildFile (juce::String (preset.name) + ".preset").replaceWithData (preset.bytes.getData(), preset.bytes.getSize()));

            service.loadPreset (preset.name);

            EXPECT_EQ (state.state, tree);
            EXPECT_TRUE (state.state.isEquivalentTo (before));
            EXPECT_EQ (service.getCurrentPreset(), "Lead");
            EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);
        }

        // The service's own preset, within the depth, still loads.
        gain->setValueNotifyingHost (0.75f);
        service.loadPreset ("Lead");
        EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);
    }

    sandbox.deleteRecursively();
}
