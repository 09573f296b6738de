// Four computer players on a generated 256x256 valley map for 36,000 ticks (six minutes of play), through
// the program's headless run: game ticks simulated per second of wall time, and the same game with
// idle computer players as the baseline, so the ratio shows what the computer players cost.
#include "Main/Main.h"
#include "RatioReporter.h"
#include "outside/AI/AiModule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int c_ticksGame = 36000;

void ComputerGame(benchmark::State& state, bool bIdle)
{
    const std::string strArt = std::string(GRUNK_DATA_DIR) + "/artwork/";
    const std::u16string strArtWide(strArt.begin(), strArt.end());
    const std::u16string strTicks = u"36000";
    std::vector<const char16_t*> apsz = {u"/proc/self/exe", u"-art",  strArtWide.c_str(), u"-debug",  u"-launch",
                                         u"-autoplay",      u"-players", u"4",             u"-seed",   u"7",
                                         u"-valleys",       u"-mapsize", u"256",           u"-speed",  u"max",
                                         u"-ticks",         strTicks.c_str()};
    Ai::SetComputerPlayersIdle(bIdle);
    for (auto _ : state)
    {
        if (AppMain(int(apsz.size()), apsz.data()) != 0)
        {
            state.SkipWithError("the computer game did not end cleanly");
            break;
        }
    }
    Ai::SetComputerPlayersIdle(false);
    state.counters["game_ticks_per_s"] =
        benchmark::Counter(double(c_ticksGame) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ComputerPlayers(benchmark::State& state)
{
    ComputerGame(state, false);
}

void IdlePlayers(benchmark::State& state)
{
    ComputerGame(state, true);
}

} // namespace

// A game may end before its last tick (one team left); the rate then counts the full 36,000.
BENCHMARK(ComputerPlayers)->Name("FourComputerPlayers/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(IdlePlayers)->Name("FourComputerPlayers/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "grunk_bench_ai";
    std::filesystem::create_directories(scratch);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::current_path(scratch);
    // The ratio is the computer game's time over the idle game's: its excess over 1 is the share
    // the computer players and what they set going add to the tick time.
    return RunBenchmarksWithRatios(argc, argv);
}
