/*
 * Opens real editors on prepared settings files and checks the size they take and what is in the
 * file afterwards. The fixture points the editor class at a folder inside the temporary home
 * before a test creates an editor, and resets it at the end. Each editor lives in its own block,
 * because the file is read back only once the editor is gone.
 */
#include "HostileInputs.h"
#include "TestEnvironment.h"
#include "editor/VirozadedAudioProcessorEditor.h"
#include "processor/VirozadedAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using namespace testing_support;

    juce::MemoryBlock bytesOf (const char* text)
    {
        // Leaves out the terminating NUL, which is not part of the file's text.
        return { text, std::strlen (text) };
    }

    struct EditorSettings : public ::testing::Test
    {
        EditorSettings()
        {
            folder.deleteRecursively();
            VirozadedAudioProcessorEditor::setSettingsFolder (folder);
        }

        ~EditorSettings() override
        {
            VirozadedAudioProcessorEditor::setSettingsFolder ({});
            folder.deleteRecursively();
        }

        juce::PropertiesFile::Options options() const
        {
            juce::PropertiesFile::Options o;
            o.applicationName = "Duzodu";
            o.filenameSuffix = "settings";
            // An absolute path, which takes the place of the base folder JUCE would choose, so the
            // file lies directly in the test's folder.
            o.folderName = folder.getFullPathName();
            o.commonToAllUsers = true;
            return o;
        }

        const juce::File folder = temporaryHome().getChildFile ("hostile-settings");
        VirozadedAudioProcessor processor;
    };
} // namespace

TEST_F (EditorSettings, ARefusedSettingsFileIsHandledLikeAMissingOne)
{
    const auto settingsFile = options().getDefaultFile();
    const auto deep = deeplyNestedXml (100000, "PROPERTIES");

    const NamedInput files[] = {
        { "EndlessLoop", foundInput ("xml", "settings_hang.settings") },
        { "OverRead", foundInput ("xml", "settings_overread.settings") },
        { "Nested100000Deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        // Values that JUCE parses again when it saves, or writes out again when it loads.
        { "ValueThatLoops", bytesOf ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/>"
                                     "<VALUE name=\"k\" val=\"&lt;a&gt;&lt;?p?&gt;x&lt;/a&gt;\"/></PROPERTIES>") },
        { "ValueThatCrashesWhenWritten", bytesOf ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/>"
                                                  "<VALUE name=\"k\"><a>text<b><c/></b></a></VALUE></PROPERTIES>") },
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (settingsFile.replaceWithData (file.bytes.getData(), file.bytes.getSize()));

        {
            VirozadedAudioProcessorEditor editor (processor);
            // 3840 x 2160 at a ratio of 0.35. Two of the files hold a readable 0.5, which would
            // give 1920 x 1080, so this size shows that the whole file was refused.
            EXPECT_EQ (editor.getWidth(), 1344);
            EXPECT_EQ (editor.getHeight(), 756);
        }

        // As for a missing file, the editor's size has been kept for the next one.
        juce::PropertiesFile kept (options());
        // The ratio is divided as float and then widened, because 0.35 as a double is a slightly
        // different number and the comparison is exact.
        EXPECT_EQ (kept.getDoubleValue ("sizeRatio"), static_cast<double> (1344.0f / 3840.0f));
        folder.deleteRecursively();
    }
}

TEST_F (EditorSettings, SettingsFilesJuceWroteStillOpenTheEditorAtTheirSize)
{
    {
        // Its own block, so this object is gone before the editor opens the file.
        juce::PropertiesFile written (options());
        written.setValue ("sizeRatio", 0.5);
        // A value that is itself XML must come back as the same text after the editor has used the
        // file.
        written.setValue ("layout", "<panel side=\"left\"><knob/></panel>");
        ASSERT_TRUE (written.save());
    }

    {
        VirozadedAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1920);
        EXPECT_EQ (editor.getHeight(), 1080);
    }

    juce::PropertiesFile kept (options());
    EXPECT_EQ (kept.getValue ("layout"), "<panel side=\"left\"><knob/></panel>");
}
