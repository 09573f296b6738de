// Shared fixtures of the world-model tests: a square map with the neutral team and two player
// teams, and map objects to stand on it.
#pragma once

#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/Vision.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

namespace WorldTest
{

// A plain map object with adjustable heights.
class CTestObj : public virtual Game::CMapObj
{
public:
    float m_fAltitudeBonus = 0.0f;
    float m_fSightBlock = 0.0f;
    // Stays -1 until the first event arrives. Each event overwrites the one before, so a test can
    // see just the latest code.
    int m_nLastEvent = -1;

    float GetAltitudeBonus() const override { return m_fAltitudeBonus; }
    float GetSightBlockHeight() const override { return m_fSightBlock; }
    void OnGameEvent(int nCode) override { m_nLastEvent = nCode; }
    void Destroy() override
    {
        OnDestroy();
        FlagForDeletion();
    }
};

class CTestViewer : public Game::CViewer
{
public:
    float m_fEye = 0.6f;
    float GetEyeHeight() const override { return m_fEye; }
    void Destroy() override
    {
        // A viewer gives back its vision before the two steps it shares with CTestObj::Destroy,
        // while its place on the map is still intact.
        RemoveVision(false);
        OnDestroy();
        FlagForDeletion();
    }
};

// Takes an object through construction, its parameters and the finishing step, in that order. The
// caller gets a plain pointer and need not delete it: TearDown destroys the registered objects.
template <class T> T* MakeObj(Game::MO_TYPE type, Game::STileIndex ti, Game::IGamePlayer* pPlayer)
{
    T* pObj = new T();
    // Lives only until MakeObj returns, and the finishing step gets its address, so an object must
    // not keep that pointer.
    const Game::SCreateParams params(type, ti, pPlayer);
    pObj->InitFromCreateParams(params);
    pObj->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
    return pObj;
}

class CWorldFixture : public GameTest::CTimeLineFixture
{
protected:
    // SetUp asks for this through the virtual call, so a derived fixture can override it to get a
    // map of another size.
    virtual int MapSide() const { return 32; }

    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        Game::CMapObj::ResetMapObjRegistry();
        Game::CreateMap(Base::TVector2D<int>(MapSide(), MapSide()));
        Game::CTeam* pNeutral = Game::CTeam::Create(-1);
        m_pNeutralPlayer = pNeutral->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Neutral"), false, 0);
        m_pTeam1 = Game::CTeam::Create(1);
        m_pPlayer1 = m_pTeam1->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        m_pTeam2 = Game::CTeam::Create(2);
        m_pPlayer2 = m_pTeam2->CreatePlayer(Game::RT_MUTANT, Base::CString(u"Two"), false, 2);
        Game::InitLOSRays();
    }

    void TearDown() override
    {
        // Objects go first, while the map, players and teams they refer to still exist.
        DestroyAllMapObjs();
        Game::DestroyLOSState();
        Game::DestroyMap();
        Game::CPlayer::DestroyRemaining();
        // The count is read again on each pass, so the loop relies on Destroy taking the team out
        // of the array.
        while (!Game::g_aTeams_IncludeNeutral.IsEmpty())
            Game::g_aTeams_IncludeNeutral[Game::g_aTeams_IncludeNeutral.Count() - 1]->Destroy();
        // DestroyAllMapObjs flushed before the players and teams were destroyed, so a second flush
        // follows them.
        Game::CGameObj::FlushGarbage();
        CTimeLineFixture::TearDown();
    }

    static void DestroyAllMapObjs()
    {
        Game::CMapObj::DestroyRegisteredMapObjs();
        Game::CGameObj::FlushGarbage();
    }

    static Game::CGameTile* Tile(int x, int y) { return Game::STilePos(x, y).GetGameTile(); }
    static Game::STileIndex Ti(int x, int y) { return Game::STileIndex(Game::STilePos(x, y)); }
    uint16_t Count(const Game::IGameTeam* pTeam, int x, int y) const
    {
        return Tile(x, y)->GetVizCount(pTeam);
    }

    Game::CPlayer* m_pNeutralPlayer = nullptr;
    Game::CTeam* m_pTeam1 = nullptr;
    Game::CPlayer* m_pPlayer1 = nullptr;
    Game::CTeam* m_pTeam2 = nullptr;
    Game::CPlayer* m_pPlayer2 = nullptr;
};

} // namespace WorldTest
