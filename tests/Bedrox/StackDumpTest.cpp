/*
 * Captures call stacks as text and as raw addresses, and writes crash dump files. The first tests
 * go through helper functions with telling names that must not be inlined, because the checks look
 * for those names in the captured lines. Raw addresses are turned into text in a second step by
 * FormatCallStackAddresses. Buffers are filled with a marker character where the test has to show
 * that nothing was written past their end.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/StackDump.h"

#include <cstring>

namespace
{

std::string Text(const char16_t* psz)
{
    return Narrow(Base::CString(psz));
}

// Not inlined, so that it has a stack frame of its own that can be found by name, or left out with
// nSkip 1.
__attribute__((noinline)) std::string StackOfANamedTestFunction(int nSkip)
{
    char16_t sz[8000];
    Bedrox::CaptureCallStack(sz, 8000, false, nSkip, false);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return Text(sz);
}

// Stores addresses in the character buffer in place of text. The buffer size is still counted in
// char16_t units.
__attribute__((noinline)) int AddressesOfANamedTestFunction(char16_t* pBuffer, int cch)
{
    Bedrox::CaptureCallStack(pBuffer, cch, false, 0, true);
    asm volatile("" ::: "memory");
    return cch;
}

} // namespace

TEST(StackDump, CallStackNamesTheCallingFunctionWithFileAndLine)
{
    std::string strStack = StackOfANamedTestFunction(0);
    size_t iFirstLineEnd = strStack.find("\r\n");
    ASSERT_NE(iFirstLineEnd, std::string::npos) << strStack;
    std::string strFirst = strStack.substr(0, iFirstLineEnd);
    EXPECT_NE(strFirst.find("StackOfANamedTestFunction"), std::string::npos) << strStack;
    EXPECT_NE(strFirst.find("StackDumpTest.cpp("), std::string::npos) << strStack;
    // Each stack line is expected to start with two spaces; this looks at the first one.
    EXPECT_EQ(strFirst.rfind("  ", 0), 0u);
    EXPECT_NE(strStack.find("CallStackNamesTheCallingFunctionWithFileAndLine"), std::string::npos);
    EXPECT_EQ(strStack.substr(strStack.size() - 2), "\r\n");

    // One skipped frame starts at the test itself.
    std::string strSkipped = StackOfANamedTestFunction(1);
    EXPECT_EQ(strSkipped.find("StackOfANamedTestFunction"), std::string::npos) << strSkipped;
    EXPECT_NE(strSkipped.substr(0, strSkipped.find("\r\n")).find("CallStackNamesTheCallingFunction"),
              std::string::npos);
}

TEST(StackDump, SmallBuffersKeepWhatFitsTerminated)
{
    struct SCase
    {
        // The size told to the function; it must stay below the 16 elements of the array, since
        // the element behind it is checked as well.
        int cch;
        int nSkip;
        const char* pszExpected; // null: untouched
    };
    // With size 1 nothing is written, sizes 2 to 4 give just "?", and skipping 1000 frames leaves
    // only a line break.
    for (SCase c :
         {SCase{1, 0, nullptr}, SCase{2, 0, "?"}, SCase{3, 0, "?"}, SCase{4, 0, "?"}, SCase{8, 1000, "\r\n"}})
    {
        char16_t sz[16];
        std::fill(std::begin(sz), std::end(sz), u'#');
        Bedrox::CaptureCallStack(sz, c.cch, false, c.nSkip, false);
        if (!c.pszExpected)
            EXPECT_EQ(sz[0], u'#') << c.cch;
        else
            EXPECT_EQ(Text(sz), c.pszExpected) << c.cch;
        // The first element behind the stated size must still hold the marker.
        EXPECT_EQ(sz[c.cch], u'#') << "wrote past the buffer of " << c.cch;
    }

    // A buffer for about one line keeps whole lines only.
    auto fnCapture = [](char16_t* pBuffer, int cch)
    {
        Bedrox::CaptureCallStack(pBuffer, cch, false, 0, false);
        return Text(pBuffer);
    };
    std::vector<char16_t> aFull(8000);
    std::string strFull = fnCapture(aFull.data(), 8000);
    // The 2 adds the line break, so that the length covers the complete first line.
    size_t cchFirstLine = strFull.find("\r\n") + 2;
    std::vector<char16_t> aSmall(cchFirstLine + 10, u'#');
    // The function is told one element less than there is, which leaves the last one as a marker.
    // The few characters left over after the first line cannot hold a second.
    std::string strSmall = fnCapture(aSmall.data(), int(aSmall.size()) - 1);
    EXPECT_EQ(strSmall, strFull.substr(0, cchFirstLine));
    EXPECT_EQ(aSmall.back(), u'#');
}

TEST(StackDump, AddressesFormatLaterIntoTheSameLines)
{
    char16_t szAddresses[512];
    AddressesOfANamedTestFunction(szAddresses, 512);
    char16_t szText[8000];
    // The address list is sized in char16_t units as well: 512 units are 1024 bytes, room for 128
    // addresses of 8 bytes.
    Bedrox::FormatCallStackAddresses(szAddresses, 512, szText, 8000);
    std::string strText = Text(szText);
    EXPECT_EQ(strText.rfind("  ", 0), 0u) << strText;
    EXPECT_NE(strText.substr(0, strText.find("\r\n")).find("AddressesOfANamedTestFunction"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find("StackDumpTest.cpp("), std::string::npos);

    // The list ends at its zero address; a short text buffer ends at a whole line.
    const void* apOne[2] = {reinterpret_cast<const void*>(&AddressesOfANamedTestFunction), nullptr};
    // Two pointers of 8 bytes make 16 bytes, which are passed as 8 units. The null entry ends the
    // list, so one line comes out.
    Bedrox::FormatCallStackAddresses(apOne, int(sizeof(apOne) / 2), szText, 8000);
    std::string strOne = Text(szText);
    EXPECT_EQ(std::count(strOne.begin(), strOne.end(), '\n'), 1) << strOne;
    char16_t szTiny[6];
    Bedrox::FormatCallStackAddresses(szAddresses, 512, szTiny, 6);
    // Six characters hold no complete line, so the result is an empty text and not a cut one.
    EXPECT_EQ(Text(szTiny), "");
}

TEST(StackDump, DumpFileNames)
{
    CScratchFolder folder;
    struct SCase
    {
        const char16_t* pszName;
        const char* pszWritten;
    };
    // ".dmp" is added only when the name does not have it yet, in either case; "my.dmp.old" stays
    // as it is although the extension is not at its end.
    for (SCase c :
         {SCase{u"crash", "crash.dmp"}, SCase{u"crash.DMP", "crash.DMP"}, SCase{u"my.dmp.old", "my.dmp.old"}})
    {
        EXPECT_TRUE(Bedrox::WriteMiniDumpFile(c.pszName, nullptr)) << c.pszWritten;
        std::string strDump = ReadBytes(c.pszWritten);
        EXPECT_EQ(strDump.rfind("crash dump 1\n", 0), 0u) << c.pszWritten;
        // The dump was asked for without any signal information, as the null argument says.
        EXPECT_NE(strDump.find("signal: none"), std::string::npos);
        EXPECT_NE(strDump.find("modules:\n"), std::string::npos);
        EXPECT_EQ(Narrow(Bedrox::GetMiniDumpFileName(c.pszName)), c.pszWritten);
    }
    // 258 letters and the 4 characters of ".dmp" would make 262, so the call has to fail and not
    // shorten the name.
    std::u16string strLong(258, u'a');
    EXPECT_FALSE(Bedrox::WriteMiniDumpFile(strLong.c_str(), nullptr)); // no room for ".dmp"
    // Folders missing from the path are not created.
    EXPECT_FALSE(Bedrox::WriteMiniDumpFile(u"no/such/folder/crash", nullptr));
}
