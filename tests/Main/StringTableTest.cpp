/*
 * Checks how localized text tables are read from disk and what choosing a language changes. The
 * fixture builds a scratch art folder with a German text directory, and each test writes the table
 * bytes it needs there before loading. Some tests load one file straight into a local table; the
 * others go through SetLanguage and then look at the global table, the registered art paths and
 * the message boxes shown. Those globals outlive a test, so the fixture resets them around each
 * one.
 */
#include "outside/Base/StringTable.h"
#include "Main/Main.h"
#include "MainTestSupport.h"
#include "outside/Imagra/Imagra.h"

#include <algorithm>

namespace
{

// The UTF-8 byte order mark. A table without it still loads but raises a warning box, so tests
// that expect no box must start their file with it.
const std::string c_strBom = "\xEF\xBB\xBF";

class StringTableTest : public ::testing::Test
{
protected:
    StringTableTest() : m_app({u"/opt/grunk/grunk"})
    {
        m_strArt = m_scratch.MakeArtFolder();
        Imagra::ClearArtPaths();
        Imagra::SetPrimaryArtPath(Wide(m_strArt), false);
        std::filesystem::create_directories(m_strArt + "text/German");
        g_strAffiliate = Base::CString();
    }
    // Drops the table that SetLanguage put in force; the English test relies on finding none.
    ~StringTableTest() override { Base::SetLocalizedMode(nullptr); }

    void WriteTable(const std::string& strFile, const std::string& strBytes)
    {
        WriteBytes(m_strArt + "text/German/" + strFile, strBytes);
    }

    CProgramScratch m_scratch;
    CTestApp m_app;
    std::string m_strArt;
};

// Gives a missing key a visible marker, so it can't be mistaken for an empty text.
std::string Text(const Base::CStringTable& table, const char16_t* pszKey)
{
    const Base::CString* p = table.Find(pszKey);
    return p ? Narrow(*p) : "<none>";
}

} // namespace

TEST_F(StringTableTest, EncodingsAreReadOrRefused)
{
    struct SCase
    {
        const char* pszName;
        std::string strBytes;
        bool bLoads;
        const char* pszCaption; // the box shown, or null
    };
    // The UTF-16 cases pass an explicit length because their zero bytes would otherwise end the
    // string: 2 bytes of mark plus 6 characters of 2 bytes make 14.
    const SCase aCases[] = {
        {"utf-8 with a mark", c_strBom + "Yes = Ja\n", true, nullptr},
        {"utf-8 without a mark", "Yes = Ja\r\n", true, "String Table Warning"},
        {"utf-16 little-endian", std::string("\xFF\xFEY\0e\0s\0=\0J\0a\0", 14), true, nullptr},
        {"utf-16 big-endian", std::string("\xFE\xFF\0Y\0e\0s", 8), false, "String Table Error"},
        {"malformed line", c_strBom + "Yes = Ja\nno separator here\n", false, "String Table Error"},
    };
    for (const SCase& test : aCases)
    {
        WriteTable("Main.txt", test.strBytes);
        Base::CStringTable table;
        CMessageBoxRecorder boxes;
        EXPECT_EQ(LoadStringTable(table, u"German", u"Main.txt"), test.bLoads) << test.pszName;
        if (test.bLoads)
        {
            EXPECT_EQ(Text(table, u"Yes"), "Ja") << test.pszName;
        }
        // Stays empty when no caption is given, so the comparison also fails on an unexpected or
        // repeated box.
        std::vector<std::string> aExpected;
        if (test.pszCaption)
            aExpected.push_back(test.pszCaption);
        EXPECT_EQ(boxes.Captions(), aExpected) << test.pszName;
    }
}

TEST_F(StringTableTest, TextsAreTrimmedAndEscaped)
{
    // In the file the second value reads a\nb\\c, which loads as a line break and a single
    // backslash. The comment and the blank line add no entry, hence the count of 2.
    WriteTable("Main.txt", c_strBom + "# a comment\n\n  Grunk_Title =  Grunk  Deutsch \nTwo = a\\nb\\\\c\n");
    Base::CStringTable table;
    ASSERT_TRUE(LoadStringTable(table, u"German", u"Main.txt"));
    EXPECT_EQ(Text(table, u"Grunk_Title"), "Grunk  Deutsch");
    EXPECT_EQ(Text(table, u"Two"), "a\nb\\c");
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(StringTableTest, LoadingStopsAtTheFirstMissingFileAndKeepsTheEarlierOnes)
{
    // The fifth table is missing: the first four are in force, the last seven never read.
    for (int i = 0; i < 12; ++i)
        if (i != 4)
            WriteTable(Narrow(c_apszStringTables[i]),
                       c_strBom + "Key" + std::to_string(i) + " = Text" + std::to_string(i) + "\n");
    CMessageBoxRecorder boxes;
    SetLanguage(u"German");
    const Base::CStringTable& table = GetStringTable();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(table.Find(Wide("Key" + std::to_string(i))) != nullptr, i < 4) << i;
    EXPECT_EQ(boxes.Captions(), std::vector<std::string>{"String Table Error"});
    EXPECT_EQ(Base::GetLocalizedTable(), &table);
    EXPECT_EQ(Narrow(Base::Localize(u"Key2")), "Text2");
}

TEST_F(StringTableTest, EnglishReadsNoTableButRegistersItsArt)
{
    CMessageBoxRecorder boxes;
    SetLanguage(u"eNgLiSh");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Base::GetLocalizedTable(), nullptr);
    // Must stop the test on failure, since the next line reads entry 0.
    ASSERT_EQ(Imagra::CountArtPaths(), 1);
    EXPECT_EQ(Narrow(Imagra::GetArtPathAt(0)), m_strArt + "eNgLiSh/");
}

TEST_F(StringTableTest, PolishEditionForcesPolish)
{
    std::filesystem::create_directories(m_strArt + "text/Polish");
    g_strAffiliate = u"polish";
    {
        CMessageBoxRecorder boxes;
        SetLanguage(u"Polish");
        std::vector<std::string> aCaptions = boxes.Captions();
        // Counts just the notices, because the Polish folder holds no tables and other boxes may
        // appear.
        EXPECT_EQ(std::count(aCaptions.begin(), aCaptions.end(), "Notice"), 0);
    }
    CMessageBoxRecorder boxes;
    SetLanguage(u"German");
    ASSERT_FALSE(boxes.Captions().empty());
    EXPECT_EQ(boxes.Captions()[0], "Notice");
    // Looks at the last path, as the earlier SetLanguage call may have registered its own.
    EXPECT_EQ(Narrow(Imagra::GetArtPathAt(Imagra::CountArtPaths() - 1)), m_strArt + "English/");
}
