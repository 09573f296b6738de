#include "Game/ConsoleCommands.h"
#include "Game/DebugShapes.h"
#include "GameBase/TimeLine.h"
#include "WorldTestSupport.h"
#include "outside/Base/ConsoleStore.h"

#include <cstdio>
#include <string>

namespace Game
{
extern bool g_bDebugMode;
}

using namespace Game;

namespace
{

// Cuts each UTF-16 unit down to one char, which keeps ASCII answers intact but would garble other
// text.
std::string Narrow(const Base::CString& s)
{
    std::string out;
    for (int i = 0; i < s.Length(); ++i)
        out += char(s.c_str()[i]);
    return out;
}

int s_cPlaced = 0;
void PlaceYard(IGamePlayer*, MO_TYPE, int, int)
{
    ++s_cPlaced;
}
// SetUp and TearDown spell out the same path to remove the file, so the three must change
// together.
Base::CString StagePath()
{
    return Base::CString(u"/tmp/grunk_console_stage_test.bin");
}

class ConsoleCommandsTest : public WorldTest::CWorldFixture
{
protected:
    // A stage file left by an aborted run would make the first debug "loadstage" succeed, so it is
    // removed here too.
    void SetUp() override
    {
        CWorldFixture::SetUp();
        RegisterGameConsoleCommands(m_store);
        ConsoleHooks().pfnPlaceYard = &PlaceYard;
        ConsoleHooks().pfnStageFilePath = &StagePath;
        s_cPlaced = 0;
        std::remove("/tmp/grunk_console_stage_test.bin");
    }
    void TearDown() override
    {
        g_bDebugMode = false;
        ConsoleHooks() = SConsoleHooks();
        std::remove("/tmp/grunk_console_stage_test.bin");
        CWorldFixture::TearDown();
    }
    std::string Run(const char16_t* psz) { return Narrow(m_store.Execute(Base::CString(psz))); }

    Base::CConsoleStore m_store;
};

TEST_F(ConsoleCommandsTest, AnswerTable)
{
    struct SCase
    {
        const char16_t* pszLine;
        bool bDebug;
        const char* pszAnswer;
    };
    // The rows share one store and run in order: the second toggle undoes the first, and
    // "loadstage" fails until "savestage" has written the file. A player is found by the start of
    // the name in either case, so "on" gives One, but "Onesie" is longer than the name and fails.
    const SCase aCases[] = {
        {u"ToggleMarkers", false, "Markers On"},
        {u"ToggleMarkers", false, "Markers Off"},
        // Placing for any player needs cheats or debug mode.
        {u"Refinery 0 5 5", false, "Cheating is disabled"},
        {u"Refinery 0 -1 5", true, "invalid map position"},
        {u"Refinery 0 5 32", true, "invalid map position"},
        {u"Tower 99 5 5", true, "invalid player index"},
        {u"Garage 1 31 31", true, "Success"},
        {u"GiveTech", false, "Cheating is disabled"},
        {u"Player on", false, "One = 1"},
        {u"Player TW", false, "Two = 2"},
        {u"Player Onesie", false, "Onesie not found; type \"Players\" to list all players"},
        {u"Players", false, "One (1)  Two (2)  "},
        {u"savegame x", false, "done"},
        {u"assert", false, "only works in debug mode"},
        {u"mapsize", false, "32 by 32"},
        {u"cleargrunk", false, "can't"},
        {u"cleargrunk", true, "0 objs removed"},
        {u"savestage", false, "Cheating is disabled"},
        {u"loadstage", false, "Cheating is disabled"},
        {u"loadstage", true, "open file failed"},
        {u"savestage", true, "done"},
        {u"loadstage", true, "done"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(Narrow(Base::CString(c.pszLine)));
        g_bDebugMode = c.bDebug;
        EXPECT_EQ(Run(c.pszLine), c.pszAnswer);
    }
    // Only the Garage row gets through: 31 is the last index of the 32 by 32 map, while 32 and -1
    // are refused before the hook is called.
    EXPECT_EQ(s_cPlaced, 1);
    g_bMarkers = false;
}

class DebugShapesTest : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        g_aDots.RemoveAll();
        g_aSTextBlurbs.RemoveAll();
        g_bMarkers = true;
    }
    void TearDown() override
    {
        g_bMarkers = false;
        g_aDots.RemoveAll();
        g_aSTextBlurbs.RemoveAll();
        CTimeLineFixture::TearDown();
    }
};

TEST_F(DebugShapesTest, DedupeAndExpiry)
{
    Dot(SPos(1.0f, 2.0f), 10);
    Dot(SPos(1.0f, 2.0f), 10);
    EXPECT_EQ(g_aDots.Count(), 1);
    Advance(1);
    // With T as the starting tick, the merged dot expires at T+10, this one at T+11 and the next
    // at T+1, so none of the three match.
    Dot(SPos(1.0f, 2.0f), 10); // another expiry tick
    Dot(SPos(3.0f, 2.0f), 0);
    EXPECT_EQ(g_aDots.Count(), 3);

    ExpireDebugShapes(); // the 0-tick dot goes at once
    EXPECT_EQ(g_aDots.Count(), 2);
    // Now T+10: the first dot goes and the one for T+11 stays.
    Advance(9);
    ExpireDebugShapes();
    ASSERT_EQ(g_aDots.Count(), 1);
    EXPECT_EQ(g_aDots[0].ticksExpiry, ITimeLine::s_ticksNow + 1);

    g_bMarkers = false;
    Dot(SPos(5.0f, 5.0f), 10);
    EXPECT_EQ(g_aDots.Count(), 1);
}

TEST_F(DebugShapesTest, TextsDedupeOnlyBelowAHundred)
{
    for (int i = 0; i < 100; ++i)
        Text(SPos(float(i), 0.0f), Base::CString(u"t"), 50);
    // With 100 texts present the search for a duplicate is skipped, so this copy of the first text
    // is appended as number 101.
    Text(SPos(0.0f, 0.0f), Base::CString(u"t"), 50);
    EXPECT_EQ(g_aSTextBlurbs.Count(), 101);
    // Drops that copy and the text at x = 99; the first text is still among the 99 left, so the
    // repeat below is merged.
    g_aSTextBlurbs.RemoveLast(2);
    Text(SPos(0.0f, 0.0f), Base::CString(u"t"), 50);
    EXPECT_EQ(g_aSTextBlurbs.Count(), 99);
}

} // namespace
