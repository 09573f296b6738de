// Stage data in a real game, as the pair "StagePipesAmongGhosts/grunk" and "/baseline"; the ratio
// is printed after the run.
// - StagePipesAmongGhosts: a stage of 1200 pipes in rows across the top of a 256 x 256 map is
//   loaded, and every pipe destroyed again, while 20000 lingering sight records stand over the
//   rest of the map, out of the pipes' reach; each pipe placed or removed looks for the records
//   near it. The baseline is the same load and tear-down without the records, so the ratio is
//   what finding the near records among many costs. The counter "pipes" is the pipes loaded.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Economy/Pipe.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameBase/GameObj.h"
#include "base/Stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int c_cPipeRows = 12;
constexpr int c_cPipesPerRow = 100;
constexpr int c_cGhosts = 20000;
constexpr float c_fEyeHeight = 2.0f;

std::vector<Game::CMapObj*> Pipes()
{
    using namespace Game;
    std::vector<CMapObj*> a;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetType() == MO_PIPE && !(*pp)->IsDestroyed())
            a.push_back(*pp);
    return a;
}

void DestroyPipes()
{
    Game::CGame::OnBeginGameLoop();
    for (Game::CMapObj* pPipe : Pipes())
        pPipe->Destroy();
    Game::CGameObj::FlushGarbage();
    Game::CGame::OnEndGameLoop();
}

void StagePipesAmongGhosts(benchmark::State& state, bool bGhosts)
{
    using namespace Game;
    CreateBenchGame(71, 256, RT_HUMAN, RT_MUTANT);
    CGame::OnBeginGameLoop();
    for (int row = 0; row < c_cPipeRows; ++row)
        for (int x = 0; x < c_cPipesPerRow; ++x)
            CPipe::CreateAt(STilePos(20 + x * 2, 20 + row * 5).GetGameTile(), nullptr);
    // Each record holds the sight it was handed, as a viewer leaving a tile hands it over.
    const IGameTeam* pTeam = g_aPlayers[0]->GetTeam();
    for (int i = 0; i < c_cGhosts && bGhosts; ++i)
    {
        const STileIndex ti(STilePos(8 + (i * 37) % 240, 100 + (i * 91) % 148));
        AddVisionAt(pTeam, c_fEyeHeight, ti);
        CreateLOSGhost(false, 100000000, ti, c_fEyeHeight, pTeam);
    }
    Base::CDualOutBuffer stage;
    const bool bSaved = CSerializer::TheSerializer().Save(stage);
    CGame::OnEndGameLoop();
    DestroyPipes();
    if (!bSaved)
        state.SkipWithError("the stage was not saved");
    size_t cLoaded = 0;
    for (auto _ : state)
    {
        Base::CDualInBuffer in(stage);
        CGame::OnBeginGameLoop();
        CSerializer::TheSerializer().Load(in);
        CGame::OnEndGameLoop();
        cLoaded = Pipes().size();
        DestroyPipes();
    }
    state.counters["pipes"] = double(cLoaded);
    DestroyBenchGame();
}

void StagePipesAmongGhosts_Grunk(benchmark::State& state) { StagePipesAmongGhosts(state, true); }
void StagePipesAmongGhosts_Baseline(benchmark::State& state) { StagePipesAmongGhosts(state, false); }

} // namespace

BENCHMARK(StagePipesAmongGhosts_Grunk)->Name("StagePipesAmongGhosts/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(StagePipesAmongGhosts_Baseline)->Name("StagePipesAmongGhosts/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
