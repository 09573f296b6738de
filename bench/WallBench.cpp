// Walls and the region maps in a real game on a 256 x 256 map, as pairs "<name>/grunk" (the map's
// wall-change hook set: the maps walls block are carved again before the next path query) and
// "<name>/baseline" (the same walls with the hook unset); the ratios are printed after the runs.
// - WallsOneByOne: a wall rises, a path query follows, the wall falls, a query follows: two
//   carvings a wall with the reset.
// - WallLine: a line of 64 walls rises in one tick and one query follows, then the line falls and
//   one query follows: two carvings for the whole line.
// The counter "per_wall" is the time per wall built (and taken down).
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/GameHooks.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Wall.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int c_nSide = 256;
constexpr int c_cLine = 64;

// The region map a long move of the player asks for, carved again first when walls changed.
void QueryPaths()
{
    if (Game::IHighLevelMovetoManager* pManager = Game::CMoveEngine::HighLevelMovetoManager())
        benchmark::DoNotOptimize(pManager->GetShortestPathManagerForPlayer(Game::g_aPlayers[0]));
}

// A row of open tiles of the length nearest the map's middle, or -1.
int FindOpenRow(int cLength)
{
    using namespace Game;
    const int x0 = (c_nSide - cLength) / 2;
    for (int d = 0; d < c_nSide / 2; ++d)
        for (int y : {c_nSide / 2 - d, c_nSide / 2 + d})
        {
            bool bOpen = y > 0 && y < c_nSide - 1;
            for (int x = x0; bOpen && x < x0 + cLength; ++x)
                bOpen = STilePos(x, y).GetGameTile()->IsEmpty() && !STilePos(x, y).GetGameTile()->IsSteep();
            if (bOpen)
                return y;
        }
    return -1;
}

void RunWalls(benchmark::State& state, bool bReset, int cAtOnce)
{
    using namespace Game;
    CreateBenchGame(71, c_nSide, RT_HUMAN, RT_MUTANT);
    // Walls leave no piles when they fall, so the tiles stay free for the next round.
    g_balance.GetStructure(MO_WALL).nGrunkCost = 0;
    const PFN_ON_WALLS_CHANGED pfnHook = g_pfnOnWallsChanged;
    const int y = FindOpenRow(cAtOnce);
    if (!dynamic_cast<CHighLevelMovetoManager*>(CMoveEngine::HighLevelMovetoManager()) || !pfnHook || y < 0)
    {
        state.SkipWithError("no started game with region maps and an open row");
        DestroyBenchGame();
        return;
    }
    if (!bReset)
        g_pfnOnWallsChanged = nullptr;
    const int x0 = (c_nSide - cAtOnce) / 2;
    std::vector<int> aIds(static_cast<size_t>(cAtOnce));
    int64_t cWalls = 0;
    CGame::OnBeginGameLoop();
    for (auto _ : state)
    {
        for (int i = 0; i < cAtOnce; ++i)
            aIds[size_t(i)] =
                CWall::Create(SCreateParams(MO_WALL, STileIndex(STilePos(x0 + i, y)), g_pNeutralPlayer))->GetId();
        QueryPaths();
        for (int id : aIds)
            if (CMapObj* pWall = CMapObj::LookUpMapObj(id))
                pWall->Destroy();
        QueryPaths();
        CGameObj::FlushGarbage();
        cWalls += cAtOnce;
    }
    CGame::OnEndGameLoop();
    state.counters["per_wall"] = benchmark::Counter(double(cWalls), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
    g_pfnOnWallsChanged = pfnHook;
    DestroyBenchGame();
}

void WallsOneByOne_Grunk(benchmark::State& state) { RunWalls(state, true, 1); }
void WallsOneByOne_Baseline(benchmark::State& state) { RunWalls(state, false, 1); }
void WallLine_Grunk(benchmark::State& state) { RunWalls(state, true, c_cLine); }
void WallLine_Baseline(benchmark::State& state) { RunWalls(state, false, c_cLine); }

} // namespace

BENCHMARK(WallsOneByOne_Grunk)->Name("WallsOneByOne/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(WallsOneByOne_Baseline)->Name("WallsOneByOne/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(WallLine_Grunk)->Name("WallLine/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(WallLine_Baseline)->Name("WallLine/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
