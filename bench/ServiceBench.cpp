// The fountain finder in a real game, as the pair "FountainWalk/grunk" and "FountainWalk/baseline";
// the ratio is printed after the run.
// - FountainWalk: CFountain::IsEnemyFountainProtectingHere asked for the enemy team of every tile
//   of a 256 x 256 map on which 20 fountains stand, against the same walk over the same map
//   without fountains, so no tile has trackers. The counter "covered" is the tiles found covered.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Players/Player.h"
#include "Game/Structures/Fountain.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int c_cFountains = 20;

void FountainWalk(benchmark::State& state, bool bFountains)
{
    using namespace Game;
    CreateBenchGame(61, 256, RT_HUMAN, RT_MUTANT);
    CPlayer* pMe = g_aPlayers[0];
    const IGameTeam* pEnemy = g_aPlayers[1]->GetTeam();
    int cPlaced = 0;
    CGame::OnBeginGameLoop();
    for (int i = 0; i < c_cFountains && bFountains; ++i)
    {
        const STilePos tpos(20 + 50 * (i % 5), 30 + 50 * (i / 5));
        cPlaced += pMe->CreateBuilding(SCreateParams(MO_FOUNTAIN, STileIndex(tpos), pMe)) ? 1 : 0;
    }
    CGame::OnEndGameLoop();
    if (bFountains && cPlaced != c_cFountains)
        state.SkipWithError("the fountains did not fit on the map");
    int cCovered = 0;
    for (auto _ : state)
    {
        cCovered = 0;
        for (int i = 0; i < g_cMapTileCount; ++i)
            cCovered += CFountain::IsEnemyFountainProtectingHere(g_pMap->GetGameTile(STileIndex(i)), pEnemy) ? 1 : 0;
        benchmark::DoNotOptimize(cCovered);
    }
    state.counters["covered"] = cCovered;
    DestroyBenchGame();
}

void FountainWalk_Grunk(benchmark::State& state) { FountainWalk(state, true); }
void FountainWalk_Baseline(benchmark::State& state) { FountainWalk(state, false); }

} // namespace

BENCHMARK(FountainWalk_Grunk)->Name("FountainWalk/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(FountainWalk_Baseline)->Name("FountainWalk/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
