#pragma once

#include "engine/ComponentBase.h"
#include "engine/Message.h"
#include "engine/MessageQueue.h"

#include <memory>
#include <string>

namespace vx
{
    // The user-interface end of the engine's messages: the root of a component tree
    // and a queue that the processor side posts into. Queued messages reach the tree
    // each time the root is painted, on the message thread.
    //
    // A root made by createRootComponent belongs to the server until it makes another
    // root or goes; one given to setRootComponent belongs to the caller. The message
    // queue makes the server 64-byte aligned, so it must be allocated that way.
    class ComponentServer
    {
    public:
        ComponentServer();
        ~ComponentServer();

        // Makes, names and sets a root of the given type; false for an unknown code, in
        // which case the root stays as it was. A root made earlier is deleted.
        bool createRootComponent (int typeCode, std::string rootName);

        // Names and sets a root that the caller keeps alive. A root made earlier is kept,
        // since the new root may belong to its tree.
        void setRootComponent (ComponentBase* newRoot, std::string rootName);

        ComponentBase* getRootComponent() const noexcept;

        // Builds the tree's paths and shows its components, starting from the root's path.
        void initialiseComponents();

        void update();

        // Producer side of the queue: one thread at a time. False when the queue could
        // not grow; the message is then lost.
        bool postMessage (const Message& message);

        // Routes every queued valid message into the tree, then paints the root.
        // Without a root nothing is taken from the queue.
        void paintRoot (juce::Graphics& g);

        void resizeRoot();

    private:
        void useRoot (ComponentBase* newRoot, std::string rootName);

        std::unique_ptr<ComponentBase> ownedRoot;
        ComponentBase* root = nullptr;
        Message currentMessage;
        MessageQueue messageQueue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentServer)
    };
} // namespace vx
