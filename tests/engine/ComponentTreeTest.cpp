/*
 * Builds small component trees from nodes that write what they are asked to do into a shared log,
 * then compares that log with the expected calls. The component server names the root, sets up the
 * tree and, when painting, first delivers the messages queued for it. A message finds its node by
 * the names in its path, while its cursor counts the names passed so far. Taking the log also
 * empties it, so an expectation covers just the calls made since the previous one.
 */
#include "engine/ComponentServer.h"
#include "engine/ProcessorServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    using Log = std::vector<std::string>;
    using Path = std::vector<std::string>;

    // The dot goes in once there is text before it: r and a give "r.a", and an empty path gives an
    // empty string.
    std::string join (const Path& path)
    {
        std::string text;

        for (const auto& element : path)
            text += (text.empty() ? "" : ".") + element;

        return text;
    }

    // A node that logs what the tree asks of it; a node that is not a leaf passes
    // messages on to its children.
    class RecordingComponent : public vx::ComponentBase
    {
    public:
        explicit RecordingComponent (Log& logToUse, bool leaf = true)
            : log (logToUse)
        {
            // Set in the body because a member inherited from the base cannot appear in this
            // constructor's initialiser list.
            isLeaf = leaf;
        }

        void pathAssigned (std::vector<std::string> parentPath) override
        {
            // Logs the name the node has at the time of the call, which it received when it was
            // added to a parent or made the root.
            log.push_back (name + " assigned " + join (parentPath));
        }

        void handleMessage (vx::Message& message) override
        {
            log.push_back (name + " handles " + std::to_string (message.getInt()) + " at " + std::to_string (message.getCursor()));
        }

        void paint (juce::Graphics&) override { log.push_back (name + " paint"); }
        void resized() override { log.push_back (name + " resized"); }

        const std::string& nodeName() const { return name; }

    private:
        Log& log;
    };

    class RecordingProcessor : public vx::ProcessorBase
    {
    public:
        explicit RecordingProcessor (Log& logToUse)
            : log (logToUse)
        {
        }

        void handleMessage (vx::Message& message) override
        {
            log.push_back (getName() + " message " + std::to_string (message.getInt()) + " at " + std::to_string (message.getCursor()));
        }

    private:
        Log& log;
    };

    vx::Message makeMessage (Path path, int number, bool valid = true)
    {
        vx::Message message;
        message.appendToPath (std::move (path));
        message.setInt (number);
        message.setValid (valid);
        return message;
    }

    // r, not a leaf, above a and b; b, not a leaf, above c.
    class ComponentTreeTest : public ::testing::Test
    {
    protected:
        ComponentTreeTest()
        {
            // The order of adding matters: a comes before b in the child indices and in the order
            // in which the tree is initialised.
            root.addChild (&a, "a");
            root.addChild (&b, "b");
            b.addChild (&c, "c");
        }

        Log take()
        {
            auto taken = log;
            log.clear();
            return taken;
        }

        // Declared ahead of the nodes, which keep a reference to it, so it is constructed before
        // them and destroyed after them.
        Log log;
        RecordingComponent root{ log, false };
        RecordingComponent a{ log };
        RecordingComponent b{ log, false };
        RecordingComponent c{ log };
    };
} // namespace

TEST_F (ComponentTreeTest, DuplicateNamesKeepTheFirstChild)
{
    vx::ComponentServer server;
    ASSERT_TRUE (server.createRootComponent (vx::ComponentBase::baseType, "r"));
    auto* madeRoot = server.getRootComponent();

    EXPECT_TRUE (madeRoot->createChild (vx::ComponentBase::baseType, "x"));
    auto* first = madeRoot->getChild ("x");

    // The name alone decides: asking for another type under a name in use fails too, and the first
    // child stays.
    EXPECT_FALSE (madeRoot->createChild (vx::ComponentBase::baseType, "x", "text"));
    EXPECT_FALSE (madeRoot->addChild (&a, "x"));
    EXPECT_FALSE (madeRoot->addChild (nullptr, "y"));
    EXPECT_FALSE (madeRoot->createChild (7, "seven"));
    EXPECT_EQ (madeRoot->getChild ("x"), first);
    // A refused add leaves the component as it was, including the name it has under its present
    // parent.
    EXPECT_EQ (a.nodeName(), "a");
    // The refused type and the refused null pointer left no entry behind, so looking up their
    // names throws.
    EXPECT_THROW (madeRoot->getChild ("seven"), std::out_of_range);
    EXPECT_THROW (madeRoot->getChild ("y"), std::out_of_range);

    // The first child is set up and shown once.
    server.initialiseComponents();
    EXPECT_EQ (madeRoot->getNumChildComponents(), 1);
    EXPECT_EQ (first->getPath(), (Path{ "r", "x" }));

    // A failed attempt to make a root leaves the current one in place.
    EXPECT_FALSE (server.createRootComponent (3, "other"));
    EXPECT_EQ (server.getRootComponent(), madeRoot);
}

TEST_F (ComponentTreeTest, InitialisingGivesEveryNodeItsPathAndShowsTheTree)
{
    vx::ComponentServer server;
    server.setRootComponent (&root, "r");
    EXPECT_EQ (root.getPath(), (Path{ "r" }));
    EXPECT_EQ (root.nodeName(), "r");

    // The log compared next has to match exactly, so this step may neither paint nor resize a
    // node.
    server.initialiseComponents();

    // Bottom-up in child order, every node told the root's own path.
    EXPECT_EQ (take(), (Log{ "a assigned r", "c assigned r", "b assigned r", "r assigned r" }));
    EXPECT_EQ (root.getPath(), (Path{ "r", "r", "r" }));
    EXPECT_EQ (a.getPath(), (Path{ "r", "a" }));
    EXPECT_EQ (c.getPath(), (Path{ "r", "c" }));

    // Initialising also makes the nodes JUCE children of their tree parents, in the order they
    // were added, and shows them.
    EXPECT_EQ (a.getParentComponent(), &root);
    EXPECT_EQ (c.getParentComponent(), &b);
    EXPECT_EQ (root.getIndexOfChildComponent (&a), 0);
    EXPECT_EQ (root.getIndexOfChildComponent (&b), 1);
    EXPECT_TRUE (a.isVisible() && b.isVisible() && c.isVisible());

    // A made root is named and set up the same way.
    vx::ComponentServer madeServer;
    madeServer.createRootComponent (vx::ComponentBase::baseType, "m");
    auto* made = madeServer.getRootComponent();
    made->createChild (vx::ComponentBase::baseType, "x");
    EXPECT_EQ (made->getPath(), (Path{ "m" }));

    madeServer.initialiseComponents();
    EXPECT_EQ (made->getPath(), (Path{ "m", "m", "m" }));
    EXPECT_EQ (made->getChild ("x")->getPath(), (Path{ "m", "x" }));
    EXPECT_TRUE (made->getChild ("x")->isVisible());
}

TEST_F (ComponentTreeTest, NamesAreKeptByteForByte)
{
    // Neither a NUL byte nor bytes that are not UTF-8 change a name.
    const std::string rootName ("r\xc3", 2);
    // The explicit length is needed because construction from the pointer alone would stop at the
    // NUL and give just "o". The byte 0xff cannot occur in UTF-8, and the root's name ends in the
    // first half of a two-byte sequence.
    const std::string childName ("o\0d\xff", 4);
    RecordingComponent odd{ log };
    ASSERT_TRUE (root.addChild (&odd, childName));

    vx::ComponentServer server;
    server.setRootComponent (&root, rootName);
    server.initialiseComponents();

    EXPECT_EQ (root.nodeName(), rootName);
    EXPECT_EQ (odd.nodeName(), childName);
    EXPECT_EQ (odd.getPath(), (Path{ rootName, childName }));
    // Throws away the entries from initialising, so that the next check sees the routed message
    // alone.
    take();

    auto message = makeMessage ({ rootName, childName }, 1);
    root.routeMessage (message);
    EXPECT_EQ (take(), (Log{ childName + " handles 1 at 2" }));
}

TEST_F (ComponentTreeTest, ReplacingTheRootNeverFreesTheNewRoot)
{
    vx::ComponentServer server;
    ASSERT_TRUE (server.createRootComponent (vx::ComponentBase::baseType, "m"));
    ASSERT_TRUE (server.getRootComponent()->createChild (vx::ComponentBase::baseType, "x"));

    // A child that the made root owns becomes the root.
    juce::Component::SafePointer<vx::ComponentBase> child (server.getRootComponent()->getChild ("x"));
    server.setRootComponent (child.getComponent(), "x");

    ASSERT_NE (child.getComponent(), nullptr);
    EXPECT_EQ (server.getRootComponent(), child.getComponent());

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    // Setting up and painting the new root uses it for real, beyond checking that the pointer is
    // not null.
    server.initialiseComponents();
    server.paintRoot (g);
    EXPECT_EQ (child->getPath(), (Path{ "x", "x", "x" }));

    // A root of the caller's own takes over as well.
    server.setRootComponent (&root, "r");
    EXPECT_EQ (server.getRootComponent(), &root);
}

TEST_F (ComponentTreeTest, MessagesFollowTheirPathToALeaf)
{
    // A leaf ends the search, so names after it are ignored. An unknown name drops the message
    // without the exception that getChild throws, and a path that ends at a node that is not a
    // leaf is dropped as well.
    const struct
    {
        Path path;
        Log expected;
    } cases[] = {
        { { "r", "a" }, { "a handles 1 at 2" } },
        { { "r", "b", "c", "ignored" }, { "c handles 1 at 3" } },
        { { "r", "z" }, {} },
        { { "r", "b", "z" }, {} },
        { { "r" }, {} },
        { { "r", "b" }, {} },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (join (testCase.path));
        // Made anew for each case, because routing moves the message's cursor.
        auto message = makeMessage (testCase.path, 1);
        root.routeMessage (message);
        EXPECT_EQ (take(), testCase.expected);
    }

    // A leaf handles a message without reading its path, here an empty one.
    auto pathless = makeMessage ({}, 2);
    // The node where routing starts counts as one step whatever the path holds, so the cursor is 1
    // here, against 2 when the same leaf is reached through the root.
    a.routeMessage (pathless);
    EXPECT_EQ (take(), (Log{ "a handles 2 at 1" }));
}

TEST_F (ComponentTreeTest, PaintingDeliversTheValidQueuedMessagesFirst)
{
    static_assert (alignof (vx::ComponentServer) == 64);
    auto server = std::make_unique<vx::ComponentServer>();
    // The assertion above covers the type; this one checks that the heap allocation respects the
    // alignment as well.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (server.get()) % 64, 0u);

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);

    // Without a root the messages wait.
    EXPECT_TRUE (server->postMessage (makeMessage ({ "r", "a" }, 1)));
    server->paintRoot (g);
    server->resizeRoot();

    server->setRootComponent (&root, "r");
    // An invalid message is still accepted into the queue and is skipped on delivery, which is why
    // number 2 is absent from the log.
    EXPECT_TRUE (server->postMessage (makeMessage ({ "r", "a" }, 2, false)));
    EXPECT_TRUE (server->postMessage (makeMessage ({ "r", "b", "c" }, 3)));
    server->paintRoot (g);
    // Number 1 was posted before there was a root and kept its place in the queue, so it arrives
    // ahead of number 3, and both precede the paint.
    EXPECT_EQ (take(), (Log{ "a handles 1 at 2", "c handles 3 at 3", "r paint" }));

    // Delivery emptied the queue, so a second paint brings no message again.
    server->paintRoot (g);
    EXPECT_EQ (take(), (Log{ "r paint" }));

    server->resizeRoot();
    EXPECT_EQ (take(), (Log{ "r resized" }));

    // The processor side reaches the endpoint only once it has been given one.
    vx::ProcessorServer processorServer;
    // With no component server set this message is dropped, not kept for later: number 5 is the
    // one that arrives below.
    processorServer.postToComponentServer (makeMessage ({ "r", "a" }, 4));
    processorServer.setComponentServer (server.get());
    processorServer.postToComponentServer (makeMessage ({ "r", "a" }, 5));
    server->paintRoot (g);
    EXPECT_EQ (take(), (Log{ "a handles 5 at 2", "r paint" }));
}

TEST_F (ComponentTreeTest, ConnectToServerPostsOnlyWhileTheSharedServerIsHeld)
{
    juce::AudioBuffer<float> buffer (2, 4);
    juce::MidiBuffer midi;
    // Declared outside the block that holds the server, so it outlives the server it is added to.
    RecordingProcessor dsp{ log };
    auto message = makeMessage ({ "dsp" }, 7);

    // Nobody else holds the shared server: it is made for the call and goes with it.
    a.connectToServer (message);
    a.connectToServer (message);

    {
        juce::SharedResourcePointer<vx::ProcessorServer> held;
        // A count of one shows that the two calls above left no reference behind.
        EXPECT_EQ (held.getReferenceCount(), 1);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (held.operator->()) % 64, 0u);

        held->addComponent (&dsp, "dsp");
        held->processAll (buffer, midi, 4);
        // Nothing arrives although two messages were sent, because they went away with the servers
        // made for those calls.
        EXPECT_TRUE (take().empty());

        a.connectToServer (message);
        // The call took a reference to the held server and gave it back before returning.
        EXPECT_EQ (held.getReferenceCount(), 1);
        held->processAll (buffer, midi, 4);
        EXPECT_EQ (take(), (Log{ "dsp message 7 at 1" }));
    }

    // The held server ended with its block, so this is a new one that knows neither the processor
    // nor any earlier message.
    juce::SharedResourcePointer<vx::ProcessorServer> fresh;
    EXPECT_EQ (fresh.getReferenceCount(), 1);
    fresh->processAll (buffer, midi, 4);
    EXPECT_TRUE (take().empty());
}
