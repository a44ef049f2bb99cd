#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// The fuzz targets: each hands one input to the plug-in where bytes from outside come
// in. libFuzzer drives them in builds under AddressSanitizer and UndefinedBehavior-
// Sanitizer (FuzzerMain.cpp); the test suite replays every kept input through the
// same functions (FuzzReplayTest.cpp).
namespace fuzz_targets
{
    // What the targets work on, built once, since a processor takes a while to build.
    // Each target puts back what it changed, so no input's run depends on the ones
    // before it. Needs JUCE's message manager, and a home folder it may write in.
    class Bench
    {
    public:
        Bench();
        ~Bench();

        // Host state bytes, through the processor's setStateInformation.
        int stateBytes (const uint8_t* data, size_t size);

        // A preset file, through the processor's preset manager and the preset bar.
        int presetFile (const uint8_t* data, size_t size);

        // An XML preset, through the engine's XML preset service.
        int xmlPreset (const uint8_t* data, size_t size);

        // A model text, through the neural loader.
        int modelText (const uint8_t* data, size_t size);

        // The bytes the plug-in itself writes, as the targets' first inputs: one folder
        // per target, named as in `targets`.
        void writeSeeds (const juce::File& folder);

    private:
        struct Parts;
        std::unique_ptr<Parts> parts;
    };

    using Target = int (Bench::*) (const uint8_t*, size_t);

    struct NamedTarget
    {
        const char* name;
        Target target;
    };

    // The name is the target's folder of kept inputs: tests/fuzz/<name>/corpus for the
    // minimised corpus, tests/fuzz/<name>/found for the inputs that once failed.
    inline constexpr NamedTarget targets[] = { { "state", &Bench::stateBytes },
                                               { "preset", &Bench::presetFile },
                                               { "xml", &Bench::xmlPreset },
                                               { "model", &Bench::modelText } };
} // namespace fuzz_targets
