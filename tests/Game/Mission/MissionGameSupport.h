// A real game of a mission of the tests: the shipped balance, a 96-tile stage read from the text
// given, the human "Me" (team 0) and the computer "Two" (team 1), and a front end that records
// what the actions show. Scripts run as action lists read from their text.
//
//   CMissionGameFixture: StartGame("<regions>...</regions>");
//   RunList("<action name=\"Wait\" depth=\"1\" Seconds=\"1\"/>");   // a thread of its own
//   Tick(100);
#pragma once

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Players/Player.h"
#include "GameBase/GameSettings.h"
#include "Mission/MissionTestSupport.h"
#include "Mission/MissionWorldSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MissionTest
{

// The front end of the tests: the mission file, and what the actions show.
class CMissionGameFrontEnd final : public CMissionMessageRecorder
{
public:
    void OnMissionLoaded(Game::IMission* pMission, Game::SGameSettings& gs) override
    {
        Base::CInBuffer bytes(m_strFile.data(), int(m_strFile.size()));
        pMission->SetMissionFileBuffer(bytes, false);
        for (int i = 0; i < 2; ++i)
        {
            Game::SPlayerMissionDef def;
            def.strName = i == 0 ? u"One" : u"Two";
            def.iTeam = uint8_t(i);
            def.iHumanSlot = i == 0 ? 0 : -1;
            def.iRace = int8_t(i);
            def.xStart = i == 0 ? 20 : 76;
            def.yStart = 48;
            def.bStartingObjects = uint8_t((i == 0 && m_bFirstStartsWithObjects) || m_nGameType != 0);
            pMission->AddPlayerDef(def);
        }
        Game::SMissionSettings settings;
        settings.iStageToPlay = 0;
        pMission->SetMissionSettings(0, settings, 0);
        gs.core.mapInfo.nFixedMapSize = 96;
        if (m_nGameType != 0)
        {
            gs.core.nGameType = m_nGameType;
            gs.SetFlagsToCaptureCount(1);
        }
        Base::CInBuffer document(m_strFile.data(), int(m_strFile.size()));
        static CThrowingXmlSink s_sink;
        std::unique_ptr<Bedrox::IXmlRead> pReader(Bedrox::IXmlRead::Create(document, &s_sink, u"test.grumap"));
        pMission->LoadMission(*pReader, gs);
    }

    void ShowPlayerMessage(const Base::CString& strText, int, bool) override
    {
        m_aChat.push_back(strText.ToUTF8().c_str());
    }
    void MoveCameraTo(float x, float y, bool) override { m_aCamera.push_back(std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void StopCameraMove() override { m_aCamera.push_back("stop"); }
    void OnMissionAction40(int nSeconds) override { m_aCountdown.push_back(nSeconds); }
    void ShowArrow(int nTab, int ticks) override { m_aArrows.push_back("tab " + std::to_string(nTab) + " " + std::to_string(ticks)); }
    void OnMissionAction76A(const Game::IGameMapObj*, int ticks) override { m_aArrows.push_back("object " + std::to_string(ticks)); }
    void OnGameOver(const Game::SGameSettings&, const Game::TTeamList& winners, const Game::TTeamList& losers) override
    {
        m_cWinners = winners.Count();
        m_cLosers = losers.Count();
        m_bGameOver = true;
    }

    std::string m_strFile;
    bool m_bFirstStartsWithObjects = false; // the first player's record asks for its starting objects
    int m_nGameType = 0; // not 0: the mission names this game type (count 1), both records ask for objects
    std::vector<std::string> m_aChat, m_aCamera, m_aArrows;
    std::vector<int> m_aCountdown;
    int m_cWinners = -1, m_cLosers = -1;
    bool m_bGameOver = false;
};

class CMissionGameFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_aLists.clear();
        if (m_bStarted)
        {
            Game::CGame::OnEndGameLoop();
            Game::CGame::DestroyGame(u"test over", true);
            Game::CGame::SetGFXSink(nullptr);
            Game::CGame::DeInitGameModule();
        }
        Game::g_gsGameSettings = Game::SGameSettings();
    }

    // The game of a 96-tile stage with the stage's inside after "players"; inside the game loop.
    void StartGame(const std::string& strStageInside = std::string())
    {
        m_frontEnd.m_strFile = "<root><stages><stage left=\"0\" top=\"0\" right=\"96\" bottom=\"96\"><players>"
                               "<player/><player/></players>" +
                               strStageInside + "</stage></stages></root>";
        GameTest::SetTwoPlayerSettings(1357, 0, 1);
        Game::g_gsGameSettings.core.nMapType = Game::SGameSettings::MT_CUSTOM;
        Game::g_gsGameSettings.core.mapInfo.strName = u"test";
        Game::g_gsGameSettings.aPlayers[1].bComputer = true;
        Game::CGame::InitGameModule(nullptr);
        Game::CGame::SetGFXSink(&m_frontEnd);
        Game::CGame::OnBeginGameLoop();
        Game::CGame::CreateGame(Game::g_gsGameSettings, u"Me", true, false);
        m_bStarted = true;
        m_pHuman = PlayerNamed(u"Me");
        m_pComputer = PlayerNamed(u"Two");
        ASSERT_TRUE(m_pHuman && m_pComputer);
    }

    static Game::CPlayer* PlayerNamed(const char16_t* pszName)
    {
        for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
            if (Game::g_aPlayers[i]->GetName() == pszName)
                return Game::g_aPlayers[i]->CastToPlayer();
        return nullptr;
    }

    // A list read from the actions' text, linked and run by a thread of its own now.
    Base::TRef<Game::CActionListThread> RunList(const std::string& strActions)
    {
        m_aLists.push_back(ReadLinkedList(strActions));
        return m_aLists.back()->StartThread(nullptr, 0);
    }

    // The game goes on for the ticks, each in its own game-loop bracket.
    static void Tick(int cTicks)
    {
        Game::CGame::OnEndGameLoop();
        for (int i = 0; i < cTicks; ++i)
            GameTest::UpdateInLoop(1);
        Game::CGame::OnBeginGameLoop();
    }

    static void SetEntity(const char16_t* pszName, Game::CMisEntity* pEntity)
    {
        Game::SetGlobal(Game::SMissionVariable(pEntity, Base::CString(pszName), nullptr));
    }
    static double Number(const char16_t* pszName)
    {
        Game::SMissionVariable* p = Game::FindGlobal(Base::CString(pszName), Game::MV_NUMBER, false);
        return p ? p->dValue : -1.0;
    }

    CMissionGameFrontEnd m_frontEnd;
    Game::CPlayer* m_pHuman = nullptr;
    Game::CPlayer* m_pComputer = nullptr;
    std::vector<std::unique_ptr<Game::CActionList>> m_aLists;
    bool m_bStarted = false;

private:
    GameTest::CProgramTraces m_traces;
};

} // namespace MissionTest
