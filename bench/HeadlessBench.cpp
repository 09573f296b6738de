// The command-line game of two players run headless through the local server and client, as
// `make run` plays it: game ticks simulated per second of wall time. Its baseline is the same
// ticks in real time (100 a second), so the ratio is the share of real time the game needs.
#include "Main/Main.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int c_ticksGame = 6000;
constexpr double c_msRealTime = c_ticksGame * 10.0;

void HeadlessGame(benchmark::State& state)
{
    std::string strArt = std::string(GRUNK_DATA_DIR) + "/artwork/";
    std::u16string strArtWide(strArt.begin(), strArt.end());
    std::u16string strTicks = u"6000";
    std::vector<const char16_t*> apsz = {u"/proc/self/exe", u"-art", strArtWide.c_str(), u"-debug",   u"-launch",
                                         u"-players",       u"2",    u"-seed",           u"7",        u"-speed",
                                         u"max",            u"-ticks", strTicks.c_str()};
    for (auto _ : state)
    {
        int nExit = AppMain(int(apsz.size()), apsz.data());
        if (nExit != 0)
        {
            state.SkipWithError("the headless game did not end cleanly");
            break;
        }
    }
    state.counters["game_ticks_per_s"] =
        benchmark::Counter(double(c_ticksGame) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(c_msRealTime / 1000.0 * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

} // namespace

// A few whole games: each is a full start-up and shutdown of the program.
BENCHMARK(HeadlessGame)->Name("HeadlessGame/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "grunk_bench_headless";
    std::filesystem::create_directories(scratch);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::current_path(scratch);
    return RunBenchmarksWithRatios(argc, argv, {{"HeadlessGame", c_msRealTime}});
}
