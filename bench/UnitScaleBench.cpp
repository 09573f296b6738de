// The cost per unit of a tick of moving armed units as their number grows: N units of one design
// (N = 100 to 3200) on a 256 x 256 map, each stepping one tile a tick (its scanner and the other
// scanners' markers follow) and the tick's target scan run. "Roaming": one team spread over the
// whole map, walking straight and turning at the edges. "Groups": two groups of two hostile teams
// facing each other, one unit to four tiles, each unit pacing back and forth on its spot. The
// time reported is the tick's time divided by N: "UnitTick<mode><N>/grunk" against
// "UnitTick<mode><N>/baseline", the same tick with 100 units, so the ratio is how much dearer a
// unit has become. Each benchmark runs c_cRepetitions times, the runs of all of them shuffled
// together, and stands for its median run: a busy host slows some runs of either side, and a
// spell of it is shared by both sides of a pair rather than falling on one.
//
// A unit's own work must stay the same at every N for the ratio to price it. Spread over a map
// of a fixed size, the units see each other more the more there are (at 3200 every tile is in
// about 15 scan circles, at 100 in half of one): roaming units of two hostile teams would hold
// about 30 times as many targets each at 3200 as at 100, so their tick would price fighting, not
// a unit's step. Roaming units are therefore of one team: they still enter and leave each other's
// circles, as densely as N makes them. The groups keep one unit to four tiles at every N, so
// their hostile contact (along the front) stays that of a unit.
#include "BenchArmed.h"
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/GameObj.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Module.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr int c_nMapSide = 256;
// Ticks measured a run: the time asked of a run is the time per unit, so a run of Google
// Benchmark's own length would play N times as many ticks.
constexpr int c_cTicks = 40;
// Runs of each benchmark, whose median is its time: on a host shared with builds a run of the 100
// units can take twice the time of the one before it.
constexpr int c_cRepetitions = 40;

// A unit stepping dx, dy a tick.
class CBenchUnit final : public CBenchArmed
{
public:
    int dx = 1;
    int dy = 0;
};

struct SWorld
{
    Game::CWeaponDesign design;
    Game::CPlayer* apPlayers[2] = {};

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        apPlayers[0] = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        apPlayers[1] = Game::CTeam::Create(2)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Two"), false, 2);
        Game::CAttackee::ResetStatics();
        Game::CAttacker::OnGameCreated();
        SetUpBenchCannon(design);
    }
};

SWorld& World()
{
    static SWorld s_world;
    return s_world;
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

std::vector<CBenchUnit*> PlaceUnits(int cUnits, bool bGroups)
{
    SWorld& world = World();
    std::vector<CBenchUnit*> ap;
    uint32_t n = 777;
    // A group's disc holds its half of the units at one to four tiles.
    const float fRadius = std::sqrt(float(cUnits / 2) * 4.0f / 3.14159265f);
    for (int i = 0; i < cUnits; ++i)
    {
        // Roaming: one team (see the top); groups: the units alternate between the two teams.
        const int iTeam = bGroups ? i % 2 : 0;
        int x, y;
        if (bGroups)
        {
            const float fAngle = float(NextRand(n) % 3600) * 3.14159265f / 1800.0f;
            const float fDist = fRadius * std::sqrt(float(NextRand(n) % 1000) / 1000.0f);
            x = Clamp(int(128.0f + (iTeam == 0 ? -1.0f : 1.0f) * (fRadius + 4.0f) + fDist * std::cos(fAngle)), 1, c_nMapSide - 2);
            y = Clamp(int(128.0f + fDist * std::sin(fAngle)), 1, c_nMapSide - 2);
        }
        else
        {
            x = int(NextRand(n) % (c_nMapSide - 2)) + 1;
            y = int(NextRand(n) % (c_nMapSide - 2)) + 1;
        }
        CBenchUnit* p = MakeOnTile<CBenchUnit>(x, y, world.apPlayers[iTeam]);
        p->SetTargetUnseen(true);
        p->SetWeaponDesign(&world.design);
        const int d = int(NextRand(n) % 8);
        p->dx = d < 3 ? 1 : d < 5 ? -1 : 0;
        p->dy = d == 0 || d == 5 ? 1 : d == 1 || d == 6 ? -1 : (d == 7 ? 1 : 0);
        if (p->dx == 0 && p->dy == 0)
            p->dx = 1;
        ap.push_back(p);
    }
    return ap;
}

void StepUnits(std::vector<CBenchUnit*>& ap, bool bGroups)
{
    for (CBenchUnit* p : ap)
    {
        const Game::STilePos t(p->GetTileIndex());
        int x = t.x + p->dx, y = t.y + p->dy;
        if (x < 1 || x > c_nMapSide - 2 || y < 1 || y > c_nMapSide - 2 || bGroups)
        {
            // Turn back at the edge; a unit of a group paces back and forth.
            p->dx = -p->dx;
            p->dy = -p->dy;
            if (!bGroups)
            {
                x = t.x + p->dx;
                y = t.y + p->dy;
            }
        }
        p->SetTileIndex(Game::STileIndex(Game::STilePos(x, y)));
        p->OnMoved();
    }
    Game::CAttacker::ScanPendingAttackers();
}

// The ticks timed, apart from the warm-up, so that an instruction count can pick them out
// (valgrind --tool=callgrind --toggle-collect='*MeasuredTick*').
[[gnu::noinline]] void MeasuredTick(std::vector<CBenchUnit*>& ap, bool bGroups)
{
    StepUnits(ap, bGroups);
}

bool AnyQueued()
{
    for (int i = 0; i < Game::ASPL_TOTAL; ++i)
        if (Game::CAttacker::GetQueuedCount(i) > 0)
            return true;
    return false;
}

// Seconds per unit of one tick with the units placed for the run; they leave the map after it.
void UnitTick(benchmark::State& state, int cUnits, bool bGroups)
{
    std::vector<CBenchUnit*> ap = PlaceUnits(cUnits, bGroups);
    for (int i = 0; i < 20; ++i)
        StepUnits(ap, bGroups);
    for (auto _ : state)
    {
        const auto tStart = std::chrono::steady_clock::now();
        MeasuredTick(ap, bGroups);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - tStart;
        state.SetIterationTime(elapsed.count() / double(cUnits));
    }
    for (CBenchUnit* p : ap)
        p->Destroy();
    while (AnyQueued())
        Game::CAttacker::ScanPendingAttackers();
    // As the game's tick does: the units go, and their mark handles are free for the next run.
    Game::CGameObj::FlushGarbage();
}

void RegisterUnitTick(const std::string& strName, int cUnits, bool bGroups)
{
    benchmark::RegisterBenchmark(strName.c_str(), [=](benchmark::State& s) { UnitTick(s, cUnits, bGroups); })
        ->UseManualTime()
        ->Iterations(c_cTicks)
        ->Repetitions(c_cRepetitions)
        ->DisplayAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

void Register(bool bGroups)
{
    const std::string strMode = bGroups ? "Groups" : "Roaming";
    for (int cUnits : {200, 400, 800, 1600, 3200})
    {
        const std::string strPair = "UnitTick" + strMode + std::to_string(cUnits);
        RegisterUnitTick(strPair + "/grunk", cUnits, bGroups);
        RegisterUnitTick(strPair + "/baseline", 100, bGroups);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Register(false);
    Register(true);
    // The runs of all the benchmarks in a shuffled order (see the top). Given first, the flag
    // yields to one on the command line.
    char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, szInterleave);
    int cArgs = int(args.size());
    args.push_back(nullptr);
    const int nResult = RunBenchmarksWithRatios(cArgs, args.data(), {}, {}, true);
    Base::DeInitBaseModule();
    return nResult;
}
