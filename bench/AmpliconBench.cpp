// The Amplicon's firing-position search in a real game, as the pair "SeekFiringPosition500/grunk"
// and "SeekFiringPosition500/baseline"; the ratio is printed after the run.
// - SeekFiringPosition500: one search with 500 grunk piles around the target, against one circle
//   search over the same area that only counts the piles (the search's own collection step).
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Amplicon.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/UnitType.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int c_cPiles = 500;

struct SLayout
{
    Game::CAmpliconImpl* pAmplicon = nullptr;
    Game::CUnit* pTarget = nullptr;
    int cPiles = 0;
};

// The Amplicon of the first player well away from the enemy car it targets, with 500 piles on
// the tiles of the square around the car that no object holds.
SLayout MakeLayout()
{
    using namespace Game;
    SLayout layout;
    CreateBenchGame(77, 128, RT_MUTANT, RT_HUMAN);
    CGame::OnBeginGameLoop();
    const STilePos c(g_nMapTileWidth / 2, g_nMapTileHeight / 2);
    layout.pTarget = g_aPlayers[1]->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(c));
    layout.pAmplicon = dynamic_cast<CAmpliconImpl*>(
        g_aPlayers[0]->CreateUnit(g_pdesignAmplicon, nullptr, STileIndex(STilePos(c.x - 30, c.y))));
    for (int r = 1; r < 20 && layout.cPiles < c_cPiles; ++r)
        for (int dy = -r; dy <= r && layout.cPiles < c_cPiles; ++dy)
            for (int dx = -r; dx <= r && layout.cPiles < c_cPiles; ++dx)
            {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                CGameTile* pTile = STilePos(c.x + dx, c.y + dy).GetGameTile();
                if (pTile && pTile->GetObjs().IsEmpty() && CreateGrunkPile(pTile->GetTileIndex(), 10, IGameGrunk::TT_GAMESTART))
                    ++layout.cPiles;
            }
    if (layout.pAmplicon && layout.pTarget)
        layout.pAmplicon->SetPrimaryTarget(layout.pTarget);
    return layout;
}

bool CountPile(Game::CMapObj* pObj, void*)
{
    return pObj->CastToGrunk() != nullptr;
}

void SeekFiringPosition500(benchmark::State& state, bool bSearch)
{
    using namespace Game;
    const SLayout layout = MakeLayout();
    if (!layout.pAmplicon || !layout.pTarget || layout.cPiles != c_cPiles)
        state.SkipWithError("the layout did not fit on the map");
    const float fRadius = layout.pAmplicon ? layout.pAmplicon->GetWeaponRangeCache() + 3.0f : 0.0f;
    int cFound = 0;
    for (auto _ : state)
    {
        if (bSearch)
            cFound += layout.pAmplicon->SeekFiringPosition(layout.pTarget) ? 1 : 0;
        else
            cFound += g_pMap->ForEachMapObjInCircle(&CountPile, nullptr, layout.pTarget->GetPos(), fRadius, 10000);
        // The search moves the Amplicon: each round starts from the same place.
        if (bSearch)
            layout.pAmplicon->GetWorker().ClearTasks(false);
    }
    benchmark::DoNotOptimize(cFound);
    CGame::OnEndGameLoop();
    DestroyBenchGame();
}

void Seek_Search(benchmark::State& state) { SeekFiringPosition500(state, true); }
void Seek_Baseline(benchmark::State& state) { SeekFiringPosition500(state, false); }

} // namespace

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedSeekFiringPosition500 = NoteRatio("SeekFiringPosition500", "prices the search: its baseline is the search's own collection step");

BENCHMARK(Seek_Search)->Name("SeekFiringPosition500/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(Seek_Baseline)->Name("SeekFiringPosition500/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
