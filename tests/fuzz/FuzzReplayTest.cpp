#include "FuzzTargets.h"
#include "HostileInputs.h"

#include <gtest/gtest.h>

namespace fuzz_targets
{
    void PrintTo (const NamedTarget& target, std::ostream* os) { *os << target.name; }
} // namespace fuzz_targets

// Every input kept with a fuzz target, run once through it: the minimised corpus
// and the inputs that once failed, so what a fuzzer found stays mended.
class FuzzReplay : public ::testing::TestWithParam<fuzz_targets::NamedTarget>
{
protected:
    static void SetUpTestSuite() { bench = std::make_unique<fuzz_targets::Bench>(); }
    static void TearDownTestSuite() { bench.reset(); }

    static inline std::unique_ptr<fuzz_targets::Bench> bench;
};

TEST_P (FuzzReplay, EveryKeptInputRunsThrough)
{
    const auto& named = GetParam();
    int numInputs = 0;

    for (const auto* kind : { "corpus", "found" })
    {
        auto files = testing_support::fuzzInputFolder (named.name).getChildFile (kind).findChildFiles (juce::File::findFiles, false);
        files.sort();

        for (const auto& file : files)
        {
            SCOPED_TRACE (file.getFullPathName());
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            EXPECT_EQ ((bench.get()->*named.target) (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), 0);
            ++numInputs;
        }
    }

    EXPECT_GT (numInputs, 0);
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzReplay, ::testing::ValuesIn (fuzz_targets::targets), [] (const auto& target)
                          { return std::string (target.param.name); });
