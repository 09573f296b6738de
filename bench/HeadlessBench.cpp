// The real game run headless through the local server and client: four computer players on a
// generated 256x256 valley map, seed 7, with the program's own art, to game over (at the latest
// tick 360000): game ticks simulated per second of wall time. Its baseline is the same ticks in
// real time (100 a second), so the ratio is the share of real time the game needs.
#include "BenchScratch.h"
#include "Main/Main.h"
#include "ProgramArt.h"
#include "RatioReporter.h"
#include "TickCounter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The ticks the last game played; the baseline is their real time.
long s_cTicksPlayed = 0;

void HeadlessGame(benchmark::State& state)
{
    const std::u16string strArt = ProgramArtFolder();
    std::vector<const char16_t*> apsz = {u"/proc/self/exe", u"-art",     strArt.c_str(), u"-debug", u"-launch",
                                         u"-autoplay",      u"-players", u"4",           u"-seed",  u"7",
                                         u"-valleys",       u"-mapsize", u"256",         u"-speed", u"max",
                                         u"-ticks",         u"360000"};
    long cTicks = 0;
    for (auto _ : state)
    {
        CTickCounter counter;
        const int nExit = AppMain(int(apsz.size()), apsz.data());
        cTicks += CTickCounter::Count();
        if (nExit != 0)
        {
            state.SkipWithError("the headless game did not end cleanly");
            break;
        }
    }
    s_cTicksPlayed = state.iterations() > 0 ? cTicks / long(state.iterations()) : 0;
    state.counters["game_ticks"] = double(s_cTicksPlayed);
    state.counters["game_ticks_per_s"] = benchmark::Counter(double(cTicks), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(double(cTicks) / 100.0, benchmark::Counter::kIsRate);
}

} // namespace

// Whole games, each a full start-up and shutdown of the program.
BENCHMARK(HeadlessGame)->Name("HeadlessGame/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    const CBenchScratch scratch("grunk_bench_headless");
    // The baseline is the real time of the ticks the game played (10 ms each), known once it ended.
    return RunBenchmarksWithRatios(argc, argv, {}, [] {
        return std::map<std::string, double>{{"HeadlessGame", double(s_cTicksPlayed) * 10.0}};
    });
}
