/*
 * Runs a tree of named processing nodes over one shared audio and MIDI buffer, depth first, and
 * carries control messages down the same tree by name. The map finds a child by name and the name
 * list keeps the order of adding; the loops take their count from the first and their index into
 * the second, so each name must stand in both.
 */
#include "engine/ProcessorBase.h"

#include "engine/RTNeuralProcessor.h"

namespace vx
{
    ProcessorBase::ProcessorBase() = default;

    ProcessorBase::~ProcessorBase() = default;

    void ProcessorBase::handleMessage (Message&)
    {
    }

    void ProcessorBase::parameterChanged (const juce::String&, float)
    {
    }

    void ProcessorBase::pathAssigned (std::vector<std::string>)
    {
    }

    // The kept rate loses its fraction, but the children receive the spec unchanged. An override
    // that does not call this version has to prepare the children itself.
    void ProcessorBase::prepare (juce::dsp::ProcessSpec spec)
    {
        blockSize = static_cast<int> (spec.maximumBlockSize);
        sampleRate = static_cast<int> (spec.sampleRate);
        numChannels = static_cast<int> (spec.numChannels);

        for (size_t i = 0; i < children.size(); ++i)
            childAt (i)->prepare (spec);
    }

    void ProcessorBase::process (juce::AudioBuffer<float>&, juce::MidiBuffer&, int)
    {
    }

    std::unique_ptr<ProcessorBase> ProcessorBase::createOfType (int typeCode)
    {
        switch (typeCode)
        {
            case baseType:
                return std::make_unique<ProcessorBase>();
            case rtNeuralType:
                return std::make_unique<RTNeuralProcessor>();
            default:
                return nullptr;
        }
    }

    void ProcessorBase::setName (std::string newName)
    {
        name = std::move (newName);
    }

    const std::string& ProcessorBase::getName() const noexcept
    {
        return name;
    }

    bool ProcessorBase::addChild (ProcessorBase* child, std::string childName)
    {
        // A second child under a taken name could never be reached by name, and
        // listing the name twice would make the loops skip later children.
        if (child == nullptr || children.count (childName) != 0)
            return false;

        child->setName (childName);
        children.emplace (childName, child);
        childNames.push_back (std::move (childName));
        return true;
    }

    bool ProcessorBase::addChildOfType (int typeCode, std::string childName)
    {
        if (children.count (childName) != 0)
            return false;

        auto child = createOfType (typeCode);

        if (child == nullptr)
            return false;

        // Both refusals of addChild are already ruled out, so its result needs no check. Moving
        // the unique_ptr afterwards leaves the object where it is, so the raw pointer in the map
        // stays valid.
        addChild (child.get(), std::move (childName));
        ownedChildren.push_back (std::move (child));
        return true;
    }

    ProcessorBase* ProcessorBase::getChild (std::string childName)
    {
        return children.at (childName);
    }

    void ProcessorBase::processTree (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode)
    {
        if (selfBeforeChildren && processSelf)
            process (buffer, midi, mode);

        if (processChildren)
            for (size_t i = 0; i < children.size(); ++i)
                childAt (i)->processTree (buffer, midi, mode);

        if (! selfBeforeChildren && processSelf)
            process (buffer, midi, mode);
    }

    // Lets a process override choose when the children run; with processChildren still set,
    // processTree would run them a second time.
    void ProcessorBase::processAllChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode)
    {
        for (size_t i = 0; i < children.size(); ++i)
            childAt (i)->processTree (buffer, midi, mode);
    }

    // For the path a, b with the cursor at 0, node a moves it to 1, handles the message and finds
    // b; b moves it to 2, the path's length, and the walk ends. A node with processSelf off still
    // passes the message on, and an unknown name ends the walk silently.
    void ProcessorBase::routeMessage (Message& message)
    {
        message.advanceCursor();

        if (processSelf)
            handleMessage (message);

        if (message.getCursor() >= message.getPathLength())
            return;

        const auto found = children.find (message.getCurrentPathElement());

        if (found != children.end())
            found->second->routeMessage (message);
    }

    void ProcessorBase::setPath (std::vector<std::string> parentPath)
    {
        // Appends the parent's elements, then this node's name, so setName has to come first: an
        // empty path, parent path {a} and name b give {a, b}.
        path.insert (path.end(), std::make_move_iterator (parentPath.begin()), std::make_move_iterator (parentPath.end()));
        path.push_back (name);
    }

    std::vector<std::string> ProcessorBase::getPath() const
    {
        return path;
    }

    std::string ProcessorBase::childAddress (std::string childName) const
    {
        return address + "/" + childName;
    }

    void ProcessorBase::setTiming (double newTempo, double newTimePosition)
    {
        tempo = newTempo;
        timePosition = newTimePosition;
    }

    ProcessorBase* ProcessorBase::childAt (size_t index) const
    {
        return children.find (childNames[index])->second;
    }
} // namespace vx
