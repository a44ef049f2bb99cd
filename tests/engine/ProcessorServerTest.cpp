/*
 * Drives a processor server with components that leave two traces: log lines for the calls they
 * get, and an offset followed by a gain on the samples. Registered components run in the order of
 * registration, after the server has emptied its message queue and routed what it held. Parameter
 * changes take another path, from a parameter or a direct call to the first component alone. The
 * buffer lives in the fixture, so a test that runs several passes carries its contents from one to
 * the next.
 */
#include "AllocationCounter.h"
#include "BareProcessor.h"
#include "TestEnvironment.h"

#include "engine/ProcessorServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Log = std::vector<std::string>;

    // A component that logs what the table asks of it and, when it processes, adds its
    // offset to every sample and then scales it, so the order of stages shows in the audio.
    class RecordingComponent : public vx::ProcessorBase
    {
    public:
        RecordingComponent (Log& logToUse, float offsetToAdd, float gainToApply)
            : log (logToUse)
            , offset (offsetToAdd)
            , gain (gainToApply)
        {
        }

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int mode) override
        {
            log.push_back (getName() + " " + std::to_string (mode));

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (buffer.getSample (c, i) + offset) * gain);
        }

        void handleMessage (vx::Message& message) override
        {
            log.push_back (getName() + " message " + std::to_string (message.getInt()) + " at " + std::to_string (message.getCursor()));
        }

        void parameterChanged (const juce::String& id, float value) override
        {
            log.push_back (getName() + " parameter " + id.toStdString() + " = " + std::to_string (value));
        }

        void prepare (juce::dsp::ProcessSpec spec) override
        {
            ProcessorBase::prepare (spec);
            log.push_back (getName() + " prepared " + std::to_string (spec.maximumBlockSize));
        }

    private:
        Log& log;
        float offset, gain;
    };

    vx::Message makeMessage (std::vector<std::string> path, int number, bool valid = true)
    {
        vx::Message message;
        message.appendToPath (std::move (path));
        message.setInt (number);
        message.setValid (valid);
        return message;
    }

    class ProcessorServerTest : public ::testing::Test
    {
    protected:
        Log process (int mode)
        {
            log.clear();
            server->processAll (buffer, midi, mode);
            return log;
        }

        Log log;

        // Owns the parameters that a server's parameter manager builds, so it outlives the server.
        testing_support::BareProcessor processor;
        // Held by pointer so that a test can destroy the server early, ahead of the preset folder
        // it was given.
        std::unique_ptr<vx::ProcessorServer> server = std::make_unique<vx::ProcessorServer>();
        // With these numbers the order of the two stages is audible: from 0, dsp then second gives
        // 2 and then 4.5, while second then dsp gives -1.5 and then -1.
        RecordingComponent dsp{ log, 1.0f, 2.0f };
        RecordingComponent second{ log, -0.5f, 3.0f };
        juce::AudioBuffer<float> buffer{ 2, 4 };
        juce::MidiBuffer midi;
    };
} // namespace

TEST_F (ProcessorServerTest, ServerIsCacheLineAligned)
{
    static_assert (alignof (vx::ProcessorServer) == 64);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (server.get()) % 64, 0u);
    EXPECT_EQ (server->getValueTreeState(), nullptr);
}

TEST_F (ProcessorServerTest, ServerWithoutComponentsOnlyDrainsItsQueue)
{
    buffer.clear();
    // One sample in the second channel differs from zero, so a server that cleared, scaled or
    // mixed the audio would show.
    buffer.setSample (1, 2, 0.5f);

    server->prepareAll ({ 44100.0, 4, 2 });
    server->handleParameterChange ("dsp/modelselect");
    EXPECT_TRUE (server->postMessage (makeMessage ({ "dsp" }, 1)));
    EXPECT_TRUE (process (5).empty());
    EXPECT_EQ (buffer.getSample (1, 2), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 4), 0.0f);

    // The drained message is gone: a component registered now never sees it.
    server->addComponent (&dsp, "dsp");
    EXPECT_EQ (process (5), (Log{ "dsp 5" }));
}

TEST_F (ProcessorServerTest, ComponentsRunInRegistrationOrderWithTheModeUnchanged)
{
    server->addComponent (&second, "second");
    server->addComponent (&dsp, "dsp");
    EXPECT_EQ (dsp.getName(), "dsp");

    log.clear();
    server->prepareAll ({ 48000.0, 128, 2 });
    server->prepareAll ({ 48000.0, 64, 2 });
    EXPECT_EQ (log, (Log{ "second prepared 128", "dsp prepared 128", "second prepared 64", "dsp prepared 64" }));

    buffer.clear();
    EXPECT_EQ (process (4), (Log{ "second 4", "dsp 4" }));
    EXPECT_EQ (process (-3), (Log{ "second -3", "dsp -3" }));

    // Two passes over one buffer in place: ((x - 0.5) * 3 + 1) * 2, twice.
    const auto once = [] (float x)
    { return ((x - 0.5f) * 3.0f + 1.0f) * 2.0f; };
    // From 0 the first pass gives -1 and the second -7. With the components in the other order the
    // result would be 31.5.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), once (once (0.0f)));
}

TEST_F (ProcessorServerTest, QueueIsDrainedAndRoutedBeforeAnyComponentRuns)
{
    RecordingComponent model{ log, 0.0f, 1.0f };
    dsp.addChild (&model, "model");

    server->addComponent (&dsp, "dsp");
    server->addComponent (&second, "second");

    // The first name of a path picks the component. No child of dsp is called modelselect, so dsp
    // handles message 1 itself, at cursor 1, and nothing follows.
    server->postMessage (makeMessage ({ "dsp", "modelselect" }, 1));
    server->postMessage (makeMessage ({ "second" }, 2));
    // Messages 3, 4 and 5 are to vanish: one is marked invalid, one names an unregistered
    // component and one has no path.
    server->postMessage (makeMessage ({ "dsp", "modelselect" }, 3, false));
    server->postMessage (makeMessage ({ "other", "modelselect" }, 4));
    server->postMessage (makeMessage ({}, 5));
    server->postMessage (makeMessage ({ "dsp", "model" }, 6));

    // The component loop alone leaves the queue as it is.
    log.clear();
    server->processComponents (buffer, midi, 4);
    EXPECT_EQ (log, (Log{ "dsp 4", "model 4", "second 4" }));

    // Messages come in posting order and before the first component runs. Message 6 is handled
    // twice, by dsp on the way and by its child model.
    EXPECT_EQ (process (4), (Log{ "dsp message 1 at 1", "second message 2 at 1", "dsp message 6 at 1", "model message 6 at 2", "dsp 4", "model 4", "second 4" }));

    // A second pass finds the queue empty, so the three ignored messages were not kept for later.
    EXPECT_EQ (process (4), (Log{ "dsp 4", "model 4", "second 4" }));
}

TEST_F (ProcessorServerTest, ParameterChangesGoToTheFirstComponentOnly)
{
    server->addComponent (&dsp, "dsp");
    server->addComponent (&second, "second");

    log.clear();
    // Without a parameter state the value handed on is 0. The other id begins with the name of the
    // second component, but ids do not route: dsp gets it too.
    server->handleParameterChange ("dsp/modelselect");
    server->handleParameterChange ("second/gain");
    EXPECT_EQ (log, (Log{ "dsp parameter dsp/modelselect = 0.000000", "dsp parameter second/gain = 0.000000" }));
}

// From a parameter's change through the server's own parameter manager to the first
// component, which receives the value that the parameter now holds.
TEST_F (ProcessorServerTest, AParameterChangeHandsTheNewValueToTheFirstComponent)
{
    const auto presets = testing_support::temporaryHome().getChildFile ("server-presets");
    ParameterManager::ParamData gain;
    gain.id = "dsp/gain";
    gain.name = "Gain";
    gain.range = { -10.0f, 10.0f };

    // The processor comes first because the parameters built by the next call belong to it.
    server->setProcessor (&processor);
    server->initialiseParameters ({ gain }, presets);
    server->addComponent (&dsp, "dsp");
    server->addComponent (&second, "second");
    auto* parameter = server->getValueTreeState()->getParameter ("dsp/gain");
    ASSERT_NE (parameter, nullptr);

    log.clear();
    // setValueNotifyingHost takes a value from 0 to 1: in the range -10 to 10, 7.5 becomes 0.875
    // and -2.25 becomes 0.3875. The component is to get the plain value back.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (7.5f));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-2.25f));
    EXPECT_EQ (log, (Log{ "dsp parameter dsp/gain = 7.500000", "dsp parameter dsp/gain = -2.250000" }));

    // Told of a change directly, the server reads the value that the state holds.
    log.clear();
    // The call carries an id and no value; the state still holds -2.25 from the last change.
    server->handleParameterChange ("dsp/gain");
    EXPECT_EQ (log, (Log{ "dsp parameter dsp/gain = -2.250000" }));

    server.reset();
    presets.deleteRecursively();
}

TEST_F (ProcessorServerTest, RegistrationKeepsNamesDistinctAndKnowsTwoTypes)
{
    RecordingComponent impostor{ log, 100.0f, 1.0f };

    EXPECT_TRUE (server->addComponent (&dsp, "dsp"));
    EXPECT_FALSE (server->addComponent (&impostor, "dsp"));
    EXPECT_FALSE (server->addComponent (nullptr, "null"));
    EXPECT_FALSE (server->addComponentOfType (5, "five"));
    EXPECT_FALSE (server->addComponentOfType (vx::ProcessorBase::baseType, "dsp"));
    EXPECT_EQ (process (4), (Log{ "dsp 4" }));

    // Made components take part without a model or work of their own.
    EXPECT_TRUE (server->addComponentOfType (vx::ProcessorBase::baseType, "plain"));
    EXPECT_TRUE (server->addComponentOfType (vx::ProcessorBase::rtNeuralType, "neural"));
    EXPECT_TRUE (server->addComponent (&second, "second"));
    server->prepareAll ({ 44100.0, 4, 2 });

    // The earlier pass wrote into this buffer, so it is zeroed to give a known start: dsp turns 0
    // into 2, plain and neural pass that on, and second makes 4.5 of it.
    buffer.clear();
    EXPECT_EQ (process (4), (Log{ "dsp 4", "second 4" }));
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), ((0.0f + 1.0f) * 2.0f - 0.5f) * 3.0f);

    // The name five was refused above, so nobody answers to it; the other message finds neural but
    // no child of it, and neither leaves a line.
    server->postMessage (makeMessage ({ "five" }, 1));
    server->postMessage (makeMessage ({ "neural", "anything" }, 2));
    EXPECT_EQ (process (4), (Log{ "dsp 4", "second 4" }));
}

TEST_F (ProcessorServerTest, EmptyQueueCostsNoAllocation)
{
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "needs a replaceable malloc";

    // Recording components are not used here, since growing their log would allocate by itself.
    vx::ProcessorBase plain;
    server->addComponent (&plain, "plain");
    server->addComponentOfType (vx::ProcessorBase::rtNeuralType, "neural");
    // Setup may allocate, so it is finished before the counter starts.
    server->prepareAll ({ 44100.0, 4, 2 });

    testing_support::ScopedAllocationCounter counter;

    for (int block = 0; block < 10; ++block)
        server->processAll (buffer, midi, 4);

    EXPECT_EQ (counter.allocations, 0);
}
