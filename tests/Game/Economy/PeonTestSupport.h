// A real game for the peon tests: the shipped balance, a mutant player (interactive) with a
// human player on another team, a flat open area to work in, Thralls, piles, the player's
// buildings on pipes and unloading test docks (structures of the player that take any amount of
// grunk and record when, with the stations a test asks for).
#pragma once

#include "Game/Economy/PeonImpl.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Structure.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PeonTest
{

// An unloading dock of the player that takes every unit it is given.
class CTestUnloadDock final : public Game::CStructure, public Game::CDock
{
public:
    // bListed: entered in the player's dock list, as the player's own warehouse creators do.
    static CTestUnloadDock* Make(Game::STileIndex ti, Game::CPlayer* pPlayer, int cStations, bool bListed = true)
    {
        auto* p = new CTestUnloadDock();
        Game::SCreateParams params(Game::MO_WAREHOUSE, ti, pPlayer);
        params.fHitPoints = -1.0f;
        p->InitDock(params);
        p->InitStructure(params);
        p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        p->SetStationCount(cStations);
        if (bListed)
            DocksOf(pPlayer).Add(p);
        return p;
    }

    bool IsUnloadingDock() const override { return true; }
    Game::RES_TYPE GetResourceType() const override { return Game::RES_GRUNK; }
    Game::STileIndex GetDockTile() const override { return GetTileIndex(); }
    int GetAvailable(Game::RES_TYPE, const Game::IGamePlayer*) const override { return 100000; }
    int GetExpectedWait() const override { return m_nWait >= 0 ? m_nWait : CDock::GetExpectedWait(); }
    bool Deposit(Game::RES_TYPE, int& nAmount, Game::IPeon*) override
    {
        m_nReceived += nAmount;
        m_aTicks.push_back(Game::ITimeLine::Now());
        return true;
    }
    void SetTile(Game::CGameTile* pTile) override
    {
        CStructure::SetTile(pTile);
        OnDockTileChanged(pTile);
    }
    void Destroy() override
    {
        if (IsDestroyed())
            return;
        FlagForDeletion();
        DocksOf(GetGamePlayer()->CastToPlayer()).Remove(this);
        RemoveStructure(false);
        CloseLine();
        OnDestroy();
    }
    Base::CString GetDescription() const override { return Base::CString(u"Test dock"); }
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }
    using CStructure::CastToMapObj;

    int m_nReceived = 0;
    int m_nWait = -1;
    std::vector<int> m_aTicks;

private:
    ~CTestUnloadDock() override = default;
    static Base::TList<Game::CDock>& DocksOf(Game::CPlayer* pPlayer)
    {
        return const_cast<Base::TList<Game::CDock>&>(pPlayer->GetDocksForResource(Game::RES_GRUNK));
    }
};

class CMessages final : public Game::IGFXGameSink
{
public:
    void ShowMapObjMessage(const Game::IGameMapObj*, const Base::CString& str) override
    {
        aMessages.push_back(str.ToUTF8().c_str());
    }
    bool Saw(const std::string& s) const
    {
        for (const std::string& m : aMessages)
            if (m == s)
                return true;
        return false;
    }
    std::vector<std::string> aMessages;
};

// One game, made and torn down by the fixture; ticks run through the game loop.
class CPeonGameFixture : public ::testing::Test
{
protected:
    void SetUp() override { StartGame(4242); }
    // A test that stopped half-way still leaves no game behind.
    void TearDown() override
    {
        if (m_bRunning)
            EndGame();
    }

    void StartGame(int nSeed)
    {
        Base::g_trace.SetAll(3);
        m_pfnOldTrace = Base::SetTraceOutput(nullptr);
        Game::g_gsGameSettings = Game::SGameSettings();
        Game::g_gsGameSettings.core.nSeed = nSeed;
        for (int i = 0; i < 2; ++i)
        {
            Game::SGameSettings::SPlayer slot;
            slot.strName = i == 0 ? u"Me" : u"Two";
            slot.iTeam = uint8_t(i);
            slot.idPlayer = uint8_t(i + 1);
            slot.iRace = int8_t(i == 0 ? Game::RT_MUTANT : Game::RT_HUMAN);
            Game::g_gsGameSettings.aPlayers.Add(slot);
        }
        Game::CGame::InitGameModule(nullptr);
        Game::CGame::OnBeginGameLoop();
        Game::CGame::CreateGame(Game::g_gsGameSettings, u"Me", true, false);
        m_pMe = Game::g_aPlayers[0];
        m_pTwo = Game::g_aPlayers[1];
        for (const Game::CPlayer* p : {m_pMe, m_pTwo})
        {
            uint16_t* an = Game::GetTeamVisionCounts(p->GetTeam());
            for (int i = 0; i < Game::g_cMapTileCount; ++i)
                an[i] = an[i] ? an[i] : 1;
        }
        m_pOldGFX = Game::g_psinkGFX;
        Game::g_psinkGFX = &m_messages;
        m_tposArea = FindFlatArea(8);
        Game::CGame::OnEndGameLoop();
        m_bRunning = true;
    }

    void EndGame()
    {
        m_bRunning = false;
        Game::g_psinkGFX = m_pOldGFX;
        Game::CGame::DestroyGame(u"over", true);
        Game::CGame::DeInitGameModule();
        Base::SetTraceOutput(m_pfnOldTrace);
        Base::TurnOffAllTrace();
    }

    // The centre of a square of flat, empty tiles of the half side, nearest the map's centre.
    static Game::STilePos FindFlatArea(int nHalf)
    {
        struct SQuery
        {
            int nHalf;
        } query{nHalf};
        auto isOpen = [](Game::CGameTile* pTile, void* pData) -> bool
        {
            const int h = static_cast<SQuery*>(pData)->nHalf;
            const Game::STilePos t = pTile->GetTilePos();
            for (int dy = -h; dy <= h; ++dy)
                for (int dx = -h; dx <= h; ++dx)
                {
                    const Game::STilePos p(t.x + dx, t.y + dy);
                    if (!p.IsOnMap() || p.x < 3 || p.y < 3 || p.x > Game::g_nMapTileWidth - 4 ||
                        p.y > Game::g_nMapTileHeight - 4)
                        return false;
                    Game::CGameTile* pT = p.GetGameTile();
                    if (pT->GetFlatness() < 0.95f || !pT->GetObjs().IsEmpty())
                        return false;
                }
            return true;
        };
        const Game::STilePos tposCentre(Game::g_nMapTileWidth / 2, Game::g_nMapTileHeight / 2);
        Game::CGameTile* pTile = Game::g_pMap->FindNearestTile(isOpen, &query, Game::STileIndex(tposCentre), 200);
        return pTile ? pTile->GetTilePos() : Game::STilePos(-1, -1);
    }

    Game::STileIndex At(int dx, int dy) const
    {
        return Game::STileIndex(Game::STilePos(m_tposArea.x + dx, m_tposArea.y + dy));
    }

    Game::CUnitEx* MakeThrall(int dx, int dy, Game::CPlayer* pPlayer = nullptr)
    {
        Game::CGame::OnBeginGameLoop();
        Game::CUnit* pUnit = (pPlayer ? pPlayer : m_pMe)->CreateUnit(Game::g_pdesignThrall, nullptr, At(dx, dy));
        Game::CGame::OnEndGameLoop();
        return pUnit ? pUnit->CastToCustomUnit() : nullptr;
    }

    Game::CGrunkImpl* MakePile(int dx, int dy, int nAmount)
    {
        return Game::CreateGrunkPile(At(dx, dy), nAmount, Game::IGameGrunk::TT_GAMESTART);
    }

    CTestUnloadDock* MakeDock(int dx, int dy, int cStations)
    {
        return CTestUnloadDock::Make(At(dx, dy), m_pMe, cStations);
    }

    // A building of the player on the tile, on a pipe (so it joins the pipe network there); for
    // MO_POWER_PLANT the player's power structure.
    Game::CBuilding* MakeOnPipe(Game::MO_TYPE type, int dx, int dy)
    {
        Game::CBuilding* p = nullptr;
        InLoop([&] {
            Game::CPipe::CreateAt(At(dx, dy).GetGameTile(), nullptr);
            p = type == Game::MO_POWER_PLANT ? m_pMe->CreatePowerStructure(At(dx, dy))
                                             : m_pMe->CreateBuilding(Game::SCreateParams(type, At(dx, dy), m_pMe));
        });
        return p;
    }
    // Pipes along the row from dxFrom to dxTo.
    void LayPipes(int dxFrom, int dxTo, int dy)
    {
        InLoop([&] {
            for (int dx = dxFrom; dx <= dxTo; ++dx)
                Game::CPipe::CreateAt(At(dx, dy).GetGameTile(), nullptr);
        });
    }

    // Runs ticks through the game loop; the callback (when given) runs after each.
    template <class F> void Run(int cTicks, F&& fnAfterTick)
    {
        for (int i = 0; i < cTicks; ++i)
        {
            Game::CGame::OnBeginGameLoop();
            Game::CGame::UpdateGame(1);
            fnAfterTick();
            Game::CGame::OnEndGameLoop();
        }
    }
    void Run(int cTicks)
    {
        Run(cTicks, [] {});
    }
    // Runs until the test holds (at most cMax ticks); the tick it held, or -1.
    template <class F> int RunUntil(int cMax, F&& fnTest)
    {
        for (int i = 0; i < cMax; ++i)
        {
            Run(1);
            if (fnTest())
                return Game::ITimeLine::Now();
        }
        return -1;
    }
    // Calls into the simulation from outside a tick.
    template <class F> void InLoop(F&& fn)
    {
        Game::CGame::OnBeginGameLoop();
        fn();
        Game::CGame::OnEndGameLoop();
    }

    static int Carried(Game::CUnitEx* pUnit, Game::RES_TYPE type = Game::RES_GRUNK)
    {
        const Game::CResourceStore* p = pUnit->GetPeonImpl()->GetResourceStore();
        return p ? p->GetAmount(type) : 0;
    }
    static Game::CTransferResourceTask* Transfer(Game::CUnitEx* pUnit)
    {
        Game::ITask* p = pUnit->GetWorker().GetCurrentTask();
        return p && (p->GetKind() == Game::TK_HARVEST_RESOURCE || p->GetKind() == Game::TK_UNLOAD_RESOURCE)
                   ? static_cast<Game::CTransferResourceTask*>(p)
                   : nullptr;
    }

    Game::CPlayer* m_pMe = nullptr;
    Game::CPlayer* m_pTwo = nullptr;
    Game::STilePos m_tposArea;
    CMessages m_messages;
    Game::IGFXGameSink* m_pOldGFX = nullptr;
    Base::PFN_TRACE_OUTPUT m_pfnOldTrace = nullptr;
    bool m_bRunning = false;
};

} // namespace PeonTest
