/*
 * Builds a named tree of components and carries messages down it. addChild enters a child in two
 * places, a map for lookup by name and a list that keeps the order of adding, and the other
 * methods rely on both holding the same names. Once the tree is complete, initialiseTree hands out
 * paths and makes the children visible; after that routeMessage moves a message one level per call
 * until a leaf takes it.
 */
#include "engine/ComponentBase.h"

#include "engine/ProcessorServer.h"

#include <iterator>

namespace vx
{
    ComponentBase::ComponentBase() = default;

    ComponentBase::~ComponentBase()
    {
        // Detach the children this node made before they go, so none of them reaches
        // back into a parent that is half destroyed.
        for (auto& child : ownedChildren)
            removeChildComponent (child.get());
    }

    std::unique_ptr<ComponentBase> ComponentBase::createOfType (int typeCode)
    {
        if (typeCode == baseType)
            return std::make_unique<ComponentBase>();

        return nullptr;
    }

    void ComponentBase::setName (std::string newName)
    {
        name = std::move (newName);
    }

    std::vector<std::string> ComponentBase::getPath() const
    {
        return path;
    }

    ComponentBase* ComponentBase::getChild (std::string childName)
    {
        return children.at (childName);
    }

    bool ComponentBase::createChild (int typeCode, std::string childName)
    {
        if (children.count (childName) != 0)
            return false;

        auto child = createOfType (typeCode);

        if (child == nullptr)
            return false;

        // Name and pointer were checked above, so addChild accepts both. It takes the raw pointer,
        // which stays good when the next line moves ownership into ownedChildren.
        addChild (child.get(), std::move (childName));
        ownedChildren.push_back (std::move (child));
        return true;
    }

    bool ComponentBase::createChild (int typeCode, std::string childName, juce::String)
    {
        return createChild (typeCode, std::move (childName));
    }

    bool ComponentBase::addChild (ComponentBase* child, std::string childName, juce::String)
    {
        // A second child under a taken name could never be reached by name, and would
        // have the first one initialised and shown twice.
        if (child == nullptr || children.count (childName) != 0)
            return false;

        child->setName (childName);
        children.emplace (childName, child);
        childNames.push_back (std::move (childName));
        return true;
    }

    void ComponentBase::buildPath (std::vector<std::string> parentPath)
    {
        path.insert (path.end(), std::make_move_iterator (parentPath.begin()), std::make_move_iterator (parentPath.end()));
        path.push_back (name);
    }

    void ComponentBase::initialiseTree (std::vector<std::string> parentPath)
    {
        buildPath (parentPath);

        // Every child gets the path this node received, not this node's own.
        for (const auto& childName : childNames)
            getChild (childName)->initialiseTree (parentPath);

        // Runs once the subtree below has its paths, but before this node shows its children.
        pathAssigned (parentPath);
        showChildren();
    }

    void ComponentBase::showChildren()
    {
        for (const auto& childName : childNames)
            addAndMakeVisible (getChild (childName));
    }

    void ComponentBase::routeMessage (Message& message)
    {
        // The cursor still stands on this node's own element here. With the path root, eq, gain
        // the root moves it to 1 and finds eq, eq moves it to 2 and finds gain, and gain moves it
        // to 3 and handles the message.
        message.advanceCursor();

        if (isLeaf)
        {
            handleMessage (message);
            return;
        }

        // A path that ends at a node that is not a leaf reaches no handler. The test must come
        // before the lookup, which reads the path without a range check.
        if (message.getCursor() >= message.getPathLength())
            return;

        const auto found = children.find (message.getCurrentPathElement());

        if (found != children.end())
            found->second->routeMessage (message);
    }

    void ComponentBase::connectToServer (Message& message)
    {
        juce::SharedResourcePointer<ProcessorServer> server;
        server->postMessage (message);
    }

    void ComponentBase::setAddress (std::string newAddress)
    {
        address = std::move (newAddress);
    }

    void ComponentBase::paint (juce::Graphics&)
    {
    }

    void ComponentBase::resized()
    {
    }

    void ComponentBase::pathAssigned (std::vector<std::string>)
    {
    }

    void ComponentBase::handleMessage (Message&)
    {
    }
} // namespace vx
