#include "Bedrox/XmlRead.h"

#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Bedrox;

namespace
{

std::string ToUtf8(const Base::CString& str)
{
    Base::CAnsiString strUtf8 = str.ToUTF8();
    return std::string(strUtf8.c_str(), size_t(strUtf8.Length()));
}

class CRecordingSink : public IXmlReadSink
{
public:
    void OnError(Base::CString strText) override { m_aErrors.push_back(ToUtf8(strText)); }
    std::vector<std::string> m_aErrors;
};

struct XmlReadTest : ::testing::Test
{
    std::unique_ptr<IXmlRead> Read(const std::string& strDocument)
    {
        Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
        return std::unique_ptr<IXmlRead>(IXmlRead::Create(buffer, &sink, u"test.xml"));
    }
    CRecordingSink sink;
};

TEST_F(XmlReadTest, WalksNestedElementsAndReadsTypedAttributes)
{
    auto p = Read("<?xml version=\"1.0\"?>\n<root>\n <players count=\"2\">\n"
                  "  <player name=\"Ann\" team=\"1\" speed=\"1.5\"/>\n"
                  "  <player name=\"Bob\" team=\"2\" speed=\"2.25\"><unit x=\"7\"/></player>\n"
                  " </players>\n</root>\n");
    p->BeginRequired("players");
    EXPECT_EQ(p->ReadInt("count"), 2);
    std::vector<std::string> aNames;
    while (p->Begin("player"))
    {
        aNames.push_back(ToUtf8(p->ReadString("name")));
        EXPECT_EQ(p->ReadInt("team"), int(aNames.size()));
        EXPECT_DOUBLE_EQ(p->ReadDouble("speed"), aNames.size() == 1 ? 1.5 : 2.25);
        if (p->Begin("unit"))
        {
            EXPECT_EQ(p->ReadInt("x"), 7);
            p->End("unit");
        }
        p->End("player");
    }
    p->End("players");
    EXPECT_EQ(aNames, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
    EXPECT_TRUE(p->GetErrorText().IsEmpty());
}

TEST_F(XmlReadTest, TopElementNotNamedRootLeavesNothingEntered)
{
    auto p = Read("<map width=\"5\"/>");
    p->BeginRequired("players");
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0], "\"players\" is missing while reading test.xml");
    EXPECT_EQ(ToUtf8(p->GetErrorText()), sink.m_aErrors[0]);
}

TEST_F(XmlReadTest, EmptyElementsWithAndWithoutBlankBeforeSlash)
{
    for (const char* pszElement : {"<a b=\"1\"/>", "<a b=\"1\" />"})
    {
        SCOPED_TRACE(pszElement);
        sink.m_aErrors.clear();
        auto p = Read(std::string("<root>") + pszElement + "<c x=\"2\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        EXPECT_EQ(p->ReadInt("b"), 1);
        p->End("a");
        // End of an empty element does not move on: the sibling is still ahead.
        ASSERT_TRUE(p->Begin("c"));
        EXPECT_EQ(p->ReadInt("x"), 2);
        p->End("c");
        p->End("root");
        EXPECT_TRUE(sink.m_aErrors.empty());
    }
}

// The grammar mission files are written for, where it differs from standard XML: each document
// holds one element under root, found by the name it gets, with the attributes it gets.
TEST_F(XmlReadTest, TheReadersOwnGrammar)
{
    struct SCase
    {
        const char* pszWhat;
        const char* pszElement; // inside <root>...</root>
        const char* pszName;
        std::vector<std::pair<const char*, const char*>> aAttributes;
    };
    const SCase aCases[] = {
        {"a tab ends no name", "<a\tb=\"1\"/>", "a\tb=\"1\"", {}},
        {"nor does a line break", "<a\nb=\"1\"></a\nb=\"1\">", "a\nb=\"1\"", {}},
        {"a space does", "<a b=\"1\"></a>", "a", {{"b", "1"}}},
        {"the '/' of an empty tag is no part of the name", "<a/>", "a", {}},
        {"single quotes do not delimit", "<a v='say \"hi\"' w=\"x\"/>", "a", {{"v", "hi"}, {"' w", "x"}}},
        {"text without '=' is ignored", "<a flag b=\"1\" tail/>", "a", {{"flag b", "1"}}},
        {"a value runs to its closing quote", "<a b = \"x/y\"/>", "a", {{"b", "x/y"}}},
        {"a value starts behind the next quote", "<a b=1 c=\"2\"/>", "a", {{"b", "2"}}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        sink.m_aErrors.clear();
        auto p = Read(std::string("<root>") + c.pszElement + "</root>");
        ASSERT_TRUE(p->Begin(c.pszName));
        for (const auto& [pszAttribute, pszValue] : c.aAttributes)
            EXPECT_EQ(ToUtf8(p->ReadString(pszAttribute, "-")), pszValue) << pszAttribute;
        if (c.aAttributes.empty())
        {
            EXPECT_EQ(ToUtf8(p->ReadString("b", "-")), "-");
        }
        p->End(c.pszName);
        p->End("root");
        EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
    }
}

// "<!" opens a start tag whose name begins with '!': a comment is an element "!--" that is never
// closed, so what follows it stands one level deeper. "<?...>" is skipped to its '>'.
TEST_F(XmlReadTest, CommentIsAnElementOneLevelDeeper)
{
    auto p = Read("<?xml version=\"1.0\"?><root><a x=\"1\"/><!-- note --><a x=\"2\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("x"), 1);
    p->End("a");
    EXPECT_FALSE(p->Begin("a")) << "the second a lies inside the comment";
    ASSERT_TRUE(p->Begin("!--"));
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("x"), 2);
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
}

// Each '&' replaces its entity all over the value, and the scan goes on two characters behind it.
TEST_F(XmlReadTest, EntitiesAreReplacedAllOverTheValue)
{
    struct SCase
    {
        const char* pszValue;
        const char* pszDecoded;
    };
    const SCase aCases[] = {
        {"a &lt; b &gt; c", "a < b > c"},
        {"&quot; &apos;", "\" '"},
        {"&amp;lt;", "&lt;"},                // nested: replaced once
        {"&amp;quot; &quot;", "\" \""},     // the &quot; made of &amp; goes with the later one
        {"&lt;&gt;", "<&gt;"},               // the scan steps over the '&' that moved up
        {"&x; &nbsp;", "&x; &nbsp;"},        // other letters change nothing
        {"&amp", "&amp"},
        {"x&", "x&"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszValue);
        auto p = Read(std::string("<root><a v=\"") + c.pszValue + "\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        EXPECT_EQ(ToUtf8(p->ReadString("v")), c.pszDecoded);
    }
}

TEST_F(XmlReadTest, ReadBytesTakesLettersAToPAsDigits)
{
    auto p = Read("<root><a ok=\"aaff\" odd=\"aaf\" bad=\"azz\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    Base::CInBuffer buffer;
    p->ReadBytes(buffer, "ok");
    ASSERT_EQ(buffer.GetBytesLeft(), 2);
    EXPECT_EQ(buffer.GetUChar(), 0x00);
    EXPECT_EQ(buffer.GetUChar(), 0x55);
    EXPECT_TRUE(sink.m_aErrors.empty());

    Base::CInBuffer untouched("xyz", 3);
    p->ReadBytes(untouched, "odd");
    p->ReadBytes(untouched, "bad");
    EXPECT_EQ(untouched.GetBytesLeft(), 3);
    ASSERT_EQ(sink.m_aErrors.size(), 2u);
    EXPECT_EQ(sink.m_aErrors[0], "\"odd\" is invalid (while reading test.xml)");
    EXPECT_EQ(sink.m_aErrors[1], "\"bad\" is invalid (while reading test.xml)");
}

// How a level is found and left: an empty start tag gives no level, so Begin inside it finds the
// next sibling of that name; End stops at the next end tag of the innermost name, also an inner
// one of the same name; every pair of letters is a byte, kept to 8 bits.
TEST_F(XmlReadTest, LevelsAndBytesReadAsTheirWordsSay)
{
    {
        auto p = Read("<root><a/><b x=\"1\"/><b x=\"2\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        ASSERT_TRUE(p->Begin("b")) << "the sibling after <a/>";
        EXPECT_EQ(p->ReadInt("x"), 1);
        p->End("b");
        p->End("a");
        ASSERT_TRUE(p->Begin("b"));
        EXPECT_EQ(p->ReadInt("x"), 2);
        p->End("b");
    }
    {
        auto p = Read("<root><a><a></a><b y=\"3\"/></a><c/></root>");
        ASSERT_TRUE(p->Begin("a"));
        p->End("a"); // at the inner </a>: the reader stands among the outer a's children
        ASSERT_TRUE(p->Begin("b"));
        EXPECT_EQ(p->ReadInt("y"), 3);
        p->End("b");
        EXPECT_FALSE(p->Begin("c"));
    }
    struct SBytes
    {
        const char* pszText;
        std::vector<int> aBytes;
    };
    const SBytes aBytes[] = {
        {"aaff", {0x00, 0x55}},
        {"az", {25}},        // 0 x 16 + 25
        {"zz", {425 & 0xFF}}, // 25 x 16 + 25, kept to 8 bits
        {"AA", {(-32 * 16 - 32) & 0xFF}},
    };
    for (const SBytes& c : aBytes)
    {
        auto p = Read(std::string("<root><a v=\"") + c.pszText + "\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        Base::CInBuffer buffer;
        p->ReadBytes(buffer, "v");
        std::vector<int> aRead;
        while (buffer.GetBytesLeft() > 0)
            aRead.push_back(buffer.GetUChar());
        EXPECT_EQ(aRead, c.aBytes) << c.pszText;
    }
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
}

TEST_F(XmlReadTest, MissingAttributeMessageNamesThePath)
{
    auto p = Read("<root><map><a/></map><b empty=\"\"/></root>");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("left", 7), 7);
    EXPECT_EQ(ToUtf8(p->ReadString("left", "dflt")), "dflt");
    EXPECT_TRUE(sink.m_aErrors.empty()) << "the forms with a default report nothing";
    EXPECT_EQ(p->ReadInt("left"), 0);
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0], "\"left\" is missing from \"root/map\" while reading test.xml");
    p->BeginRequired("b");
    EXPECT_EQ(sink.m_aErrors.back(), "\"b\" is missing from \"root/map\" while reading test.xml");
    p->End("map");
    ASSERT_TRUE(p->Begin("b"));
    EXPECT_TRUE(p->GetAttribute("empty").IsEmpty());
    EXPECT_EQ(sink.m_aErrors.back(), "\"empty\" is missing from \"root/b\" while reading test.xml");
    EXPECT_EQ(ToUtf8(p->GetErrorText()), sink.m_aErrors[0]) << "the first error is kept";
}

TEST_F(XmlReadTest, PathTextKeepsTheLastFourNames)
{
    auto p = Read("<root><a><b><c><d/></c></b></a></root>");
    for (const char* psz : {"a", "b", "c", "d"})
        ASSERT_TRUE(p->Begin(psz));
    p->ReadString("x");
    EXPECT_EQ(sink.m_aErrors.back(), "\"x\" is missing from \"a/b/c/d\" while reading test.xml");
}

TEST_F(XmlReadTest, FirstOfTwoEqualAttributesWinsAndEndHidesParentAttributes)
{
    auto p = Read("<root><p a=\"1\" a=\"2\"><c/></p></root>");
    ASSERT_TRUE(p->Begin("p"));
    EXPECT_EQ(p->ReadInt("a"), 1);
    ASSERT_TRUE(p->Begin("c"));
    p->End("c");
    EXPECT_EQ(p->ReadInt("a", -1), -1);
}

TEST_F(XmlReadTest, FailedBeginLeavesTheNextSiblingCurrent)
{
    auto p = Read("<root><players><player n=\"1\"/><player n=\"2\"></player><note k=\"5\"/></players>"
                  "<map w=\"3\"/></root>");
    ASSERT_TRUE(p->Begin("players"));
    int cPlayers = 0;
    while (p->Begin("player"))
    {
        ++cPlayers;
        EXPECT_EQ(p->ReadInt("n"), cPlayers);
        p->End("player");
    }
    EXPECT_EQ(cPlayers, 2);
    // The sibling the failed search met is current, not entered: only its own name enters it.
    EXPECT_FALSE(p->Begin("other"));
    ASSERT_TRUE(p->Begin("note"));
    EXPECT_EQ(p->ReadInt("k"), 5);
    p->End("note");
    p->End("players");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("w"), 3);
    EXPECT_TRUE(sink.m_aErrors.empty());
}

TEST_F(XmlReadTest, SiblingLeftCurrentDoesNotOutliveItsParent)
{
    auto p = Read("<root><players><player/><note/></players><map w=\"3\"/></root>");
    ASSERT_TRUE(p->Begin("players"));
    while (p->Begin("player"))
        p->End("player");
    p->End("players");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("w"), 3);
}

TEST_F(XmlReadTest, BeginAfterTheLastElementStaysPut)
{
    auto p = Read("<root><a/></root>");
    ASSERT_TRUE(p->Begin("a"));
    p->End("a");
    EXPECT_FALSE(p->Begin("a"));
    EXPECT_FALSE(p->Begin("b"));
    p->End("root");
    EXPECT_TRUE(sink.m_aErrors.empty());
}

TEST_F(XmlReadTest, EmptyDocumentHasNoElements)
{
    for (const char* pszDocument : {"", "   \n", "\xef\xbb\xbf"})
    {
        auto p = Read(pszDocument);
        EXPECT_FALSE(p->Begin("root"));
        EXPECT_FALSE(p->Begin("a"));
    }
}

TEST_F(XmlReadTest, EndCallsThatDoNotMatchAreReported)
{
    struct SCase
    {
        const char* pszDocument;
        std::vector<const char*> aEnds; // after Begin("a") when the document has one
        std::vector<std::string> aErrors;
    };
    const SCase aCases[] = {
        {"<root><a/></root>", {"b"}, {"xml format error: too many End() calls? (B)"}},
        {"<root></root>",
         {"root", "root"},
         {"xml format error: too many End() calls? (A)", "xml format error: too many End() calls? (C)",
          "internal XML error: format of XML file seems bad"}},
        {"<root><a>", {"a"}, {"element ending was not found"}},
        {"<root><a><b></b>", {"a"}, {"element ending was not found"}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszDocument);
        sink.m_aErrors.clear();
        auto p = Read(c.pszDocument);
        p->Begin("a");
        for (const char* pszName : c.aEnds)
            p->End(pszName);
        EXPECT_EQ(sink.m_aErrors, c.aErrors);
        EXPECT_EQ(ToUtf8(p->GetErrorText()), c.aErrors[0]);
    }
}

TEST_F(XmlReadTest, RestartGoesBackInsideRoot)
{
    auto p = Read("<root><a n=\"1\"/><a n=\"2\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    p->End("a");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("n"), 2);
    p->Restart();
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("n"), 1);
}

TEST_F(XmlReadTest, Utf16LittleEndianOnly)
{
    const std::u16string strText = u"<root><a v=\"\u00e9\u4e2d\"/></root>";
    for (bool bBigEndian : {false, true})
    {
        std::string strBytes = bBigEndian ? "\xfe\xff" : "\xff\xfe";
        for (char16_t ch : strText)
        {
            char b0 = char(ch & 0xFF), b1 = char(ch >> 8);
            strBytes += bBigEndian ? std::string{b1, b0} : std::string{b0, b1};
        }
        auto p = Read(strBytes);
        if (bBigEndian)
        {
            EXPECT_FALSE(p->Begin("a")) << "big-endian UTF-16 is not recognised";
            continue;
        }
        ASSERT_TRUE(p->Begin("a"));
        EXPECT_EQ(std::u16string(p->ReadString("v").c_str()), u"\u00e9\u4e2d");
    }
}

// Mended: a sink that throws at an error in the root left the new reader to nobody (the
// sanitiser's leak check at the end of the run reports one that is).
TEST_F(XmlReadTest, ASinkThatThrowsAtTheRootTakesTheReaderDown)
{
    class CThrowingSink final : public IXmlReadSink
    {
    public:
        void OnError(Base::CString) override { throw std::runtime_error("xml error"); }
    };
    CThrowingSink throwing;
    const std::string strDocument = "<root\276<stages><stage><players/><ob\n";
    Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
    EXPECT_THROW(delete IXmlRead::Create(buffer, &throwing, u"test.xml"), std::runtime_error);
}

// The scanner's one message goes to the sink as it stands and does not become the first error.
TEST_F(XmlReadTest, MalformedTagsAreFormatErrors)
{
    const char* aDocuments[] = {
        "<root><a <b/></root>",     // '<' inside a tag (its attribute part)
        "<root></a<b></root>",      // '<' inside an end tag
        "<root></a b></root>",      // a space in an end tag
        "<root>></root>",           // '>' outside a tag
        "<root><a b=\"<\"/></root>", // '<' in a value
        "<root><a b=\">\"/></root>", // '>' in a value
    };
    for (const char* pszDocument : aDocuments)
    {
        SCOPED_TRACE(pszDocument);
        sink.m_aErrors.clear();
        auto p = Read(pszDocument);
        if (p->Begin("a"))
            p->End("a");
        p->End("root");
        ASSERT_FALSE(sink.m_aErrors.empty());
        EXPECT_EQ(sink.m_aErrors[0], "XML format error");
        EXPECT_NE(ToUtf8(p->GetErrorText()), "XML format error");
    }
}

// Mended: a malformed tag ends the text, so that a loop over elements of one name ends there
// (the half-read element came again forever).
TEST_F(XmlReadTest, ALoopOverElementsEndsAtAMalformedTag)
{
    auto p = Read("<root><a x=\"1\"/><a y=broken<a/></root>");
    int c = 0;
    while (c < 10 && p->Begin("a"))
    {
        EXPECT_EQ(p->ReadInt("x"), 1);
        p->End("a");
        ++c;
    }
    EXPECT_EQ(c, 1);
}

// Mended: an element whose text ends inside it is met once (the loop over its name entered it
// again forever).
TEST_F(XmlReadTest, ALoopOverElementsEndsAtAnElementCutByTheTextsEnd)
{
    auto p = Read("<actions><action>");
    ASSERT_TRUE(p->Begin("actions"));
    int c = 0;
    while (c < 10 && p->Begin("action"))
    {
        p->End("action");
        ++c;
    }
    EXPECT_EQ(c, 1);
}

// Mended: a zero character ends the text (read on, the same empty node would come forever), and
// text after the last tag is no element of its own.
TEST_F(XmlReadTest, ZeroCharacterAndTrailingTextEndTheDocument)
{
    auto p = Read(std::string("<root><a/>\0<b/></root>", 23));
    ASSERT_TRUE(p->Begin("a"));
    p->End("a");
    EXPECT_FALSE(p->Begin("b"));

    sink.m_aErrors.clear();
    auto q = Read("<root><a/></root>\n  trailing");
    ASSERT_TRUE(q->Begin("a"));
    q->End("a");
    EXPECT_FALSE(q->Begin("a"));
    q->End("root");
    EXPECT_FALSE(q->Begin("a"));
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
}

TEST_F(XmlReadTest, ReadsFromAFile)
{
    char szPath[] = "/tmp/xmlread-XXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    const char szDocument[] = "\xef\xbb\xbf<root><a v=\"1\"/></root>";
    ASSERT_EQ(write(fd, szDocument, sizeof(szDocument) - 1), ssize_t(sizeof(szDocument) - 1));
    close(fd);
    Base::CString strPath;
    strPath.SetFromAnsi(szPath, true);
    std::unique_ptr<IXmlRead> p(IXmlRead::Create(strPath, &sink, nullptr));
    std::remove(szPath);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("v"), 1);
}

TEST_F(XmlReadTest, MissingFileGivesNullAndTheOpenText)
{
    Base::CString strError;
    EXPECT_EQ(IXmlRead::Create(u"/nonexistent/mission.xml", g_pXmlReadSink_DoNothingOnErrors, &strError),
              nullptr);
    EXPECT_EQ(ToUtf8(strError).rfind("Open failed: /nonexistent/mission.xml, ", 0), 0u) << ToUtf8(strError);
    EXPECT_EQ(IXmlRead::Create(u"/nonexistent/mission.xml", &sink, nullptr), nullptr);
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0].rfind("Open failed: ", 0), 0u);
}

TEST(XmlReadDeathTest, NullSinkShowsTheErrorAndExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EXIT(IXmlRead::Create(u"/nonexistent/mission.xml", nullptr, nullptr),
                ::testing::ExitedWithCode(255), "Error: Open failed: /nonexistent/mission.xml");
}

} // namespace
