#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace
{
   #if JUCE_LINUX
    // JUCE installs an X error handler only inside a JUCEApplication; a plain
    // host must not let a harmless X error end the process.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
   #endif
}

int main (int argc, char** argv)
{
    testing_support::redirectHome();
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX
    XSetErrorHandler (ignoreXErrors);
   #endif

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    testing_support::removeTemporaryHome();
    return result;
}
