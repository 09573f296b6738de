// The real game: four computer players on a generated 256x256 valley map, played through the
// program's headless run to game over or the tick cap, then its recording played back as the replay check.
// For each run it prints the ticks per second and the multiple of real time (100 ticks a second),
// the tick times (mean, p99, longest), the peak resident memory, and the share of tick time per
// subsystem from a sampling profile; the playback must match every recorded checksum. The ratio
// of each run is its time over the same ticks in real time (0.001 is 1000 times real time).
// The profile's signals and stack walks slow a run by about a fifth, so each run is played twice:
// timed without the profile, then again under it for the shares alone (the game is the same).
//
// GRUNK_REAL_GAME_TICKS sets the tick cap (default 360000, an hour of play); GRUNK_REAL_GAME_SEED
// the seed (default 7). Each sets what `make bench` runs.
#include "BenchScratch.h"
#include "Game/TickHooks.h"
#include "Main/Main.h"
#include "ProgramArt.h"
#include "SamplingProfile.h"
#include "Tethra/ReplayViewer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int c_ticksDefault = 360000;
constexpr int c_nDefaultSeed = 7;
constexpr size_t c_cEarlyTicks = 20000;
constexpr int c_cPlayers = 4;
constexpr int c_nMapSide = 256;

using TClock = std::chrono::steady_clock;

// The subsystems named in the profile, in the order a sample's frames are claimed: a sample goes
// to the innermost frame that a subsystem claims, so pathing inside movement counts as pathing.
const std::vector<SSubsystem>& Subsystems()
{
    static const std::vector<SSubsystem> s_a = {
        // Every traced line is formatted (the program turns every channel on) and the checksum sums
        // those of the game's own channels: this is the summing, the lines' formatting and the
        // building of the texts they carry (the objects' descriptions, whether written into the
        // line or into strings of their own, and the strings formatted for them), wherever the
        // trace is made.
        {"trace lines",
         {"GameCRC", "Base::Trace", "Base::CTrace", "Base::AppendTracePart", "GetDescription", "AppendDescription",
          "DescriptionText", "GetMoveDescription", "DescribeFaces", "DescribeTile", "AppendTile", "Base::CTextBuffer",
          "Base::TString<char16_t>::InitFormatV", "Base::VSNWidePrintf", "Base::(anonymous namespace)::Format<",
          "Base::(anonymous namespace)::Put"}},
        {"pathing",
         {"Util::(anonymous namespace)::CPathing", "CMapPathingSink", "FindPath", "PathCostSearch", "GamePathing",
          "ShortestPath", "RegionMap", "CRegion", "HighLevelMoveto", "PathExists", "ByPath"}},
        {"vision", {"Vision", "CViewer", "LOS", "Los"}},
        {"scanning", {"Scan", "Scanner"}},
        {"shots",
         {"Shot", "Launcher", "Weapon", "Trajectory", "Explosion", "SprayGun", "StickyBomb", "Projectile", "Damage"}},
        {"peons", {"Peon", "FindWork", "UnloadDock"}},
        {"networks", {"AssetNetwork", "PipeNetwork", "CPipe", "Power"}},
        {"movement", {"CMoveEngine", "CMoveTask", "MoveTask", "Movement", "Teleport", "Tunnel", "Orderable", "COrder"}},
        {"computer players", {"Ai::"}},
    };
    return s_a;
}

int EnvInt(const char* pszName, int nDefault)
{
    const char* psz = std::getenv(pszName);
    if (!psz || !*psz)
        return nDefault;
    char* pEnd = nullptr;
    const long n = std::strtol(psz, &pEnd, 10);
    if (*pEnd != 0 || n <= 0 || n > 100000000)
    {
        std::fprintf(stderr, "%s=%s is no positive number of ticks; %d is used\n", pszName, psz, nDefault);
        return nDefault;
    }
    return int(n);
}

// What one run measured.
struct SRunFigures
{
    int nExitCode = -1;
    double fSeconds = 0.0;
    std::vector<float> afTickMs;
    long cbPeak = 0;
    std::vector<SSubsystemShare> aShares;
    std::vector<std::pair<std::string, int>> aTop;
    std::vector<std::pair<std::string, int>> aOtherTop;
    int cSamplesOutsideTicks = 0;
};

// The tick's first and last services are wrapped: the time between them is the tick's time.
CSamplingProfile* s_pProfile = nullptr;
std::vector<float>* s_pafTickMs = nullptr;
TClock::time_point s_tickStart;
Game::TickHooks::PFN_TICK_SERVICE s_pfnFirst = nullptr;
Game::TickHooks::PFN_TICK_SERVICE s_pfnLast = nullptr;

void FirstServiceOfTick()
{
    s_tickStart = TClock::now();
    s_pProfile->SetInTick(true);
    if (s_pfnFirst)
        s_pfnFirst();
}

void LastServiceOfTick()
{
    if (s_pfnLast)
        s_pfnLast();
    s_pProfile->SetInTick(false);
    s_pafTickMs->push_back(std::chrono::duration<float, std::milli>(TClock::now() - s_tickStart).count());
}

class CTickTiming
{
public:
    CTickTiming(CSamplingProfile& profile, std::vector<float>& afTickMs)
    {
        s_pProfile = &profile;
        s_pafTickMs = &afTickMs;
        auto& first = Game::TickHooks::g_aPreTick[0];
        auto& last = Game::TickHooks::g_aEndOfTick[Game::TickHooks::c_cEndOfTickServices - 1];
        s_pfnFirst = std::exchange(first.pfn, &FirstServiceOfTick);
        s_pfnLast = std::exchange(last.pfn, &LastServiceOfTick);
    }
    ~CTickTiming()
    {
        Game::TickHooks::g_aPreTick[0].pfn = s_pfnFirst;
        Game::TickHooks::g_aEndOfTick[Game::TickHooks::c_cEndOfTickServices - 1].pfn = s_pfnLast;
    }
    CTickTiming(const CTickTiming&) = delete;
    CTickTiming& operator=(const CTickTiming&) = delete;
};

// The process's peak resident memory since the last reset, in bytes.
long PeakResidentBytes()
{
    std::ifstream in("/proc/self/status");
    for (std::string str; std::getline(in, str);)
        if (str.rfind("VmHWM:", 0) == 0)
            return std::atol(str.c_str() + 6) * 1024;
    return 0;
}

// The peak counts from here on (what the earlier run held is given back by then).
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int RunAppMain(const std::vector<std::u16string>& aArgs)
{
    std::vector<const char16_t*> apsz = {u"/proc/self/exe"};
    for (const std::u16string& str : aArgs)
        apsz.push_back(str.c_str());
    return AppMain(int(apsz.size()), apsz.data());
}

// The run's time, tick times and peak memory, measured without the profile.
SRunFigures RunTimed(const std::vector<std::u16string>& aArgs)
{
    SRunFigures figures;
    figures.afTickMs.reserve(c_ticksDefault + 1);
    CSamplingProfile profile;
    {
        CTickTiming timing(profile, figures.afTickMs);
        ResetPeakResident();
        const TClock::time_point start = TClock::now();
        figures.nExitCode = RunAppMain(aArgs);
        figures.fSeconds = std::chrono::duration<double>(TClock::now() - start).count();
        figures.cbPeak = PeakResidentBytes();
    }
    return figures;
}

// The same run again under the profile: the subsystems' shares and the most sampled functions.
void AddSampledShares(const std::vector<std::u16string>& aArgs, SRunFigures& figures)
{
    std::vector<float> afTickMs;
    afTickMs.reserve(figures.afTickMs.size() + 1);
    CSamplingProfile profile;
    {
        CTickTiming timing(profile, afTickMs);
        profile.Start();
        const int nExitCode = RunAppMain(aArgs);
        profile.Stop();
        if (nExitCode != 0)
            figures.nExitCode = nExitCode;
    }
    figures.aShares = profile.Shares(Subsystems(), &figures.aTop, &figures.aOtherTop);
    figures.cSamplesOutsideTicks = profile.CountSamplesOutsideTicks();
}

float Percentile(std::vector<float> af, double fFraction)
{
    if (af.empty())
        return 0.0f;
    const size_t i = std::min(af.size() - 1, size_t(fFraction * double(af.size())));
    std::nth_element(af.begin(), af.begin() + std::ptrdiff_t(i), af.end());
    return af[i];
}

void PrintTop(const char* pszRun, const char* pszWhat, const std::vector<std::pair<std::string, int>>& aTop,
              size_t cShown, int cSamples)
{
    std::printf("%s: %s:\n", pszRun, pszWhat);
    for (size_t i = 0; i < aTop.size() && i < cShown; ++i)
        std::printf("  %5.1f %%  %s\n", cSamples > 0 ? 100.0 * aTop[i].second / cSamples : 0.0,
                    aTop[i].first.substr(0, 100).c_str());
}

void PrintFigures(const char* pszRun, const SRunFigures& f)
{
    const size_t cTicks = f.afTickMs.size();
    double fTickSum = 0.0;
    float fLongest = 0.0f;
    for (float fMs : f.afTickMs)
    {
        fTickSum += fMs;
        fLongest = std::max(fLongest, fMs);
    }
    const double fTicksPerSecond = f.fSeconds > 0 ? double(cTicks) / f.fSeconds : 0.0;
    std::printf("%s: %zu ticks in %.2f s: %.0f ticks a second, %.0fx real time\n", pszRun, cTicks, f.fSeconds,
                fTicksPerSecond, fTicksPerSecond / 100.0);
    std::printf("%s: tick mean %.3f ms, p99 %.3f ms, longest %.2f ms; ticks %.0f %% of the run\n", pszRun,
                cTicks ? fTickSum / double(cTicks) : 0.0, double(Percentile(f.afTickMs, 0.99)), double(fLongest),
                f.fSeconds > 0 ? 100.0 * fTickSum / 1000.0 / f.fSeconds : 0.0);
    // The early game builds most: its ticks are the longest.
    const size_t cEarly = std::min(cTicks, c_cEarlyTicks);
    const std::vector<float> afEarly(f.afTickMs.begin(), f.afTickMs.begin() + std::ptrdiff_t(cEarly));
    std::printf("%s: first %zu ticks: p99 %.3f ms\n", pszRun, cEarly, double(Percentile(afEarly, 0.99)));
    std::printf("%s: peak memory %.1f MB\n", pszRun, double(f.cbPeak) / (1024.0 * 1024.0));
    int cSamples = 0;
    for (const SSubsystemShare& share : f.aShares)
        cSamples += share.cSamples;
    std::printf("%s: share of tick time (a second run, sampled: %d samples in ticks, %d outside):\n", pszRun, cSamples,
                f.cSamplesOutsideTicks);
    for (const SSubsystemShare& share : f.aShares)
        std::printf("  %-18s %5.1f %%\n", share.strName.c_str(), 100.0 * share.fShare);
    PrintTop(pszRun, "most sampled functions in ticks", f.aTop, 8, cSamples);
    PrintTop(pszRun, "most sampled functions in other", f.aOtherTop, 5, cSamples);
}

// A run's time over the same ticks in real time.
void PrintRatio(const char* pszPair, const SRunFigures& f)
{
    const double fRealSeconds = double(f.afTickMs.size()) / 100.0;
    if (f.nExitCode == 0 && fRealSeconds > 0)
        std::printf("ratio %-28s %.3g\n", pszPair, f.fSeconds / fRealSeconds);
    else
        std::printf("ratio %-28s none\n", pszPair);
}

std::u16string Wide(const std::string& str)
{
    return std::u16string(str.begin(), str.end());
}

// The recording the game left below the scratch folder.
std::string FindRecording(const std::filesystem::path& scratch)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch))
        if (entry.path().filename() == "lastgame.replay")
            return entry.path().string();
    return std::string();
}

} // namespace

int main()
{
    const int ticksCap = EnvInt("GRUNK_REAL_GAME_TICKS", c_ticksDefault);
    const int nSeed = EnvInt("GRUNK_REAL_GAME_SEED", c_nDefaultSeed);
    // Whatever the program writes for its user stays in a scratch folder.
    const CBenchScratch benchScratch("grunk_bench_realgame");
    const std::filesystem::path& scratch = benchScratch.Path();
    // The recording begins with the balance copy, read from the user's data folder.
    std::filesystem::copy_file(std::string(GRUNK_DATA_DIR) + "/balance.txt", scratch / "Grunk" / "balance.txt");

    const std::u16string strArt = ProgramArtFolder();
    std::printf("real game: %d computer players, seed %d, valleys %dx%d, to game over or tick %d\n", c_cPlayers,
                nSeed, c_nMapSide, c_nMapSide, ticksCap);
    const std::vector<std::u16string> aGameArgs = {u"-art", strArt, u"-debug", u"-launch", u"-autoplay", u"-players",
                                                   Wide(std::to_string(c_cPlayers)), u"-seed",
                                                   Wide(std::to_string(nSeed)), u"-valleys", u"-mapsize",
                                                   Wide(std::to_string(c_nMapSide)), u"-speed", u"max", u"-ticks",
                                                   Wide(std::to_string(ticksCap))};
    SRunFigures game = RunTimed(aGameArgs);
    // The timed game's recording is the one played back.
    const std::string strRecording = FindRecording(scratch);
    const std::string strKept = (scratch / "realgame.replay").string();
    if (!strRecording.empty())
        std::filesystem::copy_file(strRecording, strKept, std::filesystem::copy_options::overwrite_existing);
    AddSampledShares(aGameArgs, game);
    if (game.nExitCode != 0)
        std::printf("game: the program ended with %d\n", game.nExitCode);
    PrintFigures("game", game);

    SRunFigures replay;
    bool bReplayMatches = false;
    if (strRecording.empty())
        std::printf("replay: the game left no recording\n");
    else
    {
        const std::vector<std::u16string> aReplayArgs = {u"-art", strArt, u"-replay", Wide(strKept), u"-speed", u"max"};
        replay = RunTimed(aReplayArgs);
        const Tethra::SReplayReport& report = Tethra::GetReplayReport();
        bReplayMatches = replay.nExitCode == 0 && report.bFinished && report.cRecordedChecksums > 0 &&
                         report.cMatched == report.cRecordedChecksums && report.tickMismatch == -1;
        std::printf("replay: checksums recorded %d, compared %d, matched %d, first mismatch at tick %d: %s\n",
                    report.cRecordedChecksums, report.cCompared, report.cMatched, report.tickMismatch,
                    bReplayMatches ? "the same game" : "NOT the same game");
        AddSampledShares(aReplayArgs, replay);
        PrintFigures("replay", replay);
    }
    PrintRatio("RealGame", game);
    PrintRatio("RealGameReplay", bReplayMatches ? replay : SRunFigures());
    return game.nExitCode == 0 && bReplayMatches ? 0 : 1;
}
