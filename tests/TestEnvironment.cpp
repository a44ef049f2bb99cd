/*
 * Keeps one temporary home per test program; its path stays empty until redirectHome succeeds. The
 * XDG variables are cleared because they would override HOME.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <string>

namespace testing_support
{
    namespace
    {
        std::string homePath;
    }

    juce::File temporaryHome()
    {
        return juce::File (juce::String (homePath));
    }

    void redirectHome()
    {
        // A writable array, since mkdtemp fills in the X's in place.
        char pattern[] = "/tmp/duzodu-test-home-XXXXXX";

        if (::mkdtemp (pattern) == nullptr)
            std::abort();

        homePath = pattern;
        ::setenv ("HOME", pattern, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DATA_HOME");
        ::unsetenv ("XDG_CACHE_HOME");
    }

    void removeTemporaryHome()
    {
        if (! homePath.empty())
            temporaryHome().deleteRecursively();
    }
}
