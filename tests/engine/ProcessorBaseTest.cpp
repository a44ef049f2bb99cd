/*
 * Checks how a processor tree runs, prepares, finds children and routes messages, by comparing a
 * shared log with the lines expected. The recording nodes override the virtual hooks and append to
 * that one log, so a list shows both which nodes were reached and in which order. The fixture
 * links its own member nodes by address into a fixed tree, and its two helpers empty the log
 * before they act.
 */
#include "engine/ProcessorBase.h"
#include "engine/RTNeuralProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    using Log = std::vector<std::string>;

    // A node that writes down what the tree asks of it.
    class RecordingNode : public vx::ProcessorBase
    {
    public:
        explicit RecordingNode (Log& logToUse)
            : log (logToUse)
        {
        }

        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&, int mode) override
        {
            log.push_back (getName() + " " + std::to_string (mode));
        }

        void handleMessage (vx::Message& message) override
        {
            // The cursor is read during handling, so it tells how many names of the path were used
            // up by then. For root, alpha, leaf the three nodes log 1, 2 and 3.
            log.push_back (getName() + " at " + std::to_string (message.getCursor()));
        }

        void prepare (juce::dsp::ProcessSpec spec) override
        {
            // The base call passes the spec down before it returns, so children log ahead of their
            // parent: leaf comes before alpha, and root is last.
            ProcessorBase::prepare (spec);
            // Kept as a double, because getSampleRate gives a whole number and could not show that
            // a child got 44100.9.
            receivedSampleRate = spec.sampleRate;
            log.push_back (getName() + " prepared");
        }

        void setFlags (bool self, bool childrenToo, bool selfFirst)
        {
            processSelf = self;
            processChildren = childrenToo;
            selfBeforeChildren = selfFirst;
        }

        double receivedSampleRate = 0.0;

    private:
        Log& log;
    };

    // root with the children zeta, alpha (which has the child leaf) and mid, added in
    // that order, so the order of adding differs from the names' order.
    class TreeTest : public ::testing::Test
    {
    protected:
        TreeTest()
        {
            root.setName ("root");
            root.addChild (&zeta, "zeta");
            root.addChild (&alpha, "alpha");
            root.addChild (&mid, "mid");
            alpha.addChild (&leaf, "leaf");
        }

        Log runPass (int mode = 3)
        {
            log.clear();
            root.processTree (buffer, midi, mode);
            return log;
        }

        Log route (std::vector<std::string> path)
        {
            log.clear();
            vx::Message message;
            message.appendToPath (std::move (path));
            root.routeMessage (message);
            return log;
        }

        Log log;
        // The nodes hold a reference to the log, so it has to be declared above them to exist
        // first and be destroyed after them.
        RecordingNode root{ log }, zeta{ log }, alpha{ log }, mid{ log }, leaf{ log };
        juce::AudioBuffer<float> buffer{ 2, 8 };
        juce::MidiBuffer midi;
    };
} // namespace

TEST_F (TreeTest, FlagsDecideWhatRunsAndInWhichOrder)
{
    struct Case
    {
        bool self, childrenToo, selfFirst;
        Log expected;
    };

    const Case cases[] = {
        { true, true, true, { "root 3", "zeta 3", "alpha 3", "leaf 3", "mid 3" } },
        { true, true, false, { "zeta 3", "alpha 3", "leaf 3", "mid 3", "root 3" } },
        { false, true, true, { "zeta 3", "alpha 3", "leaf 3", "mid 3" } },
        { true, false, false, { "root 3" } },
        { false, false, true, {} },
    };

    for (const auto& c : cases)
    {
        root.setFlags (c.self, c.childrenToo, c.selfFirst);
        EXPECT_EQ (runPass(), c.expected) << "self " << c.self << ", children " << c.childrenToo << ", self first " << c.selfFirst;
    }

    // processAllChildren ignores the node's own flags, not the children's.
    alpha.setFlags (false, false, true);
    // Root still has the last case's flags, with which processTree ran nothing, yet zeta and mid
    // are reached. Alpha's own flags silence it and, with it, leaf.
    log.clear();
    root.processAllChildren (buffer, midi, 9);
    EXPECT_EQ (log, (Log{ "zeta 9", "mid 9" }));
}

TEST_F (TreeTest, PrepareStoresTheWholeSampleRateAndHandsTheSpecOnUnchanged)
{
    // The fraction .9 tells cutting from rounding: 44100 is expected, where rounding would give
    // 44101.
    root.prepare ({ 44100.9, 256, 3 });

    EXPECT_EQ (log, (Log{ "zeta prepared", "leaf prepared", "alpha prepared", "mid prepared", "root prepared" }));
    EXPECT_EQ (root.getSampleRate(), 44100);
    EXPECT_EQ (root.getBlockSize(), 256);
    EXPECT_EQ (root.getNumChannels(), 3);

    for (auto* node : { &zeta, &alpha, &mid, &leaf })
    {
        EXPECT_EQ (node->receivedSampleRate, 44100.9);
        EXPECT_EQ (node->getSampleRate(), 44100);
    }
}

TEST_F (TreeTest, MessagesFollowTheirPathAsFarAsItNamesChildren)
{
    EXPECT_EQ (route ({ "root" }), (Log{ "root at 1" }));
    EXPECT_EQ (route ({ "root", "alpha", "leaf" }), (Log{ "root at 1", "alpha at 2", "leaf at 3" }));
    // No child of alpha is called gain, so the message goes no further than alpha, and both nodes
    // on the way have handled it.
    EXPECT_EQ (route ({ "root", "alpha", "gain" }), (Log{ "root at 1", "alpha at 2" }));
    EXPECT_EQ (route ({ "root", "leaf" }), (Log{ "root at 1" })) << "a grandchild is not a child";
    EXPECT_EQ (route ({ "root", "nothing", "leaf" }), (Log{ "root at 1" }));

    // A node with processSelf off skips handling but still passes the message on, and it uses up
    // its name: mid sees cursor 2, not 1.
    root.setFlags (false, true, true);
    EXPECT_EQ (route ({ "root", "mid" }), (Log{ "mid at 2" }));
}

TEST_F (TreeTest, ChildrenAreFoundByNameAndNamesStayDistinct)
{
    EXPECT_EQ (root.getChild ("alpha"), &alpha);
    EXPECT_EQ (alpha.getName(), "alpha");
    EXPECT_THROW (root.getChild ("leaf"), std::out_of_range);

    RecordingNode other{ log };
    EXPECT_FALSE (root.addChild (&other, "alpha"));
    EXPECT_FALSE (root.addChild (nullptr, "null"));
    EXPECT_EQ (root.getChild ("alpha"), &alpha);
    EXPECT_EQ (runPass(), (Log{ "root 3", "zeta 3", "alpha 3", "leaf 3", "mid 3" }));

    EXPECT_TRUE (root.addChildOfType (vx::ProcessorBase::baseType, "plain"));
    EXPECT_TRUE (root.addChildOfType (vx::ProcessorBase::rtNeuralType, "neural"));
    // 5 is a type number that addChildOfType does not know, and a refusal must leave no entry
    // behind, as the lookup of unknown further down shows.
    EXPECT_FALSE (root.addChildOfType (5, "unknown"));
    EXPECT_FALSE (root.addChildOfType (vx::ProcessorBase::baseType, "mid"));

    EXPECT_EQ (root.getChild ("plain")->getName(), "plain");
    EXPECT_NE (dynamic_cast<vx::RTNeuralProcessor*> (root.getChild ("neural")), nullptr);
    EXPECT_EQ (dynamic_cast<vx::RTNeuralProcessor*> (root.getChild ("plain")), nullptr);
    EXPECT_EQ (root.getChild ("mid"), &mid);
    EXPECT_THROW (root.getChild ("unknown"), std::out_of_range);

    // The made children run after the others and, without a model, change nothing.
    buffer.setSample (0, 0, 0.25f);
    EXPECT_EQ (runPass(), (Log{ "root 3", "zeta 3", "alpha 3", "leaf 3", "mid 3" }));
    EXPECT_EQ (buffer.getSample (0, 0), 0.25f);
}

TEST (ProcessorBaseTest, PathsAndAddresses)
{
    vx::ProcessorBase node;
    node.setName ("gain");
    node.setPath ({ "dsp", "amp" });

    // The node's own name is appended to the path that was set, while childAddress uses neither of
    // them.
    EXPECT_EQ (node.getPath(), (std::vector<std::string>{ "dsp", "amp", "gain" }));
    EXPECT_EQ (node.childAddress ("drive"), "/drive");
}
