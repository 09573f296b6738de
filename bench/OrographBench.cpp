// The map generator: creating a game of 4 players with each generator the front end uses (even
// valleys, barren, canyons, gorge, trenches, Khyber Pass, labyrinth, wheel, mesas, volcano,
// craters; Bottleneck is barren's) at 128x128 and 256x256 tiles, against creating the same game
// without generation; each pair's ratio (ours / baseline) is printed after the run, and the 256x256 generation time (the
// difference of the pair) beside the goal of 100 ms.
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/World/GameOrograph.h"
#include "GameBase/GameSettings.h"
#include "Orograph/Orographerator.h"
#include "RatioReporter.h"
#include "outside/Base/Assert.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

constexpr double c_fGoalMs = 100.0;
constexpr int c_cPlayers = 4;

struct SKind
{
    const char* pszName;
    int nMapType;
};
// The names become part of the benchmark names and of the lines PrintGoal writes, whose
// 11-character column just fits the longest, "evenvalleys".
constexpr SKind c_aKinds[] = {{"evenvalleys", Game::SGameSettings::MT_VALLEYS},
                              {"valleys", Game::SGameSettings::MT_TWISTED_VALLEYS},
                              {"barren", Game::SGameSettings::MT_BARREN},
                              {"canyons", Game::SGameSettings::MT_TWISTED_CANYONS},
                              {"gorge", Game::SGameSettings::MT_ICE_GORGE},
                              {"trenches", Game::SGameSettings::MT_TRENCHES},
                              {"khyber", Game::SGameSettings::MT_KHYBER_PASS},
                              {"labyrinth", Game::SGameSettings::MT_LABYRINTH},
                              {"wheel", Game::SGameSettings::MT_WHEEL_OF_WAR},
                              {"mesas", Game::SGameSettings::MT_MESAS},
                              {"volcano", Game::SGameSettings::MT_VOLCANO},
                              {"craters", Game::SGameSettings::MT_CRATERS}};
// PrintGoal asks for 256 by number, so that side must stay in this list for its lines to have
// times to read.
constexpr int c_anSides[] = {128, 256};

// Runs the whole generation at the game-starting notification, as the front end does.
class CGeneratingSink final : public Game::IGFXGameSink
{
public:
    void OnGameStarting(const Game::SGameSettings& gs, bool bLoaded, Game::IGameOrograph* pOrograph) override
    {
        // The baseline installs the same sink and leaves here, so the two sides of a pair differ
        // only in the generation below.
        if (!m_bGenerate || bLoaded || !pOrograph)
            return;
        Morvel::IHeightmap* pHeights = GFX::GenerateMap(*Orograph_GetExports(), gs, *pOrograph);
        // Nothing here reads the heights, so the reference is given back at once and repeated
        // iterations do not pile up maps.
        pHeights->Release();
    }
    bool m_bGenerate = false;
};

// The game's placeholders of other subsystems report assertions; the figures need none of them.
bool IgnoreAssertion(const char*, const char*, int)
{
    return false;
}

// Starts from fresh settings on each call because the player slots are appended: without the reset
// a second iteration would ask for eight players instead of four.
void SetUpSettings(int nMapType, int nSide)
{
    using namespace Game;
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = 7;
    g_gsGameSettings.core.nMapType = nMapType;
    g_gsGameSettings.core.mapInfo.nFixedMapSize = nSide;
    g_gsGameSettings.core.cMaxTeams = 2;
    for (int i = 0; i < c_cPlayers; ++i)
    {
        // Ids and names count from 1 while team and race alternate: i = 2 gives "P3" with id 3,
        // team 0 and race 0, so the four players form two teams of two.
        SGameSettings::SPlayer slot;
        slot.strName = Base::CString(10, u"P%d", i + 1);
        slot.iTeam = uint8_t(i % 2);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(i % 2);
        g_gsGameSettings.aPlayers.Add(slot);
    }
}

// Plays one full life of the game module. The sink has to be set before CreateGame, or its
// notification would find no generator to run.
void CreateAndDestroyGame(bool bGenerate)
{
    using namespace Game;
    CGeneratingSink sink;
    sink.m_bGenerate = bGenerate;
    TheOrograph().Clear();
    CGame::InitGameModule(nullptr);
    CGame::SetGFXSink(&sink);
    CGame::OnBeginGameLoop();
    // "P1" is the name SetUpSettings gives the first slot.
    CGame::CreateGame(g_gsGameSettings, u"P1", true, false);
    CGame::OnEndGameLoop();
    TheOrograph().ReleaseShortestPathManager();
    // The sink lives on this function's stack, so the game must let go of the pointer before the
    // function returns.
    CGame::SetGFXSink(nullptr);
    CGame::DestroyGame(u"benchmark over", true);
    CGame::DeInitGameModule();
    ResetOrographHooks();
}

// Settings, creation and teardown are all timed on both sides, so they cancel out when PrintGoal
// subtracts one time from the other.
void CreateGame(benchmark::State& state, int nMapType, int nSide, bool bGenerate)
{
    for (auto _ : state)
    {
        SetUpSettings(nMapType, nSide);
        CreateAndDestroyGame(bGenerate);
    }
}

// Registration and the lookup in PrintGoal both build their names here, which keeps the two
// strings identical.
std::string PairName(const SKind& kind, int nSide)
{
    return std::string("CreateGame/") + kind.pszName + "/" + std::to_string(nSide);
}

// Twelve kinds at two sides, each with and without generation, make 48 benchmarks.
void RegisterPairs()
{
    for (const SKind& kind : c_aKinds)
        for (int nSide : c_anSides)
        {
            const std::string strPair = PairName(kind, nSide);
            benchmark::RegisterBenchmark((strPair + "/grunk").c_str(), CreateGame, kind.nMapType, nSide, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((strPair + "/baseline").c_str(), CreateGame, kind.nMapType, nSide, false)
                ->Unit(benchmark::kMillisecond);
        }
}

void PrintGoal(const CRatioReporter& reporter)
{
    for (const SKind& kind : c_aKinds)
    {
        const std::string strPair = PairName(kind, 256);
        const double fWith = reporter.GetTime(strPair + "/grunk");
        const double fWithout = reporter.GetTime(strPair + "/baseline");
        // A kind whose generating side has no positive time gets no line.
        if (fWith <= 0.0)
            continue;
        // For example, 180 ms with generation and 95 ms without are printed as 85.0 ms.
        std::printf("generation %-11s 256x256 %7.1f ms (goal %.0f ms)\n", kind.pszName, fWith - fWithout, c_fGoalMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::current_path(GRUNK_BENCH_FOLDER);
    // The empty u"" joins with the folder's literal and makes the whole a char16_t string.
    Imagra::SetPrimaryArtPath(Base::CString(u"" GRUNK_BRUSH_FOLDER), false);
    Base::g_pAssertHandler = &IgnoreAssertion;
    // The pairs come from a table at run time, so they must be registered before the run starts.
    RegisterPairs();
    benchmark::Initialize(&argc, argv);
    // The same reporter goes through the run and then supplies the times for both printouts, so
    // they can only follow it.
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintGoal(reporter);
    benchmark::Shutdown();
    return 0;
}
