/*
 * Loads option files into a running application and compares the argument list that results. Each
 * line becomes a switch and, if it has one, a value, which are appended behind the real command
 * line. The tests cover three encodings, both settings of the dash option and a missing file.
 */
#include "BedroxTestSupport.h"

using Strings = std::vector<std::string>;

namespace
{

// Covers the awkward lines: a comment, a blank line, a trailing comment, a switch that already has
// its dash, padding around a name, two spaces before a value, and a last line without a line
// break.
const char* const c_pszOptions = "; a comment line\r\n"
                                 "   \r\n"
                                 "res 3 ; large screen\r\n"
                                 "-windowed\r\n"
                                 "  nolog  \r\n"
                                 "size  800 600\r\n"
                                 "-port 123";

// A line splits at the first space behind the name, and the rest stays one argument: "size  800
// 600" gives "-size" and " 800 600", with the second space kept.
const Strings c_aExpected = {"grunk", "-port", "9", "-res", "3", "-windowed", "-nolog", "-size", " 800 600",
                             "-port", "123"};

// Works for ASCII only: each character becomes its own byte followed by a zero high byte, after
// the little-endian byte order mark.
std::string Utf16LE(const std::string& strAscii)
{
    std::string s = "\xFF\xFE";
    for (char ch : strAscii)
    {
        s += ch;
        s += '\0';
    }
    return s;
}

} // namespace

TEST(OptionsFile, EveryEncodingGivesTheSameSwitches)
{
    CScratchFolder folder;
    const std::pair<const char*, std::string> aFiles[] = {
        {"ansi.txt", c_pszOptions},
        {"utf8.txt", std::string("\xEF\xBB\xBF") + c_pszOptions},
        {"utf16.txt", Utf16LE(c_pszOptions)},
    };
    for (const auto& [pszName, strBytes] : aFiles)
    {
        SCOPED_TRACE(pszName);
        WriteBytes(pszName, strBytes);
        // A new app for each file, since loading appends to the arguments and a second load would
        // add to the first.
        CTestApp app({u"grunk", u"-port", u"9"});
        ASSERT_TRUE(app->LoadOptionsFile(Wide(pszName), ';', true));
        EXPECT_EQ(app.Args(), c_aExpected);
        // The real command line keeps its value.
        EXPECT_EQ(Narrow(app->GetArgValue(u"-port")), "9");
    }
}

TEST(OptionsFile, WithoutDashesLinesStayAsTheyAre)
{
    CScratchFolder folder;
    WriteBytes("opts.txt", "windowed # comment\nmap two words\n");
    CTestApp app({u"grunk"});
    ASSERT_TRUE(app->LoadOptionsFile(u"opts.txt", '#', false));
    // Without the dash option the name still splits from its value: "map two words" gives two
    // arguments, not three.
    EXPECT_EQ(app.Args(), (Strings{"grunk", "windowed", "map", "two words"}));
}

TEST(OptionsFile, MissingFileAddsNothing)
{
    CScratchFolder folder;
    CTestApp app({u"grunk"});
    EXPECT_FALSE(app->LoadOptionsFile(u"missing.txt", ';', true));
    EXPECT_EQ(app.Args(), (Strings{"grunk"}));
}
