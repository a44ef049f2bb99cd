#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
    // The editor keeps its size in a settings file common to all users: on Linux
    // /var/.Duzodu, the user's own ~/.Duzodu when /var cannot be written. The test
    // puts back whatever was there before it ran.
    class SettingsGuard
    {
    public:
        SettingsGuard()
        {
            existed = folder.isDirectory();

            if (existed)
                folder.getChildFile ("Duzodu.settings").loadFileAsData (original);

            folder.getChildFile ("Duzodu.settings").deleteFile();
        }

        ~SettingsGuard()
        {
            if (! existed)
                folder.deleteRecursively();
            else if (original.getSize() > 0)
                folder.getChildFile ("Duzodu.settings").replaceWithData (original.getData(), original.getSize());
        }

    private:
        const juce::File folder { "/var/.Duzodu" };
        bool existed = false;
        juce::MemoryBlock original;
    };
}

TEST (HostEditor, OpensAtItsDefaultSizeAndCloses)
{
    SettingsGuard guard;

    auto instance = host::load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        host::pumpMessages (300);

        EXPECT_EQ (editor->getWidth(), 1344);
        EXPECT_EQ (editor->getHeight(), 756);
    }

    host::pumpMessages (100);
}
