#include "FuzzTargets.h"
#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>

// libFuzzer's entry points for the target named by DUZODU_FUZZ_TARGET.
namespace
{
    fuzz_targets::Bench* bench = nullptr;
    fuzz_targets::Target target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    for (const auto& named : fuzz_targets::targets)
        if (std::strcmp (named.name, DUZODU_FUZZ_TARGET) == 0)
            target = named.target;

    if (target == nullptr)
        std::abort();

    // The processor writes presets into the home folder: never into the real one.
    testing_support::redirectHome();
    std::atexit ([]
                 { testing_support::removeTemporaryHome(); });

    // Kept until the process ends, which libFuzzer may end at any input.
    juce::initialiseJuce_GUI();
    bench = new fuzz_targets::Bench();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return (bench->*target) (data, size);
}
