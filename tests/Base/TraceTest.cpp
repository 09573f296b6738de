#include "outside/Base/Trace.h"
#include "base/Buffer.h"
#include "base/Stack.h"
#include "outside/Base/Error.h"
#include "outside/Base/Processor.h"
#include "outside/Base/TraceSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct SLine
{
    int nLevel;
    int nChannel;
    std::u16string text;
};

std::vector<SLine> s_aLines;

void RecordLine(int nLevel, int nChannel, const char16_t* pszText)
{
    s_aLines.push_back({nLevel, nChannel, pszText});
}

// Captures the trace output and puts every level and hook back afterwards.
class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_aLines.clear();
        m_pfnOld = Base::SetTraceOutput(RecordLine);
        Base::TurnOffAllTrace();
    }
    void TearDown() override
    {
        Base::SetTraceOutput(m_pfnOld);
        Base::TurnOffAllTrace();
        for (int i = 0; i < Base::c_cTraceChannels; ++i)
            Base::SetPreTraceHandler(i, nullptr);
        Base::DisableLoggingToMemory();
    }

    Base::PFN_TRACE_OUTPUT m_pfnOld = nullptr;
};

int s_cFormatted = 0;
int Counted(int n)
{
    ++s_cFormatted;
    return n;
}

uint32_t s_nSum = 0;
bool SumAndStamp(char16_t* pszText, int& cch)
{
    for (const char16_t* p = pszText; *p; ++p)
        s_nSum += *p;
    std::u16string stamped = u"7 " + std::u16string(pszText);
    stamped.resize(std::min<size_t>(stamped.size(), Base::c_cchTraceMax));
    std::copy(stamped.begin(), stamped.end(), pszText);
    pszText[stamped.size()] = 0;
    cch = int(stamped.size());
    return false;
}

bool Suppress(char16_t*, int&)
{
    return true;
}

} // namespace

TEST_F(TraceTest, LevelsAdmitAndMacroFormatsOnlyWhenAdmitted)
{
    s_cFormatted = 0;
    BASE_TRACE(4, 1, u"off %d\n", Counted(1));
    EXPECT_EQ(s_cFormatted, 0);
    Base::g_trace[4] = 2;
    BASE_TRACE(4, 1, u"one %d\n", Counted(1));
    BASE_TRACE(4, 2, u"two %s\n", u"x");
    BASE_TRACE(4, 3, u"three %d\n", Counted(3));
    BASE_TRACE(5, 1, "narrow %s\n", "y");
    Base::TraceNoFormat(3, 4, u"not admitted");
    EXPECT_EQ(s_cFormatted, 1);
    ASSERT_EQ(s_aLines.size(), 2u);
    EXPECT_EQ(s_aLines[0].text, u"one 1\n");
    EXPECT_EQ(s_aLines[1].text, u"two x\n");
    EXPECT_EQ(s_aLines[1].nLevel, 2);
    EXPECT_EQ(s_aLines[1].nChannel, 4);

    // Channels that do not exist are never admitted, and writing their level is harmless.
    Base::g_trace[40] = 5;
    Base::g_trace[-1] = 5;
    Base::TraceNoFormat(1, 40, u"x");
    Base::TraceNoFormat(0, -1, u"x");
    EXPECT_EQ(s_aLines.size(), 2u);

    Base::TurnOffAllTrace();
    BASE_TRACE(4, 1, u"after\n");
    EXPECT_EQ(s_aLines.size(), 2u);
}

int s_cchSeen = -1;
bool RecordLength(char16_t*, int& cch)
{
    s_cchSeen = cch;
    return false;
}

// A formatted line ends at its first zero character or at the longest line, whichever comes
// first: that is the length its handler sees and the text its output gets.
TEST_F(TraceTest, AFormattedLineEndsAtItsFirstZeroOrItsLongestLength)
{
    Base::g_trace[4] = 1;
    Base::SetPreTraceHandler(4, RecordLength);
    const std::u16string strLong(2000, u'x');
    struct SCase
    {
        const char16_t* pszFormat;
        int nChar;
        const char16_t* pszText;
        std::u16string strExpected;
    };
    const SCase aCases[] = {
        {u"ab%cde%s", 0, u"f", u"ab"},
        {u"%c%s", 0, u"f", u""},
        {u"ab%cde%s", 'c', u"f", u"abcdef"},
        {u"%c%s", 'y', strLong.c_str(), u"y" + strLong.substr(0, Base::c_cchTraceMax - 1)},
    };
    for (const SCase& c : aCases)
    {
        s_aLines.clear();
        BASE_TRACE(4, 1, c.pszFormat, c.nChar, c.pszText);
        ASSERT_EQ(s_aLines.size(), 1u);
        EXPECT_EQ(s_aLines[0].text, c.strExpected);
        EXPECT_EQ(s_cchSeen, int(c.strExpected.size()));
    }
}

// An admitted line that nothing would see is not formatted: its arguments are not worked out
// until a handler of its channel, the in-memory log or an output is there to take it.
TEST_F(TraceTest, LinesThatNothingSeesAreNotFormatted)
{
    Base::SetTraceOutput(nullptr);
    Base::g_trace[4] = 3;
    Base::g_trace[5] = 3;
    s_nSum = 0;
    s_cFormatted = 0;
    BASE_TRACE(4, 1, u"%d", Counted(1));
    EXPECT_EQ(s_cFormatted, 0);
    Base::SetPreTraceHandler(4, SumAndStamp);
    BASE_TRACE(4, 1, u"%d", Counted(1));
    BASE_TRACE(5, 1, u"%d", Counted(1)); // the handler is channel 4's only
    EXPECT_EQ(s_cFormatted, 1);
    EXPECT_EQ(s_nSum, uint32_t(u'1'));
    Base::SetPreTraceHandler(4, nullptr);
    Base::EnableLoggingToMemory(64);
    BASE_TRACE(5, 1, u"%d", Counted(1));
    EXPECT_EQ(s_cFormatted, 2);
    Base::DisableLoggingToMemory();
    BASE_TRACE(5, 1, u"%d", Counted(1));
    EXPECT_EQ(s_cFormatted, 2);
    Base::SetTraceOutput(RecordLine);
    BASE_TRACE(5, 1, u"%d", Counted(5));
    EXPECT_EQ(s_cFormatted, 3);
    ASSERT_EQ(s_aLines.size(), 1u);
    EXPECT_EQ(s_aLines[0].text, u"5");
}

TEST_F(TraceTest, PreTraceHandlerSeesAndRewritesAdmittedLines)
{
    Base::g_trace[4] = 3;
    Base::g_trace[9] = 1;
    Base::g_trace[12] = 3;
    Base::SetPreTraceHandler(4, SumAndStamp);
    Base::SetPreTraceHandler(9, SumAndStamp);
    Base::SetPreTraceHandler(12, Suppress);
    s_nSum = 0;
    BASE_TRACE(4, 3, u"ab");
    BASE_TRACE(9, 2, u"not admitted");
    BASE_TRACE(9, 1, u"c");
    BASE_TRACE(12, 1, u"suppressed");
    EXPECT_EQ(s_nSum, uint32_t(u'a' + u'b' + u'c'));
    ASSERT_EQ(s_aLines.size(), 2u);
    EXPECT_EQ(s_aLines[0].text, u"7 ab");
    EXPECT_EQ(s_aLines[1].text, u"7 c");

    // A full-length line stays within the buffer after the rewrite.
    std::u16string longLine(2000, u'z');
    Base::TraceNoFormat(1, 4, longLine.c_str());
    EXPECT_EQ(s_aLines.back().text.size(), size_t(Base::c_cchTraceMax));
    EXPECT_EQ(s_aLines.back().text.substr(0, 2), u"7 ");
}

namespace
{

// Traces each line of channel 2 again on channel 3, from inside the trace.
bool EchoOnChannel3(char16_t* pszText, int&)
{
    Base::TraceNoFormat(1, 3, pszText);
    return false;
}

} // namespace

// Lines traced from several threads at once reach the output one at a time, each whole and each
// thread's in its order, and a handler may trace in turn without waiting on itself.
TEST_F(TraceTest, LinesFromSeveralThreadsArriveWholeAndAHandlerMayTraceInTurn)
{
    Base::g_trace[2] = 1;
    Base::g_trace[3] = 1;
    Base::SetPreTraceHandler(2, EchoOnChannel3);
    constexpr int c_cThreads = 4;
    constexpr int c_cLines = 2000;
    std::vector<std::thread> aThreads;
    for (int iThread = 0; iThread < c_cThreads; ++iThread)
        aThreads.emplace_back([iThread] {
            for (int i = 0; i < c_cLines; ++i)
                BASE_TRACE(2, 1, u"%d:%d", iThread, i);
        });
    for (std::thread& thread : aThreads)
        thread.join();

    ASSERT_EQ(s_aLines.size(), size_t(2 * c_cThreads * c_cLines));
    int aiNext[c_cThreads] = {};
    for (size_t i = 0; i < s_aLines.size(); i += 2)
    {
        // The echo comes out first, from inside the handler, then the line itself.
        EXPECT_EQ(s_aLines[i].nChannel, 3);
        EXPECT_EQ(s_aLines[i + 1].nChannel, 2);
        EXPECT_EQ(s_aLines[i].text, s_aLines[i + 1].text);
        const std::u16string& text = s_aLines[i + 1].text;
        const int iThread = text[0] - u'0';
        ASSERT_TRUE(iThread >= 0 && iThread < c_cThreads);
        const std::string strIndex(text.begin() + 2, text.end());
        EXPECT_EQ(std::stoi(strIndex), aiNext[iThread]++);
    }
}

namespace
{

// Counts the handlers that ever found another inside with them.
std::atomic<int> s_cInside{0};
std::atomic<int> s_cOverlaps{0};
bool EchoAlone(char16_t* pszText, int& cch)
{
    if (s_cInside.fetch_add(1) != 0)
        s_cOverlaps.fetch_add(1);
    Base::TraceNoFormat(1, 3, pszText);
    // Stays inside a while, so that an overlap would be met.
    volatile int cSpins = 0;
    while (cSpins < 50)
        cSpins = cSpins + 1;
    s_cInside.fetch_sub(1);
    return EchoOnChannel3(pszText, cch);
}

} // namespace

// This thread, which set the output up, and other threads trace at once: one handler at a time,
// every line whole, each thread's lines in their order.
TEST_F(TraceTest, ThisThreadAndOthersTraceTogetherOneHandlerAtATime)
{
    Base::g_trace[2] = 1;
    Base::g_trace[3] = 1;
    Base::SetPreTraceHandler(2, EchoAlone);
    constexpr int c_cThreads = 4; // thread 0 is this one
    constexpr int c_cLines = 3000;
    auto traceLines = [](int iThread) {
        for (int i = 0; i < c_cLines; ++i)
            BASE_TRACE(2, 1, u"%d:%d", iThread, i);
    };
    std::vector<std::thread> aThreads;
    for (int iThread = 1; iThread < c_cThreads; ++iThread)
        aThreads.emplace_back(traceLines, iThread);
    traceLines(0);
    for (std::thread& thread : aThreads)
        thread.join();

    EXPECT_EQ(s_cOverlaps.load(), 0);
    ASSERT_EQ(s_aLines.size(), size_t(3 * c_cThreads * c_cLines));
    int aiNext[c_cThreads] = {};
    for (size_t i = 0; i < s_aLines.size(); i += 3)
    {
        // Two echoes from inside the handler, then the line itself.
        EXPECT_EQ(s_aLines[i].nChannel, 3);
        EXPECT_EQ(s_aLines[i + 1].nChannel, 3);
        ASSERT_EQ(s_aLines[i + 2].nChannel, 2);
        const std::u16string& text = s_aLines[i + 2].text;
        EXPECT_EQ(s_aLines[i].text, text);
        EXPECT_EQ(s_aLines[i + 1].text, text);
        const int iThread = text[0] - u'0';
        ASSERT_TRUE(iThread >= 0 && iThread < c_cThreads);
        const std::string strIndex(text.begin() + 2, text.end());
        EXPECT_EQ(std::stoi(strIndex), aiNext[iThread]++);
    }
}

namespace
{

// An object that describes itself into a traced line, counting how often it is asked.
struct SDescribed
{
    const char16_t* pszText;
    int cchMax;
    mutable int cAsked = 0;
    void AppendDescription(Base::CTextBuffer& text) const
    {
        ++cAsked;
        Base::CTextBuffer::CLimit piece(text, cchMax);
        text.Append(pszText);
    }
};

} // namespace

// A line put together part by part reads, for the handler and the output, as the formatted line
// with "%s" of each description and "%d" of each number; nothing is built when nothing would see it.
TEST_F(TraceTest, ALineOfPartsReadsAsItsFormattedLine)
{
    const std::u16string strLong(1500, u'q');
    SDescribed unit{u"Brawler (a1 at (3, 4); CPU1)", 150};
    SDescribed cut{strLong.c_str(), 100};
    SDescribed huge{strLong.c_str(), 2000};
    BASE_TRACE_PARTS(4, 3, u"off ", unit);
    EXPECT_EQ(unit.cAsked, 0);

    Base::g_trace[4] = 3;
    Base::SetPreTraceHandler(4, RecordLength);
    struct SCase
    {
        std::u16string strParts;
        std::u16string strFormatted;
    };
    std::vector<SCase> aCases;
    s_aLines.clear();
    BASE_TRACE_PARTS(4, 3, u"SetTile(", -2147483647 - 1, u"): ", unit, u"\n");
    BASE_TRACE(4, 3, u"SetTile(%d): %s\n", -2147483647 - 1, u"Brawler (a1 at (3, 4); CPU1)");
    BASE_TRACE_PARTS(4, 3, u"[", cut, u"] ", 0, u" ", huge, u" tail");
    BASE_TRACE(4, 3, u"[%s] %d %s tail", strLong.substr(0, 100).c_str(), 0, strLong.c_str());
    ASSERT_EQ(s_aLines.size(), 4u);
    EXPECT_EQ(s_aLines[0].text, u"SetTile(-2147483648): Brawler (a1 at (3, 4); CPU1)\n");
    EXPECT_EQ(s_aLines[0].text, s_aLines[1].text);
    EXPECT_EQ(s_aLines[2].text.size(), size_t(Base::c_cchTraceMax));
    EXPECT_EQ(s_aLines[2].text, s_aLines[3].text);
    EXPECT_EQ(s_cchSeen, Base::c_cchTraceMax);
    EXPECT_EQ(unit.cAsked, 1);

    // Hexadecimal and fixed parts read as their conversions.
    s_aLines.clear();
    BASE_TRACE_PARTS(4, 3, u"HP=", Base::SFixedPart{12.75}, u" id=", Base::SHexPart{0x2au, 2}, u" ",
                     Base::SFixedPart{-0.1, 2, 7}, u"|", Base::SHexPart{0xbeefu}, u"\n");
    BASE_TRACE(4, 3, u"HP=%f id=%2x %7.2f|%x\n", 12.75, 0x2au, -0.1, 0xbeefu);
    ASSERT_EQ(s_aLines.size(), 2u);
    EXPECT_EQ(s_aLines[0].text, u"HP=12.750000 id=2a   -0.10|beef\n");
    EXPECT_EQ(s_aLines[0].text, s_aLines[1].text);

    // Strings are copied by their length: an empty one adds nothing, a long one is cut at the line's end.
    s_aLines.clear();
    const Base::CString strName(u"Windmill"), strEmpty, strHuge(strLong.c_str());
    BASE_TRACE_PARTS(4, 3, u"type = ", strName, u"|", strEmpty, u"|", strHuge, u" tail");
    BASE_TRACE(4, 3, u"type = %s|%s|%s tail", u"Windmill", u"", strLong.c_str());
    ASSERT_EQ(s_aLines.size(), 2u);
    EXPECT_EQ(s_aLines[0].text.size(), size_t(Base::c_cchTraceMax));
    EXPECT_EQ(s_aLines[0].text.substr(0, 20), u"type = Windmill||qqq");
    EXPECT_EQ(s_aLines[0].text, s_aLines[1].text);
}

// A pre-trace handler reads a line of parts up to its terminator: the line is terminated at its
// length for it, though a longer line was put together in the same place just before.
TEST_F(TraceTest, APreTraceHandlerSeesALineOfPartsTerminatedAtItsLength)
{
    static std::vector<std::pair<std::u16string, int>> s_aSeen;
    s_aSeen.clear();
    Base::g_trace[4] = 3;
    Base::SetPreTraceHandler(4,
                             [](char16_t* pszText, int& cch)
                             {
                                 s_aSeen.emplace_back(std::u16string(pszText), cch);
                                 return false;
                             });
    const std::u16string strLong(300, u'w');
    for (int i = 0; i < 2; ++i)
    {
        BASE_TRACE_PARTS(4, 3, u"long ", strLong.c_str(), u" ", 123456);
        BASE_TRACE_PARTS(4, 3, u"short ", 7);
    }
    ASSERT_EQ(s_aSeen.size(), 4u);
    for (size_t i = 0; i < s_aSeen.size(); i += 2)
    {
        EXPECT_EQ(s_aSeen[i].first, u"long " + strLong + u" 123456");
        EXPECT_EQ(s_aSeen[i + 1].first, u"short 7");
        EXPECT_EQ(s_aSeen[i + 1].second, 7);
    }
    Base::SetPreTraceHandler(4, nullptr);
}

TEST_F(TraceTest, MemoryLogKeepsRecentText)
{
    EXPECT_EQ(Base::GetMemoryLogData(), nullptr);
    Base::EnableLoggingToMemory(16);
    Base::g_trace[1] = 1;
    Base::TraceNoFormat(1, 1, u"abcd");
    Base::TraceNoFormat(1, 1, u"efgh");
    Base::TraceNoFormat(1, 1, u"ij");
    Base::CRecycleBuffer* pLog = Base::GetMemoryLogData();
    ASSERT_NE(pLog, nullptr);
    int cbOld = 0, cbNew = 0;
    const char* pOld = pLog->GetOlderPart(&cbOld);
    const char* pNew = pLog->GetNewerPart(&cbNew);
    std::u16string text(reinterpret_cast<const char16_t*>(pOld), size_t(cbOld) / 2);
    text.append(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2);
    EXPECT_EQ(text, u"cdefghij");

    // A line longer than the ring keeps its end.
    Base::TraceNoFormat(1, 1, u"0123456789");
    pNew = pLog->GetNewerPart(&cbNew);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2), u"23456789");
    EXPECT_FALSE(pLog->HasError());
}

// The log takes each line to its terminator, found four units a step, as the output sees it:
// every length around a step and at the cut, formatted and as rewritten by a handler.
TEST_F(TraceTest, MemoryLogTakesEachLineToItsEnd)
{
    Base::EnableLoggingToMemory(65536);
    Base::g_trace[4] = 1;
    Base::g_trace[5] = 1;
    Base::SetPreTraceHandler(5, SumAndStamp);
    Base::CRecycleBuffer* pLog = Base::GetMemoryLogData();
    ASSERT_NE(pLog, nullptr);
    int cbBefore = 0;
    for (int cch : {0, 1, 2, 3, 4, 5, 7, 8, 9, 1018, 1019, 1020, 1021, 1022, 1023, 2000})
        for (int nChannel : {4, 5})
        {
            SCOPED_TRACE(testing::Message() << cch << " units on channel " << nChannel);
            BASE_TRACE(nChannel, 1, u"%s", std::u16string(size_t(cch), u'q').c_str());
            const std::u16string& strSeen = s_aLines.back().text;
            const size_t cchExpected = std::min<size_t>(nChannel == 5 ? cch + 2 : cch, Base::c_cchTraceMax - 1);
            EXPECT_GE(strSeen.size(), cchExpected);
            EXPECT_LE(strSeen.size(), size_t(Base::c_cchTraceMax));
            int cbNew = 0;
            const char* pNew = pLog->GetNewerPart(&cbNew);
            ASSERT_EQ(size_t(cbNew - cbBefore), strSeen.size() * 2);
            EXPECT_TRUE(std::equal(strSeen.begin(), strSeen.end(), reinterpret_cast<const char16_t*>(pNew + cbBefore)));
            cbBefore = cbNew;
        }
}

// A lead as long as the room before a line ("<<<<...<" of 32 units), which cuts the line to what
// fits behind it.
int PutLongLead(const char16_t*, int& cch, char16_t* pszLeadEnd, char16_t* pchLog)
{
    std::fill(pszLeadEnd - Base::c_cchTraceLead, pszLeadEnd, u'<');
    cch = std::min(cch, Base::c_cchTraceMax - Base::c_cchTraceLead);
    Base::CopyTracedLine(pchLog, pszLeadEnd, Base::c_cchTraceLead, cch);
    return Base::c_cchTraceLead;
}

// Each way of tracing hands the lead handler a line with the room before it: the output and the
// in-memory log see the lead and the text after it, cut where the handler cut it. Installing a
// handler of the other kind removes the lead handler.
TEST_F(TraceTest, ALeadHandlerPutsItsLeadBeforeEveryKindOfLine)
{
    Base::EnableLoggingToMemory(1 << 20);
    Base::g_trace[4] = 1;
    Base::SetLeadTraceHandler(4, PutLongLead);
    const std::u16string strLead(size_t(Base::c_cchTraceLead), u'<');
    const std::u16string strLong(2000, u'z');
    BASE_TRACE(4, 1, u"%d wide", 1);
    BASE_TRACE(4, 1, "%d narrow", 2);
    BASE_TRACE_PARTS(4, 1, u"parts ", 3);
    Base::TraceNoFormat(1, 4, u"plain");
    Base::TraceNoFormat(1, 4, strLong.c_str());
    const std::u16string astrExpected[] = {strLead + u"1 wide", strLead + u"2 narrow", strLead + u"parts 3",
                                           strLead + u"plain",
                                           strLead + strLong.substr(0, Base::c_cchTraceMax - Base::c_cchTraceLead)};
    ASSERT_EQ(s_aLines.size(), std::size(astrExpected));
    std::u16string strAll;
    for (size_t i = 0; i < s_aLines.size(); ++i)
    {
        EXPECT_EQ(s_aLines[i].text, astrExpected[i]) << i;
        strAll += astrExpected[i];
    }
    int cbNew = 0;
    const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2), strAll);

    EXPECT_EQ(Base::SetPreTraceHandler(4, SumAndStamp), nullptr);
    EXPECT_EQ(Base::SetLeadTraceHandler(4, PutLongLead), nullptr); // the lead handler went
    EXPECT_EQ(Base::SetPreTraceHandler(4, nullptr), nullptr);      // and now the pre-trace handler
    BASE_TRACE(4, 1, u"unhandled");
    EXPECT_EQ(s_aLines.back().text, u"unhandled");
}

namespace
{

// A summed channel's state, as a lead handler's owner keeps it: "T<tick> " at the end of a room of
// 16 units, blanks after it, the sum of every line's units and the lines its handler led.
struct STestSummedLead
{
    int tickNow = 0;
    int tickOfPrefix = -1;
    int cchPrefix = 0;
    char16_t achRoom[2 * Base::STraceSummedLead::c_cchRoom - 2];
    alignas(32) uint32_t anLanes[8] = {};
    int nSum = 0;
    int cHandled = 0;

    void MakePrefix()
    {
        std::fill(std::begin(achRoom), std::end(achRoom), u' ');
        const std::string str = "T" + std::to_string(tickNow) + " ";
        cchPrefix = int(str.size());
        std::copy(str.begin(), str.end(), achRoom + Base::STraceSummedLead::c_cchRoom - cchPrefix);
        tickOfPrefix = tickNow;
    }
    unsigned Total() const { return unsigned(nSum) + Base::SumOfLanes(anLanes); }
};

STestSummedLead s_summed;
constexpr int c_cchSummedLineMax = 1022;

// The lead the trace's own is checked against: unit by unit, the prefix made anew for a new tick.
int PutSummedLead(const char16_t* pszText, int& cch, char16_t* pszLeadEnd, char16_t* pchLog)
{
    if (s_summed.tickOfPrefix != s_summed.tickNow)
        s_summed.MakePrefix();
    ++s_summed.cHandled;
    s_summed.nSum = int(unsigned(s_summed.nSum) + Base::SumUnitsOneByOne(pszText, cch));
    const int cchPrefix = s_summed.cchPrefix;
    cch = std::min(cch, c_cchSummedLineMax - cchPrefix);
    std::copy(s_summed.achRoom + Base::STraceSummedLead::c_cchRoom - cchPrefix,
              s_summed.achRoom + Base::STraceSummedLead::c_cchRoom, pszLeadEnd - cchPrefix);
    Base::CopyTracedLine(pchLog, pszLeadEnd, cchPrefix, cch);
    return cchPrefix;
}

const Base::STraceSummedLead s_summedLead{&s_summed.tickNow, &s_summed.tickOfPrefix, &s_summed.cchPrefix,
                                          s_summed.achRoom,  &s_summed.anLanes,      &s_summed.nSum,
                                          c_cchSummedLineMax};

// What a run of summed lines leaves: the output's lines, the memory log's text and the sum, and
// the lines the channel's handler led.
struct SSummedRun
{
    std::vector<std::u16string> astrOutput;
    std::u16string strLog;
    unsigned nSum = 0;
    int cHandled = 0;
};

// Lines of every length around the wide sum's groups and the longest kept whole, of units high and
// low, with ticks of every length of prefix, through a ring small enough to wrap again and again
// (its end near, the log has no room for a whole line), by every way of tracing.
SSummedRun TraceSummedLines(bool bSummedLead, bool bOutput)
{
    s_aLines.clear();
    s_summed = STestSummedLead{};
    Base::SetTraceOutput(bOutput ? RecordLine : nullptr);
    Base::EnableLoggingToMemory(9000);
    Base::g_trace[5] = 1;
    Base::SetLeadTraceHandler(5, PutSummedLead);
    EXPECT_EQ(Base::SetSummedLead(5, bSummedLead ? &s_summedLead : nullptr), bSummedLead && Base::HasAvx2());
    std::vector<int> acch = {100, 1000, 1009, 1010, 1011, 1020, 1023};
    for (int cch = 1; cch <= 70; ++cch)
        acch.push_back(cch);
    const int aTicks[] = {0, 7, 42, 12345, -3, 2147483647, -2147483647 - 1};
    for (size_t i = 0; i < acch.size(); ++i)
    {
        const int cch = acch[i];
        s_summed.tickNow = aTicks[(i / 5) % std::size(aTicks)];
        std::u16string strText;
        for (int j = 0; j < cch; ++j)
            strText += j % 3 == 0 ? char16_t(0xFFFF - j)
                                  : (j % 5 == 1 ? char16_t(0x8000 - j % 2) : char16_t(u'a' + j % 26));
        if (i % 3 == 0)
            Base::TraceNoFormat(1, 5, strText.c_str());
        else if (i % 3 == 1)
            BASE_TRACE(5, 1, u"%s", strText.c_str());
        else
            BASE_TRACE_PARTS(5, 1, strText.c_str());
    }
    SSummedRun run;
    for (const SLine& line : s_aLines)
        run.astrOutput.push_back(line.text);
    const Base::CRecycleBuffer& log = *Base::GetMemoryLogData();
    int cbOld = 0, cbNew = 0;
    const char* pOld = log.GetOlderPart(&cbOld);
    const char* pNew = log.GetNewerPart(&cbNew);
    run.strLog = std::u16string(reinterpret_cast<const char16_t*>(pOld), size_t(cbOld) / 2) +
                 std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2);
    run.nSum = s_summed.Total();
    run.cHandled = s_summed.cHandled;
    Base::SetLeadTraceHandler(5, nullptr);
    Base::DisableLoggingToMemory();
    return run;
}

} // namespace

// The trace's own lead of a summed channel's lines leaves what the channel's lead handler would:
// the same output, the same memory log and the same sum, with the output or without it. It leads
// lines only while no output reads them, and leaves the short ones to the handler.
TEST_F(TraceTest, ASummedLeadLeadsAndSumsAsItsHandlerWould)
{
    for (bool bOutput : {false, true})
    {
        const SSummedRun runHandler = TraceSummedLines(false, bOutput);
        const SSummedRun runSummed = TraceSummedLines(true, bOutput);
        EXPECT_EQ(runSummed.astrOutput, runHandler.astrOutput) << bOutput;
        EXPECT_EQ(runSummed.strLog, runHandler.strLog) << bOutput;
        EXPECT_EQ(runSummed.nSum, runHandler.nSum) << bOutput;
        EXPECT_EQ(runHandler.astrOutput.size(), bOutput ? 77u : 0u);
        EXPECT_EQ(runHandler.cHandled, 77);
        if (bOutput || !Base::HasAvx2())
            EXPECT_EQ(runSummed.cHandled, runHandler.cHandled);
        else
            EXPECT_TRUE(runSummed.cHandled > 0 && runSummed.cHandled < runHandler.cHandled)
                << runSummed.cHandled;
    }
    Base::SetTraceOutput(RecordLine);
}

// A summed lead needs the channel's lead handler, and goes with it when another handler comes.
TEST_F(TraceTest, ASummedLeadGoesWithItsChannelsHandler)
{
    EXPECT_FALSE(Base::SetSummedLead(5, &s_summedLead));
    EXPECT_FALSE(Base::SetSummedLead(Base::c_cTraceChannels, &s_summedLead));
    Base::EnableLoggingToMemory(1 << 16);
    Base::g_trace[5] = 1;
    s_summed = STestSummedLead{};
    Base::SetLeadTraceHandler(5, PutSummedLead);
    Base::SetSummedLead(5, &s_summedLead);
    Base::SetLeadTraceHandler(5, PutLongLead);
    const std::u16string strText(40, u'q');
    Base::TraceNoFormat(1, 5, strText.c_str());
    EXPECT_EQ(s_summed.Total(), 0u);
    ASSERT_EQ(s_aLines.size(), 1u);
    EXPECT_EQ(s_aLines[0].text, std::u16string(size_t(Base::c_cchTraceLead), u'<') + strText);
}

// The trace leads a summed channel's lines only while no output reads them: an output set after the
// summed lead leaves the lines to the handler, and the trace leads them again once it goes.
TEST_F(TraceTest, ASummedLeadWaitsWhileAnOutputReadsTheLines)
{
    if (!Base::HasAvx2())
        GTEST_SKIP() << "no wide sum on this processor";
    Base::SetTraceOutput(nullptr);
    Base::EnableLoggingToMemory(1 << 16);
    Base::g_trace[5] = 1;
    s_summed = STestSummedLead{};
    Base::SetLeadTraceHandler(5, PutSummedLead);
    ASSERT_TRUE(Base::SetSummedLead(5, &s_summedLead));
    const std::u16string strText(40, u'q');
    const int acHandledAfter[] = {1, 1, 2, 2}; // the first line's handler makes the prefix
    for (int i = 0; i < 4; ++i)
    {
        Base::SetTraceOutput(i == 2 ? RecordLine : nullptr);
        Base::TraceNoFormat(1, 5, strText.c_str());
        EXPECT_EQ(s_summed.cHandled, acHandledAfter[i]) << i;
    }
    ASSERT_EQ(s_aLines.size(), 1u);
    EXPECT_EQ(s_aLines[0].text, u"T0 " + strText);
    int cbNew = 0;
    const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
    const std::u16string strLine = u"T0 " + strText;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2),
              strLine + strLine + strLine + strLine);
    EXPECT_EQ(s_summed.Total(), 4 * Base::SumUnitsOneByOne(strText.c_str(), int(strText.size())));
    Base::SetTraceOutput(RecordLine);
}

namespace
{

std::atomic<bool> s_bLockHeld{false};
std::atomic<bool> s_bSummedLineGoing{false};

// Channel 5 summed into s_summed and channel 6 led by pfnHandler, both kept in the memory log and
// sent to no output.
void SumChannelFiveBesideHandlerOnSix(Base::PFN_PRE_TRACE_HANDLER pfnHandler)
{
    Base::SetTraceOutput(nullptr);
    Base::EnableLoggingToMemory(1 << 16);
    Base::g_trace[5] = 1;
    Base::g_trace[6] = 1;
    s_summed = STestSummedLead{};
    Base::SetLeadTraceHandler(5, PutSummedLead);
    Base::SetSummedLead(5, &s_summedLead);
    Base::SetPreTraceHandler(6, pfnHandler);
}

// Holds the trace's lock (a handler runs with it held) until the summed line is on its way, and a
// little longer, so that the line finds the lock held by this thread.
bool HoldTheLock(char16_t*, int&)
{
    s_bLockHeld = true;
    while (!s_bSummedLineGoing)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
}

} // namespace

// A summed channel's line that finds the lock held by another thread is led by the channel's
// handler once the lock is free: the memory log and the sum are those the trace's own lead leaves.
TEST_F(TraceTest, ASummedLineThatWaitsForTheLockLeavesTheSameLogAndSum)
{
    s_bLockHeld = false;
    s_bSummedLineGoing = false;
    SumChannelFiveBesideHandlerOnSix(HoldTheLock);
    std::u16string strText;
    for (int i = 0; i < 40; ++i)
        strText += i % 2 == 0 ? char16_t(0xFFFF - i) : char16_t(u'a' + i);
    std::thread holder([] { Base::TraceNoFormat(1, 6, u"held"); });
    while (!s_bLockHeld)
        std::this_thread::yield();
    s_bSummedLineGoing = true;
    Base::TraceNoFormat(1, 5, strText.c_str());
    holder.join();
    int cbNew = 0;
    const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2),
              u"heldT0 " + strText);
    EXPECT_EQ(s_summed.Total(), Base::SumUnitsOneByOne(strText.c_str(), int(strText.size())));
    Base::SetTraceOutput(RecordLine);
}

namespace
{

const std::u16string s_strInner(40, u'i');

// Traces a summed channel's line from inside a handler, where this thread holds the lock.
bool TraceSummedLineInTurn(char16_t*, int&)
{
    Base::TraceNoFormat(1, 5, s_strInner.c_str());
    return false;
}

} // namespace

// A summed channel's line traced from a handler, with the lock held by this thread, is led and
// summed as any other: it goes into the memory log before the handler's own line.
TEST_F(TraceTest, ASummedLineFromAHandlerIsLedAndSummedInTurn)
{
    SumChannelFiveBesideHandlerOnSix(TraceSummedLineInTurn);
    const std::u16string strFirst(20, u'f');
    Base::TraceNoFormat(1, 5, strFirst.c_str()); // makes the prefix
    Base::TraceNoFormat(1, 6, u"outer");
    int cbNew = 0;
    const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2),
              u"T0 " + strFirst + u"T0 " + s_strInner + u"outer");
    EXPECT_EQ(s_summed.Total(), Base::SumUnitsOneByOne(strFirst.c_str(), int(strFirst.size())) +
                                    Base::SumUnitsOneByOne(s_strInner.c_str(), int(s_strInner.size())));
    Base::SetTraceOutput(RecordLine);
}

TEST_F(TraceTest, ErrorPathTracesPlaceAndMessage)
{
    Base::g_trace[0] = 1;
    Base::TStack<int> a;
    a.SetNoResize(true);
    EXPECT_THROW(a.SetSize(2), Base::CError);
    ASSERT_EQ(s_aLines.size(), 2u);
    EXPECT_EQ(s_aLines[0].text.rfind(u"Exception in File:src/base/Stack.h Line:", 0), 0u);
    EXPECT_EQ(s_aLines[1].text, u"Error 0: Cannot resize container.\n");

    try
    {
        BASE_THROW(7, Base::CError(12, u"custom"));
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(e.GetCode(), 12);
    }
    EXPECT_EQ(s_aLines.size(), 2u); // channel 7 is off
}
