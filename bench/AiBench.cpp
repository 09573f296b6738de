// Four and eight computer players on a generated 256x256 valley map for 36,000 ticks (six minutes of
// play), through the program's headless run: game ticks simulated per second of wall time and the
// computer players' share of it (the time in the AI sink's tick calls over the whole), and the same
// game with idle computer players as the baseline, so the ratio shows what the computer players cost.
#include "BenchScratch.h"
#include "Main/Main.h"
#include "ProgramArt.h"
#include "RatioReporter.h"
#include "outside/AI/AiModule.h"
#include "outside/Base/Trace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int c_ticksGame = 36000;
// The trace channel of the game's checksums.
constexpr int c_nSyncChannel = 11;

// The last tick a game checksummed (every 200th tick), read from the program's sync trace: a
// game that ends before its last tick is counted for the ticks it played.
int s_tickLastChecksum = 0;

bool NoteChecksumTick(char16_t* pszText, int&)
{
    static const std::u16string s_strKey = u"Checksum for tick ";
    const std::u16string str(pszText);
    const size_t i = str.find(s_strKey);
    if (i == std::u16string::npos)
        return false;
    int tick = 0;
    for (size_t k = i + s_strKey.size(); k < str.size() && str[k] >= u'0' && str[k] <= u'9'; ++k)
        tick = tick * 10 + (str[k] - u'0');
    s_tickLastChecksum = std::max(s_tickLastChecksum, tick);
    return false;
}

void ComputerGame(benchmark::State& state, bool bIdle, const char16_t* pszPlayers)
{
    const std::u16string strArtWide = ProgramArtFolder();
    const std::u16string strTicks = u"36000";
    std::vector<const char16_t*> apsz = {u"/proc/self/exe", u"-art",  strArtWide.c_str(), u"-debug",  u"-launch",
                                         u"-autoplay",      u"-players", pszPlayers,             u"-seed",   u"2",
                                         u"-valleys",       u"-mapsize", u"256",           u"-speed",  u"max",
                                         u"-ticks",         strTicks.c_str()};
    Ai::SetComputerPlayersIdle(bIdle);
    Base::PFN_PRE_TRACE_HANDLER pfnOld = Base::SetPreTraceHandler(c_nSyncChannel, &NoteChecksumTick);
    double ticksPlayed = 0.0, nsThinking = 0.0, nsGames = 0.0;
    for (auto _ : state)
    {
        s_tickLastChecksum = 0;
        Ai::ResetThinkingTime();
        const auto start = std::chrono::steady_clock::now();
        if (AppMain(int(apsz.size()), apsz.data()) != 0)
        {
            state.SkipWithError("the computer game did not end cleanly");
            break;
        }
        nsGames += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        nsThinking += double(Ai::GetThinkingNanoseconds());
        ticksPlayed += double(std::min(s_tickLastChecksum + 1, c_ticksGame));
    }
    Base::SetPreTraceHandler(c_nSyncChannel, pfnOld);
    Ai::SetComputerPlayersIdle(false);
    state.counters["game_ticks_per_s"] = benchmark::Counter(ticksPlayed, benchmark::Counter::kIsRate);
    state.counters["ai_share_of_tick_time"] = nsGames > 0.0 ? nsThinking / nsGames : 0.0;
}

void FourComputerPlayers(benchmark::State& state)
{
    ComputerGame(state, false, u"4");
}

void FourIdlePlayers(benchmark::State& state)
{
    ComputerGame(state, true, u"4");
}

void EightComputerPlayers(benchmark::State& state)
{
    ComputerGame(state, false, u"8");
}

void EightIdlePlayers(benchmark::State& state)
{
    ComputerGame(state, true, u"8");
}

} // namespace

// Seed 2 plays all 36,000 ticks (no team wins before), so both games time the same ticks.
BENCHMARK(FourComputerPlayers)->Name("FourComputerPlayers/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FourIdlePlayers)->Name("FourComputerPlayers/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EightComputerPlayers)->Name("EightComputerPlayers/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EightIdlePlayers)->Name("EightComputerPlayers/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    const CBenchScratch scratch("grunk_bench_ai");
    // The ratio is the computer game's time over the idle game's: its excess over 1 is the share
    // the computer players and what they set going add to the tick time.
    return RunBenchmarksWithRatios(argc, argv);
}
