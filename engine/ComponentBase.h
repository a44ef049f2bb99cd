#pragma once

#include "engine/Message.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx
{
    // A user-interface component that is also a node of a named tree: it keeps its
    // children by name in the order they were added, builds its address path, and
    // either handles a control message itself (a leaf) or passes it to the child that
    // the message's next path element names.
    //
    // Children added with addChild belong to whoever added them; children made by
    // createChild belong to this node.
    class ComponentBase : public juce::Component
    {
    public:
        // The type code understood by createChild and the component server.
        static constexpr int baseType = 0;

        ComponentBase();
        ~ComponentBase() override;

        // A new component of the given type, or null for a code without one.
        static std::unique_ptr<ComponentBase> createOfType (int typeCode);

        // The node's own name, kept byte for byte; the JUCE component's name is a
        // separate one, which this leaves alone.
        void setName (std::string newName);

        std::vector<std::string> getPath() const;

        // Throws std::out_of_range for a name that was never added.
        ComponentBase* getChild (std::string childName);

        // Makes, names and adds a child of the given type; false for an unknown code or
        // a taken name, in which case nothing is made. The text is not used.
        bool createChild (int typeCode, std::string childName);
        bool createChild (int typeCode, std::string childName, juce::String text);

        // Names and adds a child that the caller keeps alive. A null child, or a name
        // that is already taken, is refused (false) and the tree stays as it was. The
        // text is not used.
        bool addChild (ComponentBase* child, std::string childName, juce::String text = {});

        // Appends the parent's path, then this node's name, to the node's path.
        void buildPath (std::vector<std::string> parentPath);

        // Builds the paths of the subtree, tells every node its parent's path, bottom-up
        // in child order, and shows every node's children.
        void initialiseTree (std::vector<std::string> parentPath);

        void showChildren();

        // Moves the message's cursor past this node; a leaf handles it, any other node
        // passes it to the child named next on its path or drops it.
        void routeMessage (Message& message);

        // Posts the message to the process-wide shared processor server, which lives only
        // while someone holds it: without another holder the message is lost with it.
        void connectToServer (Message& message);

        void setAddress (std::string newAddress);

        void paint (juce::Graphics& g) override;
        void resized() override;

        virtual void pathAssigned (std::vector<std::string> parentPath);
        virtual void handleMessage (Message& message);

    protected:
        std::vector<std::string> path;
        std::map<std::string, ComponentBase*> children;
        std::string name;
        std::string address;
        std::vector<std::string> childNames;

        // Derived components that route to their children clear it.
        bool isLeaf = true;

    private:
        // Out of reach through this class, so a name given here is always the node's.
        using juce::Component::setName;

        std::vector<std::unique_ptr<ComponentBase>> ownedChildren;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentBase)
    };
} // namespace vx
