// Replay playback against the run that recorded it: the headless two-player game is played and
// recorded ("baseline"), then its recording is played back at full speed ("grunk"), both in this
// run. The ratio is playback time over recording time for the same game ticks.
#include "Main/Main.h"
#include "RatioReporter.h"
#include "Tethra/ReplayViewer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int c_ticksGame = 6000;

std::filesystem::path s_scratch;
std::string s_strRecording;

int RunProgram(const std::vector<std::u16string>& aArgs)
{
    std::vector<const char16_t*> apsz = {u"/proc/self/exe"};
    for (const std::u16string& str : aArgs)
        apsz.push_back(str.c_str());
    return AppMain(int(apsz.size()), apsz.data());
}

std::u16string Wide(const std::string& str)
{
    return std::u16string(str.begin(), str.end());
}

std::u16string ArtFolder()
{
    return Wide(std::string(GRUNK_DATA_DIR) + "/artwork/");
}

// The newest recording below the scratch folder, kept aside so that playback reads a fixed file.
bool KeepRecording()
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_scratch))
        if (entry.path().filename() == "lastgame.replay")
        {
            s_strRecording = (s_scratch / "bench.replay").string();
            std::filesystem::copy_file(entry.path(), s_strRecording,
                                       std::filesystem::copy_options::overwrite_existing);
            return true;
        }
    return false;
}

void Recording(benchmark::State& state)
{
    for (auto _ : state)
        if (RunProgram({u"-art", ArtFolder(), u"-debug", u"-launch", u"-players", u"2", u"-seed", u"7",
                        u"-speed", u"max", u"-ticks", u"6000"}) != 0)
        {
            state.SkipWithError("the recorded game did not end cleanly");
            return;
        }
    if (!KeepRecording())
        state.SkipWithError("the game left no recording");
    state.counters["game_ticks_per_s"] =
        benchmark::Counter(double(c_ticksGame) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Playback(benchmark::State& state)
{
    if (s_strRecording.empty())
    {
        state.SkipWithError("no recording to play");
        return;
    }
    int cTicks = 0;
    for (auto _ : state)
    {
        if (RunProgram({u"-art", ArtFolder(), u"-replay", Wide(s_strRecording), u"-speed", u"max"}) != 0)
        {
            state.SkipWithError("the playback did not end cleanly");
            return;
        }
        cTicks += Tethra::GetReplayReport().tickFinished;
    }
    state.counters["game_ticks_per_s"] = benchmark::Counter(double(cTicks), benchmark::Counter::kIsRate);
}

} // namespace

// The recording run goes first: playback needs its file.
BENCHMARK(Recording)
    ->Name("ReplayGame/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(Playback)->Name("ReplayGame/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    s_scratch = std::filesystem::temp_directory_path() / "grunk_bench_replay";
    std::filesystem::remove_all(s_scratch);
    std::filesystem::create_directories(s_scratch);
    setenv("XDG_DATA_HOME", s_scratch.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", s_scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", s_scratch.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::current_path(s_scratch);
    // The recording begins with the balance copy, read from the user's data folder.
    std::filesystem::create_directories(s_scratch / "Grunk");
    std::filesystem::copy_file(std::string(GRUNK_DATA_DIR) + "/balance.txt", s_scratch / "Grunk" / "balance.txt");
    return RunBenchmarksWithRatios(argc, argv);
}
