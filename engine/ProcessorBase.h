#pragma once

#include "engine/Message.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx
{
    // A node of a processor tree: named children run in the order they were added,
    // before or after the node's own work, and control messages are carried down
    // the tree along their address path.
    //
    // Children added with addChild belong to whoever added them; children made by
    // addChildOfType belong to this node.
    class ProcessorBase
    {
    public:
        // Type codes understood by createOfType, addChildOfType and the component table.
        static constexpr int baseType = 0;
        static constexpr int rtNeuralType = 18;

        ProcessorBase();
        virtual ~ProcessorBase();

        virtual void handleMessage (Message& message);
        virtual void parameterChanged (const juce::String& id, float value);
        virtual void pathAssigned (std::vector<std::string> newPath);

        // Keeps the rate, block size and channel count, and prepares the children alike.
        virtual void prepare (juce::dsp::ProcessSpec spec);

        // What the last prepare kept; the rate is truncated to a whole number.
        int getSampleRate() const noexcept { return sampleRate; }
        int getBlockSize() const noexcept { return blockSize; }
        int getNumChannels() const noexcept { return numChannels; }

        virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode);

        // A new component of the given type, or null for a code without one.
        static std::unique_ptr<ProcessorBase> createOfType (int typeCode);

        void setName (std::string newName);
        const std::string& getName() const noexcept;

        // Adds a child that the caller keeps alive. A null child, or a name that is
        // already taken, is refused (false) and the tree stays as it was.
        bool addChild (ProcessorBase* child, std::string childName);

        // Makes, names and adds a child of the given type; false for an unknown code
        // or a taken name, in which case nothing is made.
        bool addChildOfType (int typeCode, std::string childName);

        // Throws std::out_of_range for a name that was never added.
        ProcessorBase* getChild (std::string childName);

        // One processing pass over this node and its subtree, as its flags say.
        void processTree (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode);

        // Each child's pass, whatever this node's flags.
        void processAllChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mode);

        // Moves the message's cursor past this node and hands it on to the child
        // that the next path element names.
        void routeMessage (Message& message);

        void setPath (std::vector<std::string> parentPath);
        std::vector<std::string> getPath() const;
        std::string childAddress (std::string childName) const;

        void setTiming (double newTempo, double newTimePosition);

    protected:
        std::vector<std::string> childNames;
        std::map<std::string, ProcessorBase*> children;
        bool processSelf = true;
        bool processChildren = true;
        bool selfBeforeChildren = true;
        std::string name;
        std::vector<std::string> path;
        std::string address;
        int blockSize = 512;
        int sampleRate = 44100;
        int numChannels = 2;
        double timePosition = 0.0;
        double tempo = 120.0;

    private:
        ProcessorBase* childAt (size_t index) const;

        std::vector<std::unique_ptr<ProcessorBase>> ownedChildren;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
    };
} // namespace vx
