// Mission threads against the game they run in; the pair's ratio (with / without) is printed.
// - Threads1000: one game tick of a two-player game on a 128 map in which 1,000 threads of one
//   player list loop: each pass sets a local from a getter path ("this.team") and a global getter
//   and waits one tick. The baseline is a tick of the same game without them, which does almost
//   nothing: here about 1 ms against 0.13 us, some 1 us per thread step.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Bedrox/XmlRead.h"
#include "Game/Game.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Players/Player.h"
#include "outside/Base/Module.h"
#include "outside/Base/Trace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int c_cThreads = 1000;

const char c_szLoop[] =
    "<root><actions>"
    "<action name=\"Set Number Var\" depth=\"1\" Variable=\"t\" Value=\"0\" Scope=\"local\"/>"
    "<action name=\"While Condition\" depth=\"1\" Condition=\"1\"/>"
    "<action name=\"Set Number Var\" depth=\"2\" Variable=\"t\" Value=\"this.team + math.abs(-1)\" Scope=\"local\"/>"
    "<action name=\"Wait\" depth=\"2\" Seconds=\"0.01\"/>"
    "</actions></root>";

void Tick()
{
    Game::CGame::OnBeginGameLoop();
    Game::CGame::UpdateGame(1);
    Game::CGame::OnEndGameLoop();
}

void Threads1000(benchmark::State& state, bool bThreads)
{
    CreateBenchGame(45, 128, Game::RT_HUMAN, Game::RT_MUTANT);
    Game::CExpressionProcessor* pProcessor = Game::CExpressionProcessor::Create();
    Game::BuildActionCatalogue();
    Base::CInBuffer buffer(c_szLoop, int(sizeof(c_szLoop) - 1));
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"bench.xml"));
    auto pList = std::make_unique<Game::CActionList>(*pReader, u"bench");
    pList->Link();
    std::vector<Base::TRef<Game::CActionListThread>> arThreads;
    if (bThreads)
    {
        Game::CGame::OnBeginGameLoop();
        Base::TStack<Game::SMissionVariable> aLocals;
        aLocals.Add(Game::SMissionVariable(Game::g_aPlayers[0], Base::CString(u"this"), nullptr));
        for (int i = 0; i < c_cThreads; ++i)
            arThreads.push_back(pList->StartThread(nullptr, 1 + i % 3, &aLocals));
        Game::CGame::OnEndGameLoop();
    }
    for (auto _ : state)
        Tick();
    for (auto& rThread : arThreads)
        rThread->Abandon();
    arThreads.clear();
    pList.reset();
    pProcessor->Destroy();
    DestroyBenchGame();
}

void Threads_Grunk(benchmark::State& state) { Threads1000(state, true); }
void Threads_Baseline(benchmark::State& state) { Threads1000(state, false); }

} // namespace

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedThreads1000 = NoteRatio("Threads1000", "prices the threads: its baseline is the same tick without them");

BENCHMARK(Threads_Grunk)->Name("Threads1000/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(Threads_Baseline)->Name("Threads1000/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
