/*
 * Pins down which XML texts the check lets through to JUCE's parser and which it must refuse.
 * Trees built at random and written out by JUCE, along with fixed samples, cover what has to pass;
 * misplaced processing instructions, DOCTYPEs, foreign references, broken UTF-8 and deep nesting
 * are among what must not. The tests on the fixture carry the same decision over to files, where
 * parseFile answers a refusal with null and acceptsPropertiesFile also judges XML held inside
 * stored values. The random seeds are fixed, so a failure repeats.
 */
#include "engine/XmlTextCheck.h"
#include "HostileInputs.h"
#include "RandomValueTrees.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using vx::XmlTextCheck;
    using namespace testing_support;

    bool accepts (const juce::String& text)
    {
        return XmlTextCheck::accepts (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Goes through acceptsFileContent, the entry for raw file bytes, where a byte order mark may
    // come first. The size is given by hand so that a sample can hold bytes after a NUL.
    bool acceptsBytes (const char* bytes, size_t size)
    {
        return XmlTextCheck::acceptsFileContent (bytes, size);
    }

    // strlen stops at the first NUL, so a sample with a NUL inside has to use acceptsBytes
    // instead.
    bool acceptsText (const char* text)
    {
        return XmlTextCheck::accepts (text, std::strlen (text));
    }

    bool acceptsBytes (const juce::MemoryBlock& bytes)
    {
        return XmlTextCheck::acceptsFileContent (bytes.getData(), bytes.getSize());
    }

    // An element tree with names, attribute values and texts of every kind JUCE writes.
    // JUCE cannot write an element that follows a text on a single line.
    std::unique_ptr<juce::XmlElement> randomElement (juce::Random& random, int levels, bool withTexts = true)
    {
        // Names run from e0 to e2, and about half carry a suffix with a colon, a hyphen and a dot,
        // which XML also allows in names.
        auto element = std::make_unique<juce::XmlElement> ("e" + juce::String (random.nextInt (3)) + (random.nextBool() ? ":x-y.z" : ""));

        // The count is drawn once, as the loop starts: a draw of 3 runs the body with i at 2, 1
        // and 0, and a draw of 0 skips it.
        for (int i = random.nextInt (4); --i >= 0;)
            element->setAttribute (randomName (random), randomText (random));

        // levels counts this element too, so 1 gives an element without children, and the
        // recursion ends because each child gets one level less.
        if (levels > 1)
        {
            for (int i = random.nextInt (4); --i >= 0;)
            {
                // withTexts is handed down so that a tree meant for a single line has no text at
                // any level. The parent takes over the child, hence the release.
                if (withTexts && random.nextBool())
                    element->addTextElement (randomText (random));
                else
                    element->addChildElement (randomElement (random, levels - 1, withTexts).release());
            }
        }

        return element;
    }

    struct XmlTextCheckFiles : public ::testing::Test
    {
        XmlTextCheckFiles() { folder.createDirectory(); }
        ~XmlTextCheckFiles() override { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File write (const juce::String& name, const void* bytes, size_t size) const
        {
            const auto target = file (name);
            // An ASSERT returns without a value and cannot stand in a function that returns a
            // file, so a failed write is only recorded here.
            EXPECT_TRUE (target.replaceWithData (bytes, size));
            return target;
        }

        juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
        {
            return write (name, bytes.getData(), bytes.getSize());
        }

        juce::File writeText (const juce::String& name, const juce::String& text) const
        {
            return write (name, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        // The name is the same for each test, so the destructor has to clear the folder before the
        // next test fills it.
        const juce::File folder = temporaryHome().getChildFile ("xml-check");
    };
} // namespace

TEST (XmlTextCheck, AcceptsEveryDocumentJuceWritesWithinTheDepth)
{
    juce::Random random (7321);

    for (int i = 0; i < 1000; ++i)
    {
        const auto levels = 1 + random.nextInt (6);
        const auto withTexts = randomElement (random, levels);
        const auto withoutTexts = randomElement (random, levels, false);

        for (const auto& text : { withTexts->toString(), withTexts->toString (juce::XmlElement::TextFormat().withoutHeader()), withoutTexts->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) })
        {
            SCOPED_TRACE (text);
            EXPECT_TRUE (accepts (text));
        }
    }

    // The limit itself still passes; one level more is refused in the test of refusals below.
    EXPECT_TRUE (accepts (deeplyNestedXml (XmlTextCheck::maximumDepth)));

    // What the editor's settings file and the XML presets are written from.
    juce::ValueTree state ("avpts", { { "presetName", "Lead \xc3\xa9" } });
    state.appendChild (juce::ValueTree ("PARAM", { { "id", "gain" }, { "value", 0.75 } }), nullptr);
    EXPECT_TRUE (accepts (state.createXml()->toString()));
}

TEST (XmlTextCheck, AcceptsWhatJuceParsesSafely)
{
    // Passing does not mean well formed: the mismatched end tag, the plain text and the leftovers
    // after the root are here because JUCE gets through them. The long decimal reference to 65 has
    // one zero fewer than the one refused in the next test, so the pair marks the limit on its
    // length.
    const char* const texts[] = {
        "",
        "   \r\n",
        "not xml at all",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand --><?instruction before the root?>\n<a/>",
        "<a b='single' c=\"double\"\n   d = \"spaced\"/>",
        "<a>text <![CDATA[<?not an instruction?> & <b>]]> <!-- <?nor this?> --> more</a>",
        "<a t=\"&AMP;&Lt;&quot;&apos;&gt;\">&#233;&#x1F3B8;&#x0041;&#000000000065;&#10;</a>",
        "<a>\xc3\xa9\xe4\xb8\xad\xf0\x9f\x8e\xb8</a>",
        "<a></b>",
        "<a/><?after the root?>&nonsense; <<<",
        "<a><b></b><c/></a> text after the root, which JUCE does not read",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (acceptsText (text));
    }

    // The text ends at its first NUL, as it does for JUCE.
    EXPECT_TRUE (acceptsBytes ("<a/>\0\xff\xfe<b", 9));
    // A UTF-8 byte order mark takes three of the seven bytes. The two bytes in the next check are
    // a UTF-16 mark with no text after it.
    EXPECT_TRUE (acceptsBytes ("\xef\xbb\xbf<a/>", 7));
    EXPECT_TRUE (acceptsBytes ("\xff\xfe", 2));
}

TEST (XmlTextCheck, RefusesWhatMakesJuceLoopOverReadOrRecurseTooDeep)
{
    // The references and the byte samples meet the same Unicode limits: D800 is a surrogate and
    // 110000 lies one past the last code point, and both come back as raw bytes, ed a0 80 and f4
    // 90 80 80. The pair c0 af is an overlong form of a slash.
    const char* const texts[] = {
        // A processing instruction inside an element, with text after it.
        "<a><?p?>x</a>",
        "<a>text<?p?></a>",
        // A DOCTYPE names files and entities that JUCE reads and expands.
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
        // References other than JUCE's own.
        "<a>&e;</a>",
        "<a>&<b/>;</a>",
        "<a b=\"&#0;\"/>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#x;</a>",
        "<a>&#;</a>",
        "<a>&#12a;</a>",
        "<a>&#x123456789;</a>",
        "<a>&#0000000000065;</a>",
        "<a>&#x41",
        "<a b=\"&",
        // Not UTF-8.
        "<a>\xc3</a>",
        "<a>\x80</a>",
        "<a>\xc0\xaf</a>",
        "<a>\xed\xa0\x80</a>",
        "<a>\xf4\x90\x80\x80</a>",
        "<a/>\xff",
        // Where JUCE stops with an error, or reads on in ways of its own.
        "<!-- unterminated",
        "<?xml version=\"1.0\"",
        "<a><![CDATA[x</a>",
        "<a b=\"x/>",
        "<a b=\"1\"",
        "<a>text",
        "<a></a",
        "< a/>",
        "<a b/>",
        "<a b=c/>",
        "<a <!-- c --> b=\"1\"/>",
        "<!doctype a><a/>",
        "<a \xc3\xa9=\"1\"/>",
        "\xe3\x80\x80<a/>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (acceptsText (text));
    }

    EXPECT_FALSE (accepts (deeplyNestedXml (100000)));
    EXPECT_FALSE (accepts (deeplyNestedXml (XmlTextCheck::maximumDepth + 1)));
    // A mark and four characters of two bytes each make ten bytes of UTF-16.
    EXPECT_FALSE (acceptsBytes ("\xfe\xff\0<\0a\0/\0>", 10));
    // The byte e2 opens a character of three bytes, but a NUL stands where the third should be, so
    // the text ends inside the character. The size of 7 takes in the NUL that closes the literal.
    EXPECT_FALSE (acceptsBytes ("<a>\xe2\x82\0", 7));

    for (const auto* name : { "xml_hang_min.preset", "xml_overread_39B.preset", "settings_hang.settings", "settings_overread.settings" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (acceptsBytes (foundInput ("xml", name)));
    }
}

TEST_F (XmlTextCheckFiles, ParsesAFileAsJuceDoesOnlyWhenTheCheckAcceptsIt)
{
    juce::Random random (99);

    for (int i = 0; i < 100; ++i)
    {
        const auto element = randomElement (random, 1 + random.nextInt (5));
        const auto target = file ("Random.preset");
        ASSERT_TRUE (element->writeTo (target));

        const auto checked = XmlTextCheck::parseFile (target);
        const auto parsed = juce::XmlDocument (target).getDocumentElement();
        ASSERT_NE (checked, nullptr);
        ASSERT_NE (parsed, nullptr);
        // With false, the order of the attributes has to match as well.
        EXPECT_TRUE (checked->isEquivalentTo (parsed.get(), false));
    }

    EXPECT_EQ (XmlTextCheck::parseFile (write ("Hang.preset", foundInput ("xml", "xml_hang_min.preset"))), nullptr);
    EXPECT_EQ (XmlTextCheck::parseFile (writeText ("Deep.preset", deeplyNestedXml (100000))), nullptr);
    // A missing file and a directory give null just as a refused text does, so a caller cannot
    // tell these cases apart by the result.
    EXPECT_EQ (XmlTextCheck::parseFile (file ("Missing.preset")), nullptr);
    EXPECT_EQ (XmlTextCheck::parseFile (folder), nullptr);

    // Larger than any preset: refused unread, however well formed.
    const auto large = file ("Large.preset");
    {
        // The inner scope closes the stream, so the file has its full size on disk before
        // parseFile looks at it. The spaces alone reach the limit and the seven bytes of tags go
        // past it.
        juce::FileOutputStream out (large);
        out << "<a>";
        out.writeRepeatedByte (' ', static_cast<size_t> (XmlTextCheck::maximumFileSize));
        out << "</a>";
    }
    EXPECT_EQ (XmlTextCheck::parseFile (large), nullptr);
}

TEST_F (XmlTextCheckFiles, PropertiesFilesPassOnlyWhenJuceCanOpenAndSaveThemSafely)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Duzodu";
    options.filenameSuffix = "settings";
    // An absolute path here puts the settings file in the fixture's folder, which is deleted
    // afterwards, and not among the user's own settings.
    options.folderName = folder.getFullPathName();

    const auto settings = options.getDefaultFile();
    // There is no file yet, and that passes, unlike in parseFile, where a missing file gives null.
    EXPECT_TRUE (XmlTextCheck::acceptsPropertiesFile (settings));

    {
        // JUCE writes a value that holds XML as an element of its own.
        juce::PropertiesFile written (options);
        written.setValue ("sizeRatio", 0.5);
        written.setValue ("layout", "<panel side=\"left\"><knob/></panel>");
        written.setValue ("note", "plain & \"quoted\" <text>");
        ASSERT_TRUE (written.save());
    }

    EXPECT_TRUE (XmlTextCheck::acceptsPropertiesFile (settings));

    // PROP and CPRP open JUCE's two binary formats for properties, plain and compressed, so those
    // two refusals have nothing to do with XML.
    const NamedInput refused[] = {
        { "Hang", foundInput ("xml", "settings_hang.settings") },
        { "OverRead", foundInput ("xml", "settings_overread.settings") },
        { "Binary", juce::MemoryBlock ("PROP\xff\xff\xff\x7f", 8) },
        { "CompressedBinary", juce::MemoryBlock ("CPRP\x1f\x8b", 6) },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        write (settings.getFileName(), c.bytes);
        EXPECT_FALSE (XmlTextCheck::acceptsPropertiesFile (settings));
    }

    // Stored values that JUCE parses again when it saves the file.
    for (const auto* text : { "<PROPERTIES><VALUE name=\"k\" val=\"&lt;a&gt;&lt;?p?&gt;x&lt;/a&gt;\"/></PROPERTIES>",
                              "<PROPERTIES><VALUE name=\"k\" val=\"&lt;a&gt;&#xD800;&lt;/a&gt;\"/></PROPERTIES>" })
    {
        // The first value, once unescaped, is <a><?p?>x</a>, which the list of refused texts above
        // also holds, although the file around it is plain.
        SCOPED_TRACE (text);
        writeText (settings.getFileName(), text);
        EXPECT_FALSE (XmlTextCheck::acceptsPropertiesFile (settings));
    }

    // JUCE reads this value back by writing it on one line, and crashes doing so.
    writeText (settings.getFileName(), "<PROPERTIES><VALUE name=\"k\"><a>text<b><c/></b></a></VALUE></PROPERTIES>");
    EXPECT_FALSE (XmlTextCheck::acceptsPropertiesFile (settings));

    juce::String deepValue;

    // The file itself is only two elements deep; the hundred opening tags appear once the value is
    // unescaped.
    for (int i = 0; i < 100; ++i)
        deepValue << "&lt;e&gt;";

    writeText (settings.getFileName(), "<PROPERTIES><VALUE name=\"k\" val=\"" + deepValue + "\"/></PROPERTIES>");
    EXPECT_FALSE (XmlTextCheck::acceptsPropertiesFile (settings));

    // Beyond the 8 KiB that JUCE reads first, even a file that JUCE wrote.
    {
        juce::PropertiesFile written (options);
        // The 9000 characters alone exceed 8192 bytes, before the markup around them is counted.
        written.setValue ("long", juce::String::repeatedString ("x", 9000));
        ASSERT_TRUE (written.save());
    }

    EXPECT_FALSE (XmlTextCheck::acceptsPropertiesFile (settings));
}
