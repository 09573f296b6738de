// A real game with the shipped balance plays a mission of ours, loaded through the front end: the
// game's start runs the player list of its first player, which loops ("While Condition", "Repeat", "Limit"), waits, breaks,
// stops, and sets local, global and player variables. Two runs give the same checksums.
#include "Game/Game.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Players/Player.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Game;

namespace
{

struct SMissionRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::map<std::string, double> mapGlobals;
    std::vector<std::string> aErrors;
    int nMapWidth = 0;
    int nPopLimit = 0;
    bool bMissionGoneAfter = false;
};

// The headless front end, with the messages of the mission kept.
class CRecordingGFX final : public IGFXGameSink
{
public:
    explicit CRecordingGFX(GFX::IGFX* pGFX, SMissionRun* pRun) : m_pGFX(pGFX), m_pRun(pRun) {}
    void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override { m_pGFX->OnMissionLoaded(pMission, gs); }
    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        m_pRun->aErrors.push_back(std::to_string(nKind) + ": " + strText.ToUTF8().c_str());
    }

private:
    GFX::IGFX* m_pGFX;
    SMissionRun* m_pRun;
};

double GlobalNumber(const char16_t* pszName)
{
    SMissionVariable* p = FindGlobal(Base::CString(pszName), MV_NUMBER, false);
    return p ? p->dValue : -1.0;
}

SMissionRun RunMissionGame()
{
    SMissionRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = 4545;
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    g_gsGameSettings.core.mapInfo.strName = u"scripted";
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : u"Two";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(i);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    GFX::IGFX* pGFX = GFX::CreateGFX(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    CRecordingGFX sink(pGFX, &run);
    CGame::InitGameModule(nullptr);
    CGame::SetGFXSink(&sink);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    run.nMapWidth = g_nMapTileWidth;
    run.nPopLimit = g_balance.nPlayerPopLimit;

    // The mission's players come from its definitions; the game's start ran the first one's list.
    auto* pMission = static_cast<CMission*>(g_pMission);
    EXPECT_TRUE(pMission);
    EXPECT_TRUE(FindGlobal(Base::CString(u"player.2"), MV_PLAYER, false));
    EXPECT_TRUE(FindGlobal(Base::CString(u"player.red"), MV_PLAYER, false));
    CGame::OnEndGameLoop();

    for (int tick = 0; tick < 400; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
    for (const char16_t* psz : {u"ticks", u"limited", u"team", u"root", u"final", u"other", u"width", u"after_wait", u"never"})
        run.mapGlobals[Base::CString(psz).ToUTF8().c_str()] = GlobalNumber(psz);

    CGame::DestroyGame(u"over", true);
    run.bMissionGoneAfter = g_pMission == nullptr && FindGlobal(Base::CString(u"ticks")) == nullptr;
    CGame::SetGFXSink(nullptr);
    CGame::DeInitGameModule();
    pGFX->Release();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

} // namespace

TEST(MissionScenario, AScriptedMissionRunsInARealGameAlikeTwice)
{
    const SMissionRun first = RunMissionGame();
    EXPECT_EQ(first.aErrors, std::vector<std::string>());
    // The game map is the played stage; the mission's balance text overrides the shipped value.
    EXPECT_EQ(first.nMapWidth, 128);
    EXPECT_EQ(first.nPopLimit, 123);
    // Three laps of three one-tick waits, the limit entered once in its second, the break at three.
    EXPECT_EQ(first.mapGlobals.at("ticks"), 9.0);
    EXPECT_EQ(first.mapGlobals.at("limited"), 1.0);
    EXPECT_EQ(first.mapGlobals.at("final"), 30.0);
    EXPECT_EQ(first.mapGlobals.at("root"), 4.0);
    EXPECT_EQ(first.mapGlobals.at("width"), 128.0); // the stage's side, read while the balance loaded
    EXPECT_EQ(first.mapGlobals.at("team"), 1.0);
    EXPECT_EQ(first.mapGlobals.at("other"), 2.0); // player.2 resolves as a global, then its getters
    // The thread started at tick 0 and spent 9 ticks looping and 150 waiting; "Stop" ended it.
    EXPECT_EQ(first.mapGlobals.at("after_wait"), 1.59);
    EXPECT_EQ(first.mapGlobals.at("never"), -1.0);
    EXPECT_TRUE(first.bMissionGoneAfter);

    const SMissionRun second = RunMissionGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.mapGlobals, second.mapGlobals);
}
