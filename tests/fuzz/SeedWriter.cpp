#include "FuzzTargets.h"
#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Writes the bytes the plug-in itself writes, one folder per fuzz target, into the
// folder given: the fuzz script's first inputs.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <folder>\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    testing_support::redirectHome();

    {
        juce::ScopedJuceInitialiser_GUI juce;
        fuzz_targets::Bench().writeSeeds (folder);
    }

    testing_support::removeTemporaryHome();
    return 0;
}
