// Replay playback against the run that recorded it: the real game (four computer players on a
// generated 256x256 valley map, seed 7, the program's own art, to game over) is played and
// recorded ("baseline"), then its recording is played back at full speed with every checksum
// compared ("grunk"), both in this run. The ratio is playback time over recording time for the
// same game ticks.
#include "BenchScratch.h"
#include "Main/Main.h"
#include "ProgramArt.h"
#include "RatioReporter.h"
#include "TickCounter.h"
#include "Tethra/ReplayViewer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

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
    long cTicks = 0;
    for (auto _ : state)
    {
        CTickCounter counter;
        const int nExit = RunProgram({u"-art", ProgramArtFolder(), u"-debug", u"-launch", u"-autoplay", u"-players",
                                      u"4", u"-seed", u"7", u"-valleys", u"-mapsize", u"256", u"-speed", u"max",
                                      u"-ticks", u"360000"});
        cTicks += CTickCounter::Count();
        if (nExit != 0)
        {
            state.SkipWithError("the recorded game did not end cleanly");
            return;
        }
    }
    if (!KeepRecording())
        state.SkipWithError("the game left no recording");
    state.counters["game_ticks_per_s"] = benchmark::Counter(double(cTicks), benchmark::Counter::kIsRate);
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
        if (RunProgram({u"-art", ProgramArtFolder(), u"-replay", Wide(s_strRecording), u"-speed", u"max"}) != 0)
        {
            state.SkipWithError("the playback did not end cleanly");
            return;
        }
        const Tethra::SReplayReport& report = Tethra::GetReplayReport();
        if (!report.bFinished || report.cRecordedChecksums == 0 || report.cMatched != report.cRecordedChecksums)
        {
            state.SkipWithError("the playback did not match every recorded checksum");
            return;
        }
        cTicks += report.tickFinished;
    }
    state.counters["game_ticks_per_s"] = benchmark::Counter(double(cTicks), benchmark::Counter::kIsRate);
}

} // namespace

// The recording run goes first: playback needs its file.
BENCHMARK(Recording)
    ->Name("ReplayGame/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(Playback)->Name("ReplayGame/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    // Whatever the program writes for its user stays in a scratch folder.
    const CBenchScratch benchScratch("grunk_bench_replay");
    s_scratch = benchScratch.Path();
    // The recording begins with the balance copy, read from the user's data folder.
    std::filesystem::copy_file(std::string(GRUNK_DATA_DIR) + "/balance.txt", s_scratch / "Grunk" / "balance.txt");
    return RunBenchmarksWithRatios(argc, argv);
}
