/*
 * Holds the root of a component tree and feeds it from a message queue. Posting only stores a
 * message; paintRoot later takes the queued ones out and routes them, so the handlers run on the
 * painting thread. Both ways of setting a root go through useRoot, which names it and starts its
 * path.
 */
#include "engine/ComponentServer.h"

namespace vx
{
    ComponentServer::ComponentServer() = default;

    ComponentServer::~ComponentServer() = default;

    bool ComponentServer::createRootComponent (int typeCode, std::string rootName)
    {
        auto newRoot = ComponentBase::createOfType (typeCode);

        if (newRoot == nullptr)
            return false;

        // root is switched first, because the assignment after it deletes the earlier owned root,
        // which root may still point to.
        useRoot (newRoot.get(), std::move (rootName));
        ownedRoot = std::move (newRoot);
        return true;
    }

    void ComponentServer::setRootComponent (ComponentBase* newRoot, std::string rootName)
    {
        // A root made earlier stays until the server makes another or goes: the new
        // root may be one of the components it owns.
        useRoot (newRoot, std::move (rootName));
    }

    ComponentBase* ComponentServer::getRootComponent() const noexcept
    {
        return root;
    }

    void ComponentServer::initialiseComponents()
    {
        if (root != nullptr)
            root->initialiseTree (root->getPath());
    }

    void ComponentServer::update()
    {
    }

    bool ComponentServer::postMessage (const Message& message)
    {
        return messageQueue.enqueue (message);
    }

    void ComponentServer::paintRoot (juce::Graphics& g)
    {
        if (root == nullptr)
            return;

        // Invalid messages are taken out too and dropped. Emptying the queue before painting lets
        // the root draw what the handlers have just changed.
        while (messageQueue.tryDequeue (currentMessage))
            if (currentMessage.isValid())
                root->routeMessage (currentMessage);

        root->paint (g);
    }

    void ComponentServer::resizeRoot()
    {
        if (root != nullptr)
            root->resized();
    }

    void ComponentServer::useRoot (ComponentBase* newRoot, std::string rootName)
    {
        root = newRoot;

        if (root != nullptr)
        {
            // buildPath appends the name, so it has to be set first.
            root->setName (rootName);
            root->buildPath ({});
        }
    }
} // namespace vx
