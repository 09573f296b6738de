// The peon's searches against plain references, as pairs "<name>/grunk" and "<name>/baseline";
// the ratio of each pair is printed after the run.
// - FindWork256: a peon on a 256 x 256 map with 200 piles looks for a pile near each of 64 tiles
//   (the bounded search by path, then the finder's cells by route and danger), against the
//   nearest pile by straight distance over a list of the piles.
// - FindUnloadDock256: the same peon chooses among 20 unloading docks of its player (forced, so
//   no cached choice), against the nearest dock by straight distance over a list of the docks.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attacker.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Structure.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjFinder.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Module.h"

#include <cstdint>
#include <vector>

namespace
{

constexpr int c_nMapSide = 256;
constexpr int c_cPiles = 200;
constexpr int c_cDocks = 20;
constexpr int c_cQueries = 64;

// An unloading dock of the player that takes anything.
class CBenchDock final : public Game::CStructure, public Game::CDock
{
public:
    static CBenchDock* Make(Game::STileIndex ti, Game::CPlayer* pPlayer, int cStations)
    {
        auto* p = new CBenchDock();
        Game::SCreateParams params(Game::MO_WAREHOUSE, ti, pPlayer);
        params.fHitPoints = -1.0f;
        p->InitDock(params);
        p->InitStructure(params);
        p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        p->SetStationCount(cStations);
        return p;
    }
    bool IsUnloadingDock() const override { return true; }
    Game::RES_TYPE GetResourceType() const override { return Game::RES_GRUNK; }
    Game::STileIndex GetDockTile() const override { return GetTileIndex(); }
    void SetTile(Game::CGameTile* pTile) override
    {
        CStructure::SetTile(pTile);
        OnDockTileChanged(pTile);
    }
    Base::CString GetDescription() const override { return Base::CString(u"Bench dock"); }
    using CStructure::CastToMapObj;

private:
    ~CBenchDock() override = default;
};

Game::STileIndex RandomTile(uint32_t& n)
{
    const int x = 4 + int(NextRand(n) % (c_nMapSide - 8)), y = 4 + int(NextRand(n) % (c_nMapSide - 8));
    return Game::STileIndex(Game::STilePos(x, y));
}

float Dist2(Game::STileIndex a, Game::STileIndex b)
{
    const Game::STilePos pa(a), pb(b);
    const float dx = float(pa.x - pb.x), dy = float(pa.y - pb.y);
    return dx * dx + dy * dy;
}

struct SWorld
{
    Game::CDesign design;
    Game::CUnitEx* pPeonUnit = nullptr;
    std::vector<Game::STileIndex> aPiles, aDocks, aQueries;

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        Game::CPlayer* pOne = Game::CTeam::Create(1)->CreatePlayer(Game::RT_MUTANT, Base::CString(u"One"), false, 1);
        Game::CAttackee::ResetStatics();
        Game::CAttacker::OnGameCreated();
        Game::CreateSimpleEvents();
        Game::CMoveEngine::OnGameCreated();
        Game::CreateGameMapObjFinders();
        design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        design.m_bBuilder = true;
        design.m_bHasSpecialPart = true;
        design.m_fHitPoints = 100.0f;
        uint32_t n = 4242;
        for (int i = 0; i < c_cPiles; ++i)
        {
            const Game::STileIndex ti = RandomTile(n);
            if (Game::CreateGrunkPile(ti, 500, Game::IGameGrunk::TT_GAMESTART))
                aPiles.push_back(ti);
        }
        for (int i = 0; i < c_cDocks; ++i)
        {
            const Game::STileIndex ti = RandomTile(n);
            CBenchDock::Make(ti, pOne, 1 + i % 3);
            aDocks.push_back(ti);
        }
        for (int i = 0; i < c_cQueries; ++i)
            aQueries.push_back(RandomTile(n));
        Game::SCreateParams params(Game::MO_UNIT, Game::STileIndex(Game::STilePos(c_nMapSide / 2, c_nMapSide / 2)), pOne);
        Game::IGameMapObj* pObj = Game::CUnitEx::CreateUnitEx(&design, &params);
        pPeonUnit = pObj ? pObj->CastToMapObj()->CastToCustomUnit() : nullptr;
        if (pPeonUnit)
            pOne->AddUnit(pPeonUnit);
    }
};

// The world lives until the process ends: its game objects are never flagged for deletion.
SWorld& World()
{
    static SWorld* s_pWorld = new SWorld();
    return *s_pWorld;
}

void FindWork256_Grunk(benchmark::State& state)
{
    SWorld& w = World();
    Game::CPeonImpl* pPeon = w.pPeonUnit->GetPeonImpl();
    for (auto _ : state)
        for (Game::STileIndex ti : w.aQueries)
            benchmark::DoNotOptimize(pPeon->FindGrunkPile(ti));
}

void FindWork256_Baseline(benchmark::State& state)
{
    SWorld& w = World();
    for (auto _ : state)
        for (Game::STileIndex ti : w.aQueries)
        {
            Game::STileIndex tiBest;
            float fBest = 1e12f;
            for (Game::STileIndex tiPile : w.aPiles)
                if (const float d = Dist2(ti, tiPile); d < fBest)
                {
                    fBest = d;
                    tiBest = tiPile;
                }
            benchmark::DoNotOptimize(tiBest);
        }
}

void FindUnloadDock256_Grunk(benchmark::State& state)
{
    SWorld& w = World();
    Game::CPeonImpl* pPeon = w.pPeonUnit->GetPeonImpl();
    for (auto _ : state)
        benchmark::DoNotOptimize(pPeon->FindUnloadDock(Game::RES_GRUNK, true));
}

void FindUnloadDock256_Baseline(benchmark::State& state)
{
    SWorld& w = World();
    const Game::STileIndex tiPeon = w.pPeonUnit->GetTileIndex();
    for (auto _ : state)
    {
        Game::STileIndex tiBest;
        float fBest = 1e12f;
        for (Game::STileIndex tiDock : w.aDocks)
            if (const float d = Dist2(tiPeon, tiDock); d < fBest)
            {
                fBest = d;
                tiBest = tiDock;
            }
        benchmark::DoNotOptimize(tiBest);
    }
}

} // namespace

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedFindWork256 = NoteRatio("FindWork256", "prices the rules: the nearest pile by straight distance");
const bool s_bNotedFindUnloadDock256 = NoteRatio("FindUnloadDock256", "prices the rules: the nearest dock by straight distance");

BENCHMARK(FindWork256_Grunk)->Name("FindWork256/grunk");
BENCHMARK(FindWork256_Baseline)->Name("FindWork256/baseline");
BENCHMARK(FindUnloadDock256_Grunk)->Name("FindUnloadDock256/grunk");
BENCHMARK(FindUnloadDock256_Baseline)->Name("FindUnloadDock256/baseline");

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    Base::DeInitBaseModule();
    return nResult;
}
