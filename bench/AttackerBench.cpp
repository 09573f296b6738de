// Target scanning and the trajectory plotter against plain references, as pairs
// "<name>/grunk" and "<name>/baseline"; the ratio of each pair is printed after the run.
// - ScanPendingAttackers400: 400 armed attackers of one team among 1600 enemies (2000
//   candidates in all) on a 128 x 128 map, every attacker queued once and the per-tick scan run
//   until the queues are empty; against a plain all-pairs loop that finds each attacker's
//   nearest enemy in range. The scan scores only the candidates its markers collected, with
//   threat, focus and hit chance, and aims the weapon.
// - LineOfFireCold / LineOfFireCached: 1000 lines of 8 to 20 tiles over rough ground through the
//   plotter, its caches emptied before every pass (cold) or kept (cached, each line asked again),
//   against a plain Bresenham walk over the same lines that compares each altitude with the line.
#include "BenchArmed.h"
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Trajectory.h"
#include "Game/Combat/Weapon.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/TimeLine.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Module.h"
#include "outside/Base/Plotter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int c_nMapSide = 128;
constexpr int c_cAttackers = 400;
constexpr int c_cEnemies = 1600;
constexpr int c_cLines = 1000;

class CBenchTarget final : public Game::CAttackee
{
public:
    float GetMaxHitPoints() const override { return 100.0f; }
    void Destroy() override
    {
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

struct SWorld
{
    Game::CWeaponDesign design;
    std::vector<CBenchArmed*> apAttackers;
    std::vector<CBenchTarget*> apEnemies;
    std::vector<std::pair<Game::STileIndex, Game::STileIndex>> aLines;

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        Game::CPlayer* pOne = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        Game::CPlayer* pTwo = Game::CTeam::Create(2)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Two"), false, 2);
        Game::CAttackee::ResetStatics();
        Game::CAttacker::OnGameCreated();
        SetUpBenchCannon(design);
        uint32_t n = 4242;
        for (int i = 0; i < c_cEnemies; ++i)
            apEnemies.push_back(Make<CBenchTarget>(int(NextRand(n) % c_nMapSide), int(NextRand(n) % c_nMapSide), pTwo));
        for (int i = 0; i < c_cAttackers; ++i)
        {
            CBenchArmed* p = Make<CBenchArmed>(int(NextRand(n) % c_nMapSide), int(NextRand(n) % c_nMapSide), pOne);
            p->SetTargetUnseen(true);
            p->SetWeaponDesign(&design);
            apAttackers.push_back(p);
        }
        for (int i = 0; i < Game::g_cMapTileCount; ++i)
            (Game::g_pFirstTile + i)->SetAltitude(float(NextRand(n) % 100) / 100.0f);
        for (int i = 0; i < c_cLines; ++i)
        {
            const int x = int(NextRand(n) % (c_nMapSide - 40)) + 20, y = int(NextRand(n) % (c_nMapSide - 40)) + 20;
            const int dx = int(NextRand(n) % 41) - 20, dy = int(NextRand(n) % 41) - 20;
            const int adx = std::abs(dx) < 8 ? 8 : dx;
            aLines.emplace_back(Game::STileIndex(Game::STilePos(x, y)), Game::STileIndex(Game::STilePos(x + adx, y + dy)));
        }
    }

    template <class T> static T* Make(int x, int y, Game::IGamePlayer* pPlayer)
    {
        return MakeOnTile<T>(x, y, pPlayer);
    }
};

SWorld& World()
{
    static SWorld s_world;
    return s_world;
}

bool AnyQueued()
{
    for (int i = 0; i < Game::ASPL_TOTAL; ++i)
        if (Game::CAttacker::GetQueuedCount(i) > 0)
            return true;
    return false;
}

void ScanPendingAttackers400_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    while (AnyQueued())
        Game::CAttacker::ScanPendingAttackers();
    for (auto _ : state)
    {
        for (CBenchArmed* p : world.apAttackers)
            p->RequestScan(true);
        while (AnyQueued())
            Game::CAttacker::ScanPendingAttackers();
    }
}

void ScanPendingAttackers400_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    std::vector<Game::SPos> aAttackers, aEnemies;
    for (CBenchArmed* p : world.apAttackers)
        aAttackers.push_back(p->GetPos());
    for (CBenchTarget* p : world.apEnemies)
        aEnemies.push_back(p->GetPos());
    int cFound = 0;
    for (auto _ : state)
    {
        for (const Game::SPos& a : aAttackers)
        {
            float fBest = 36.0f;
            int iBest = -1;
            for (size_t i = 0; i < aEnemies.size(); ++i)
            {
                const float d = a.DistSquared(aEnemies[i]);
                if (d <= fBest)
                    fBest = d, iBest = int(i);
            }
            cFound += iBest >= 0;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(cFound);
}

void LineOfFire(benchmark::State& state, bool bClear)
{
    SWorld& world = World();
    Game::CTrajectoryImpl plotter;
    int cBlocked = 0;
    for (auto _ : state)
    {
        if (bClear)
            plotter.ClearTrajectoryCaches();
        for (int i = 0; i < c_cLines; ++i)
        {
            // A cached pass asks the lines it holds: the last 200 of them.
            const auto& line = world.aLines[bClear ? i : c_cLines - 1 - (i % Game::CTrajectoryImpl::c_cCacheEntries)];
            Game::STileIndex ti;
            cBlocked += plotter.FindLineOfFireObstruction(ti, false, line.first, line.second);
        }
    }
    benchmark::DoNotOptimize(cBlocked);
}

void LineOfFireCold_Grunk(benchmark::State& state) { LineOfFire(state, true); }
void LineOfFireCached_Grunk(benchmark::State& state) { LineOfFire(state, false); }

void LineOfFire_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    Base::TStack<Base::TVector2D<int>> aPoints;
    int cBlocked = 0;
    for (auto _ : state)
    {
        for (const auto& line : world.aLines)
        {
            const Game::STilePos a(line.first), b(line.second);
            Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(a.x, a.y), Base::TVector2D<int>(b.x, b.y), aPoints);
            const float h0 = line.first.GetGameTile()->GetAltitude() + 0.8f;
            const float h1 = line.second.GetGameTile()->GetAltitude() + 0.8f;
            for (int i = 0; i < aPoints.Count(); ++i)
            {
                const float h = h0 + (h1 - h0) * float(i) / float(aPoints.Count() - 1);
                if ((Game::g_pFirstTile + Game::STilePos(aPoints[i].x, aPoints[i].y).TileIndex())->GetAltitude() > h)
                {
                    ++cBlocked;
                    break;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(cBlocked);
}

} // namespace

BENCHMARK(ScanPendingAttackers400_Grunk)->Name("ScanPendingAttackers400/grunk");
BENCHMARK(ScanPendingAttackers400_Baseline)->Name("ScanPendingAttackers400/baseline");
BENCHMARK(LineOfFireCold_Grunk)->Name("LineOfFireCold/grunk");
BENCHMARK(LineOfFire_Baseline)->Name("LineOfFireCold/baseline");
BENCHMARK(LineOfFireCached_Grunk)->Name("LineOfFireCached/grunk");
BENCHMARK(LineOfFire_Baseline)->Name("LineOfFireCached/baseline");

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    // The static marker pools check at exit that Base has been shut down, as the program does.
    Base::DeInitBaseModule();
    return nResult;
}
