#include "Game/Game.h"
#include "Game/GameCRC.h"
#include "GameBase/Worker.h"
#include "GameTestSupport.h"
#include "base/Buffer.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<std::u16string> g_aWritten;

void CaptureOutput(int, int, const char16_t* pszText)
{
    g_aWritten.push_back(pszText);
}

std::u16string TickText(int tick)
{
    const std::string str = std::to_string(tick);
    return std::u16string(str.begin(), str.end());
}

class GameCrcTest : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        g_aWritten.clear();
        m_pfnOldOutput = Base::SetTraceOutput(CaptureOutput);
        for (int nChannel : {4, 9, 12})
            Base::g_trace[nChannel] = 3;
        GameCRC::InstallTraceHooks();
        GameCRC::SetTraceSum(0);
        Advance(5);
    }
    void TearDown() override
    {
        GameCRC::RemoveTraceHooks();
        Base::DisableLoggingToMemory();
        Base::TurnOffAllTrace();
        Base::SetTraceOutput(m_pfnOldOutput);
        CTimeLineFixture::TearDown();
    }
    Base::PFN_TRACE_OUTPUT m_pfnOldOutput = nullptr;
};

} // namespace

TEST_F(GameCrcTest, SynchronousChannelsSumTheTextAndPrefixTheTick)
{
    struct SCase
    {
        int nChannel;
        const char16_t* pszText;
        int nSumAdded;
        const char16_t* pszWritten;
    };
    const SCase aCases[] = {
        {9, u"AB", 65 + 66, u"5 AB"},
        {4, u"x=1\n", 120 + 61 + 49 + 10, u"5 x=1\n"},
        {12, u"pTriggerable=1f\n", 0, u"ASYNC 5 pTriggerable=1f\n"},
        {3, u"other", 0, u"other"},
    };
    for (const SCase& c : aCases)
    {
        Base::g_trace[3] = 3;
        g_aWritten.clear();
        int nBefore = GameCRC::GetTraceSum();
        Base::TraceNoFormat(1, c.nChannel, c.pszText);
        EXPECT_EQ(GameCRC::GetTraceSum() - nBefore, c.nSumAdded) << c.nChannel;
        ASSERT_EQ(g_aWritten.size(), 1u);
        EXPECT_EQ(g_aWritten[0], std::u16string(c.pszWritten));
    }
}

// The tick in front of a line, whatever its number of digits: the leads' copies of 2 to 14 units.
TEST_F(GameCrcTest, EveryLengthOfTickIsPutInFront)
{
    for (int tick : {5, 42, 123, 1234, 12345, 123456, 1234567})
    {
        Advance(tick - ITimeLine::s_ticksNow);
        ASSERT_EQ(ITimeLine::s_ticksNow, tick);
        g_aWritten.clear();
        Base::TraceNoFormat(1, 4, u"sync");
        Base::TraceNoFormat(1, 12, u"async");
        ASSERT_EQ(g_aWritten.size(), 2u);
        EXPECT_EQ(g_aWritten[0], TickText(tick) + u" sync");
        EXPECT_EQ(g_aWritten[1], u"ASYNC " + TickText(tick) + u" async");
    }
}

// A tick's first asynchronous line makes its prefix from the checksummed lines' prefix where one of
// them came first in the tick, else anew: the same lead either way, for every length of tick.
TEST_F(GameCrcTest, TheAsynchronousLeadIsTheSameWhetherOrNotACheckedLineCameFirst)
{
    const int tickSaved = ITimeLine::s_ticksNow;
    for (int tick : {7, 1234567, 5, -3, -2147483647 - 1, 0, 2147483647, 42})
    {
        for (bool bSyncFirst : {false, true})
        {
            ITimeLine::s_ticksNow = tick;
            g_aWritten.clear();
            if (bSyncFirst)
                Base::TraceNoFormat(1, 9, u"sync");
            Base::TraceNoFormat(1, 12, u"async");
            Base::TraceNoFormat(1, 12, u"again");
            ASSERT_FALSE(g_aWritten.empty());
            const std::u16string strLead = u"ASYNC " + TickText(tick) + u" ";
            EXPECT_EQ(g_aWritten[g_aWritten.size() - 2], strLead + u"async") << tick << bSyncFirst;
            EXPECT_EQ(g_aWritten.back(), strLead + u"again") << tick << bSyncFirst;
            // A new tick each round, so the next round's first line makes its prefix again.
            ITimeLine::s_ticksNow = int(unsigned(tick) + 1u);
            Base::TraceNoFormat(1, 4, u"step");
        }
    }
    ITimeLine::s_ticksNow = tickSaved;
}

namespace
{

// A part that counts how often it is written into a line.
struct SCountedPart
{
    int* pcWritten;
    void AppendDescription(Base::CTextBuffer& text) const
    {
        ++*pcWritten;
        text.Append(u"part");
    }
};

} // namespace

// The asynchronous lead keeps nothing of a line: with no memory log and no output its lines are not
// put together at all, while the checksummed ones are, for their sum. The memory log or an output
// reads them, and then they are.
TEST_F(GameCrcTest, AsynchronousLinesArePutTogetherOnlyForAReader)
{
    struct SCase
    {
        bool bOutput;
        bool bLog;
        int cAsyncWritten;
    };
    const SCase aCases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
    for (const SCase& c : aCases)
    {
        Base::SetTraceOutput(c.bOutput ? CaptureOutput : nullptr);
        if (c.bLog)
            Base::EnableLoggingToMemory(1 << 16);
        int cAsync = 0, cSync = 0;
        GameCRC::SetTraceSum(0);
        BASE_TRACE_PARTS(12, 3, u"async ", SCountedPart{&cAsync}, u"\n");
        BASE_TRACE_PARTS(9, 3, u"sync ", SCountedPart{&cSync}, u"\n");
        EXPECT_EQ(cAsync, c.cAsyncWritten) << c.bOutput << c.bLog;
        EXPECT_EQ(cSync, 1) << c.bOutput << c.bLog;
        unsigned nExpected = 0;
        for (char16_t ch : std::u16string(u"sync part\n"))
            nExpected += ch;
        EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected) << c.bOutput << c.bLog;
        Base::DisableLoggingToMemory();
    }
    Base::SetTraceOutput(CaptureOutput);
}

// A tick whose prefix is shorter than the last one's (a new game starts at 0 again), or negative:
// the line shows only its own tick, in the output and in the memory log alike.
TEST_F(GameCrcTest, AShorterTickLeavesNothingOfTheLongerOne)
{
    const int tickSaved = ITimeLine::s_ticksNow;
    Base::EnableLoggingToMemory(1 << 16);
    std::u16string strLogged;
    for (int tick : {1234567, 5, -3, -2147483647 - 1, 42})
    {
        ITimeLine::s_ticksNow = tick;
        g_aWritten.clear();
        Base::TraceNoFormat(1, 9, u"sync");
        Base::TraceNoFormat(1, 12, u"async");
        const std::u16string strTick = TickText(tick);
        ASSERT_EQ(g_aWritten.size(), 2u);
        EXPECT_EQ(g_aWritten[0], strTick + u" sync");
        EXPECT_EQ(g_aWritten[1], u"ASYNC " + strTick + u" async");
        strLogged += g_aWritten[0] + g_aWritten[1];
    }
    int cbNew = 0;
    const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2), strLogged);
    ITimeLine::s_ticksNow = tickSaved;
}

TEST_F(GameCrcTest, LinesTheLevelDoesNotAdmitAreNotSummed)
{
    Base::g_trace[9] = 1;
    BASE_TRACE(9, 2, u"quiet");
    EXPECT_EQ(GameCRC::GetTraceSum(), 0);
    EXPECT_TRUE(g_aWritten.empty());
}

TEST_F(GameCrcTest, OnlyTheFirst1024UnitsOfALineAreSummed)
{
    std::vector<char16_t> aText(1100, u'\1');
    aText.back() = 0;
    int cch = int(aText.size()) - 1;
    GameCRC::SyncTraceHook(aText.data(), cch);
    EXPECT_EQ(GameCRC::GetTraceSum(), 1024);
    EXPECT_EQ(cch, 1022);
    // The rewritten line keeps at most 1022 characters: the tick, a blank and the text's start.
    std::u16string strLine(aText.data());
    ASSERT_EQ(strLine.size(), 1022u);
    EXPECT_EQ(strLine.substr(0, 3), std::u16string(u"5 \1"));
}

// Units of every size are summed one by one as unsigned numbers, whatever the line's length, and
// each line carries the tick it was traced in; the longest keep their first 1022 characters with
// the tick, and the units cut off are summed too; the same with the memory log, where lines are
// summed as they are copied.
TEST_F(GameCrcTest, LongLinesSumEveryUnitAndCarryTheirOwnTick)
{
    std::vector<int> acch = {100, 1000, 1015, 1016, 1017, 1019, 1020, 1021, 1023};
    for (int cch = 1; cch <= 40; ++cch) // every remainder of the four, eight and sixteen units summed at once
        acch.push_back(cch);
    for (bool bLog : {false, true})
    {
        for (int cch : acch)
        {
            if (bLog)
                Base::EnableLoggingToMemory(1 << 16);
            SCOPED_TRACE(testing::Message() << (bLog ? "with" : "without") << " the memory log");
            std::u16string strText;
            unsigned nExpected = 0;
            for (int i = 0; i < cch; ++i)
            {
                const char16_t ch = i % 3 == 0   ? char16_t(0xFFFF - i)
                                    : i % 5 == 1 ? char16_t(0x8000 - i % 2)
                                                 : char16_t(u'a' + i % 26);
                strText += ch;
                nExpected += ch;
            }
            GameCRC::SetTraceSum(0);
            g_aWritten.clear();
            BASE_TRACE(9, 1, u"%s", strText.c_str());
            Advance(1);
            BASE_TRACE(4, 1, u"x");
            EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected + u'x') << cch;
            ASSERT_EQ(g_aWritten.size(), 2u);
            const std::u16string strTickBefore = TickText(ITimeLine::s_ticksNow - 1);
            EXPECT_EQ(g_aWritten[0], (strTickBefore + u" " + strText).substr(0, 1022)) << cch;
            EXPECT_EQ(g_aWritten[1], TickText(ITimeLine::s_ticksNow) + u" x") << cch;
            if (bLog)
            {
                int cbNew = 0;
                const char* pNew = Base::GetMemoryLogData()->GetNewerPart(&cbNew);
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2),
                          g_aWritten[0] + g_aWritten[1])
                    << cch;
                Base::DisableLoggingToMemory();
            }

            // The hook for lines without room before them sums as the installed lead does.
            std::vector<char16_t> aLine(strText.begin(), strText.end());
            aLine.resize(1024 + 1, 0);
            int cchLine = cch;
            GameCRC::SetTraceSum(0);
            GameCRC::SyncTraceHook(aLine.data(), cchLine);
            EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected) << cch;
        }
    }
}

// The leads write a line into the memory log as they lead it where the ring has a whole line's
// room: the ring holds what copying every line whole would leave, lines of every length and
// channel, as the ring's end nears and it wraps, again and again.
TEST_F(GameCrcTest, TheMemoryLogHoldsEveryLedLineAsCopiedWholeThroughItsWraps)
{
    constexpr int c_cbRing = 6002;
    Base::EnableLoggingToMemory(c_cbRing);
    Base::CRecycleBuffer model(c_cbRing, false);
    unsigned nExpected = 0;
    GameCRC::SetTraceSum(0);
    for (int i = 0; i < 400; ++i)
    {
        const int nChannel = i % 7 == 3 ? 12 : (i % 2 == 0 ? 4 : 9);
        const int cch = i % 50 == 17 ? 1023 : 1 + (i * 37) % 131;
        std::u16string strText;
        for (int j = 0; j < cch; ++j)
            strText += char16_t(j % 11 == 0 ? 0xFFF0 - i : u'a' + (i + j) % 26);
        if (nChannel != 12)
            for (char16_t ch : strText)
                nExpected += ch;
        if (i % 13 == 0)
            Advance(i);
        g_aWritten.clear();
        Base::TraceNoFormat(1, nChannel, strText.c_str());
        ASSERT_EQ(g_aWritten.size(), 1u);
        model.PutBytes(g_aWritten[0].data(), int(g_aWritten[0].size() * 2));
    }
    EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected);
    const auto text = [](const Base::CRecycleBuffer& ring)
    {
        int cbOld = 0, cbNew = 0;
        const char* pOld = ring.GetOlderPart(&cbOld);
        const char* pNew = ring.GetNewerPart(&cbNew);
        return std::u16string(reinterpret_cast<const char16_t*>(pOld), size_t(cbOld) / 2) +
               std::u16string(reinterpret_cast<const char16_t*>(pNew), size_t(cbNew) / 2);
    };
    const Base::CRecycleBuffer& log = *Base::GetMemoryLogData();
    EXPECT_TRUE(log.HasWrapped());
    EXPECT_EQ(text(log), text(model));
    EXPECT_EQ(log.Peek() - log.GetBlock().GetData(), model.Peek() - model.GetBlock().GetData());
}

// Lines written into the memory log as they are summed keep their sums in lanes apart from the
// running sum: read and set, the trace sum is the one of every unit, modulo 2^32 when the lanes
// themselves wrap, whatever way each line was summed.
TEST_F(GameCrcTest, TheTraceSumWrapsAsOneSumOfEveryUnit)
{
    Base::EnableLoggingToMemory(1 << 16);
    const std::u16string strHigh(1000, char16_t(0xFFFF));
    unsigned nExpected = 0x7FFFFFF0u;
    GameCRC::SetTraceSum(int(nExpected));
    for (int i = 0; i < 2000; ++i)
    {
        // Mostly lines summed into the lanes; now and then one too short for them, or read back.
        if (i % 97 == 0)
        {
            Base::TraceNoFormat(1, 4, u"\xFFFE");
            nExpected += 0xFFFEu;
        }
        Base::TraceNoFormat(1, i % 2 == 0 ? 4 : 9, strHigh.c_str());
        nExpected += 1000u * 0xFFFFu;
        if (i % 500 == 0)
        {
            EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected) << i;
        }
        g_aWritten.clear();
    }
    EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), nExpected);
    GameCRC::SetTraceSum(7);
    Base::TraceNoFormat(1, 4, strHigh.c_str());
    EXPECT_EQ(unsigned(GameCRC::GetTraceSum()), 7u + 1000u * 0xFFFFu);
}

TEST_F(GameCrcTest, ChecksumRecordFromTheCounters)
{
    CWorker::s_cTriggered = 0x1201;
    GameCRC::SetTraceSum(-1);
    SGameCRC crc = CGame::CalcGameStateCRC(true);
    EXPECT_EQ(crc.cWorkersTriggered, 0x01);
    EXPECT_EQ(crc.nTraceCRC, 255);
    EXPECT_EQ(GameCRC::GetTraceSum(), -1);

    // The report itself is traced on channel 4 and so enters the next checksum.
    crc = CGame::CalcGameStateCRC(false);
    std::u16string strLine = u"Checksum for round is: nTraceCRC=255 cWorkersTriggered=1\n";
    int nSum = -1;
    for (char16_t ch : strLine)
        nSum += ch;
    EXPECT_EQ(GameCRC::GetTraceSum(), nSum);
    EXPECT_EQ(CGame::CalcGameStateCRC(true).nTraceCRC, uint8_t(nSum));
    CWorker::s_cTriggered = 0;
}

TEST_F(GameCrcTest, RecordStreamHashAndComparison)
{
    SGameCRC a;
    a.cWorkersTriggered = 1;
    a.nTraceCRC = 2;
    EXPECT_EQ(SGameCRC::GetHashValue(a), 513u);
    EXPECT_EQ(a.GetDescription(), Base::CString(u"nTraceCRC=2 cWorkersTriggered=1"));
    SGameCRC b = a;
    EXPECT_TRUE(a == b);
    b.nTraceCRC = 3;
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);

    Base::COutBuffer out;
    a.Save(out);
    ASSERT_EQ(out.GetWrittenSize(), 2);
    EXPECT_EQ(out.GetData()[0], 1);
    EXPECT_EQ(out.GetData()[1], 2);

    const char abOne[] = {7};
    Base::CInBuffer in(abOne, 1);
    SGameCRC c;
    c.Load(in);
    EXPECT_EQ(c.cWorkersTriggered, 7);
    EXPECT_EQ(c.nTraceCRC, 0);
}
