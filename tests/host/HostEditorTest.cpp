#include "PluginHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    // The editor keeps its size in JUCE's settings file common to all users: on Linux
    // /var/.Duzodu/Duzodu.settings, or the user's own ~/.Duzodu when /var cannot be
    // written. The user's home is a temporary one here; the common folder is the real one.
    const juce::File settingsFolder { "/var/.Duzodu" };

    // Every file and folder below a folder, with each file's bytes.
    struct FolderContent
    {
        static FolderContent of (const juce::File& folder)
        {
            FolderContent content;
            content.exists = folder.isDirectory();

            if (content.exists)
            {
                for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                {
                    const auto path = entry.getFile().getRelativePathFrom (folder);

                    if (entry.isDirectory())
                        content.folders.add (path);
                    else
                        entry.getFile().loadFileAsData (content.files[path]);
                }
            }

            content.folders.sort (false);
            return content;
        }

        // Puts the folder back as it was: what was not there goes, what was there
        // comes back byte for byte.
        void restore (const juce::File& folder) const
        {
            if (! exists)
            {
                folder.deleteRecursively();
                return;
            }

            const auto now = of (folder);

            for (const auto& [path, bytes] : now.files)
                if (files.count (path) == 0)
                    folder.getChildFile (path).deleteFile();

            for (const auto& path : now.folders)
                if (! folders.contains (path))
                    folder.getChildFile (path).deleteRecursively();

            folder.createDirectory();

            for (const auto& path : folders)
                folder.getChildFile (path).createDirectory();

            for (const auto& [path, bytes] : files)
            {
                const auto file = folder.getChildFile (path);

                // JUCE deletes a file that it is asked to fill with nothing.
                if (bytes.isEmpty())
                {
                    file.deleteFile();
                    file.create();
                }
                else
                {
                    file.replaceWithData (bytes.getData(), bytes.getSize());
                }
            }
        }

        bool operator== (const FolderContent& other) const
        {
            return exists == other.exists && folders == other.folders && files == other.files;
        }

        bool exists = false;
        juce::StringArray folders;
        std::map<juce::String, juce::MemoryBlock> files;
    };

    // Puts the folder back as the guard found it, and says so when it could not.
    class FolderGuard
    {
    public:
        explicit FolderGuard (const juce::File& folderToKeep)
            : folder (folderToKeep)
            , found (FolderContent::of (folder))
        {
        }

        ~FolderGuard()
        {
            found.restore (folder);
            EXPECT_TRUE (FolderContent::of (folder) == found) << folder.getFullPathName() << " was not put back";
        }

    private:
        const juce::File folder;
        const FolderContent found;
    };

    void storeRatio (double ratio)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Duzodu";
        options.filenameSuffix = "settings";
        options.commonToAllUsers = true;

        juce::PropertiesFile file (options);
        ASSERT_EQ (file.getFile(), settingsFolder.getChildFile ("Duzodu.settings"));
        file.setValue ("sizeRatio", ratio);
        ASSERT_TRUE (file.save());
    }
}

// Through the real bundle: the editor opens at the size that the common settings file
// holds, or at its default without one, and the settings folder ends as it began.
TEST (HostEditor, OpensAtTheStoredSizeAndLeavesTheSettingsFolderAsItFoundIt)
{
    const FolderGuard original (settingsFolder);
    const auto canArrange = settingsFolder.getParentDirectory().hasWriteAccess();

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        int width, height;
    } cases[] = {
        { "without the folder", [] { settingsFolder.deleteRecursively(); }, 1344, 756 },
        { "with the folder but not the file",
          []
          {
              settingsFolder.deleteRecursively();
              ASSERT_TRUE (settingsFolder.getChildFile ("Other.settings").create());
          },
          1344, 756 },
        { "with a stored ratio beside another file",
          []
          {
              settingsFolder.deleteRecursively();
              ASSERT_TRUE (settingsFolder.getChildFile ("Notes").createDirectory());
              ASSERT_TRUE (settingsFolder.getChildFile ("Notes/kept.txt").replaceWithText ("kept"));
              storeRatio (0.4);
          },
          1536, 864 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Without write access the folder stays as it is, and only the open and close are checked.
        if (canArrange)
            c.arrange();

        const FolderGuard arranged (settingsFolder);
        auto instance = host::load();
        ASSERT_NE (instance, nullptr);
        EXPECT_TRUE (instance->hasEditor());

        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
            host::pumpMessages (300);

            if (canArrange)
            {
                EXPECT_EQ (editor->getWidth(), c.width);
                EXPECT_EQ (editor->getHeight(), c.height);
            }
        }

        host::pumpMessages (100);

        if (! canArrange)
            break;
    }
}
