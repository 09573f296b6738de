// The fire-starter service and the aura pass against plain references, as pairs
// "<name>/grunk" and "<name>/baseline"; the ratio of each pair is printed after the run.
// - FireStarterService2000: one service tick of a fire field of radius 25 (about 2000 markers)
//   over a 64 x 64 map with 500 enemies in it, against a plain loop over the tiles of the active
//   markers that compares the team of each object on them. Each active marker walks its tile
//   through the map, casts, asks the team and ignites, so several times the bare loop.
// - AuraPass200: one aura pass over 200 candidates, against std::partial_sort of their
//   priorities for the 10 nearest. The pass walks the candidate hash, counts each candidate's
//   providers and pops the heap.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/AuraProvider.h"
#include "Game/Combat/FireStarter.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Module.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr int c_nMapSide = 64;
constexpr int c_cEnemies = 500;
constexpr int c_cCandidates = 200;
constexpr int c_cReceivers = 10;

class CBenchArmed final : public Game::CAttacker
{
public:
    float GetMaxHitPoints() const override { return 1.0e9f; }
    bool HasWeapon() const override { return true; }
    void Destroy() override
    {
        ClearScan();
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

struct SWorld
{
    Game::CPlayer* pOne = nullptr;
    Game::CPlayer* pTwo = nullptr;
    std::vector<CBenchArmed*> apEnemies;
    std::vector<CBenchArmed*> apCandidates;
    Game::CFireStarterImpl* pStarter = nullptr;
    Game::CAuraProvider provider;

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        pOne = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        pTwo = Game::CTeam::Create(2)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Two"), false, 2);
        Game::g_balance.distMaxVulnerabilityRadius = 1.0f;
        Game::CAttackee::ResetStatics();
        uint32_t n = 4242;
        for (int i = 0; i < c_cEnemies; ++i)
        {
            n = n * 1103515245u + 12345u;
            const int x = 8 + int((n >> 16) % 48);
            n = n * 1103515245u + 12345u;
            const int y = 8 + int((n >> 16) % 48);
            apEnemies.push_back(Make(x, y, pTwo));
        }
        // Enough fire fields to keep about 2000 markers active over the enemies.
        CBenchArmed* pOwner = Make(32, 32, pOne);
        pStarter = Game::CFireStarterImpl::Create(pOwner, pOne->GetTeam(), 25);
        pStarter->SetCentreTile(Game::STilePos(32, 32).GetGameTile());
        for (int i = 0; i < c_cCandidates; ++i)
            apCandidates.push_back(Make(20 + i % 20, 20 + i / 20, pOne));
        provider.SetOwner(pOwner);
        provider.SetAura(4, &Game::CAttacker::HasWeapon, &Game::CAttacker::OnDamageAura);
        provider.SetRange(15);
        provider.SetCentreTile(pOwner->GetTile());
        provider.SetMaxReceivers(c_cReceivers);
    }

    static CBenchArmed* Make(int x, int y, Game::IGamePlayer* pPlayer)
    {
        return MakeOnTile<CBenchArmed>(x, y, pPlayer);
    }
};

SWorld& World()
{
    static SWorld s_world;
    return s_world;
}

void FireStarterService2000_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    Game::ITimeLine::s_ticksNow = 100;
    for (auto _ : state)
        Game::CFireStarterImpl::OnPreTick();
    state.counters["active"] = double(Game::CFireStarterMarker::s_apActive.m_iLast + 1);
    benchmark::DoNotOptimize(world.pStarter);
}

void FireStarterService2000_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    std::vector<Game::CGameTile*> apTiles;
    for (int i = 0; i <= Game::CFireStarterMarker::s_apActive.m_iLast; ++i)
        if (Game::CFireStarterMarker* p = Game::CFireStarterMarker::s_apActive.GetAt(i))
            apTiles.push_back(p->GetTile(Game::c_nFireStarterMarkerKind));
    const Game::IGameTeam* pTeam = world.pOne->GetTeam();
    int cFound = 0;
    for (auto _ : state)
    {
        for (Game::CGameTile* pTile : apTiles)
        {
            Base::TLinkedList<Game::CMapObj>::Itr it(pTile->GetObjs());
            for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                cFound += pObj->GetGameTeam() != pTeam ? 1 : 0;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(cFound);
}

void AuraPass200_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    for (auto _ : state)
    {
        // The time line takes the provider off its list before the pass, which schedules it again.
        state.PauseTiming();
        if (world.provider.IsInTimeLine())
            world.provider.RemoveFromTimeLine();
        state.ResumeTiming();
        world.provider.OnTriggered();
    }
}

void AuraPass200_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    const Game::SPos p = world.provider.GetOwner()->GetPos();
    std::vector<std::pair<float, CBenchArmed*>> aByPriority(world.apCandidates.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < world.apCandidates.size(); ++i)
        {
            const Game::SPos q = world.apCandidates[i]->GetPos();
            aByPriority[i] = {(q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y), world.apCandidates[i]};
        }
        std::partial_sort(aByPriority.begin(), aByPriority.begin() + c_cReceivers, aByPriority.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::ClobberMemory();
    }
}

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedFireStarterService2000 = NoteRatio("FireStarterService2000", "prices the rules: a team check over the markers' tiles");
const bool s_bNotedAuraPass200 = NoteRatio("AuraPass200", "prices the rules: a partial sort of the priorities");

BENCHMARK(FireStarterService2000_Grunk)->Name("FireStarterService2000/grunk");
BENCHMARK(FireStarterService2000_Baseline)->Name("FireStarterService2000/baseline");
BENCHMARK(AuraPass200_Grunk)->Name("AuraPass200/grunk");
BENCHMARK(AuraPass200_Baseline)->Name("AuraPass200/baseline");

} // namespace

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    // The static marker pools check at exit that Base has been shut down, as the program does.
    Base::DeInitBaseModule();
    return nResult;
}
