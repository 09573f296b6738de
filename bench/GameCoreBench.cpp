// The game runtime core against standard baselines; each pair's ratio (ours / baseline) is
// printed after the run.
// - TimeLine: schedule 1,000,000 triggerables over the next 4000 ticks and advance until all
//   have fired, against a std::priority_queue ordered the same way (tick, then last scheduled
//   first).
// - TraceLine: one traced line on the checksummed channel (summed, then the tick put in front)
//   against formatting the same line on a channel without the hook.
// - TraceLineToLog: one line of parts, as long as the game's usual ones, on the checksummed channel
//   into the memory log as the game keeps it (no output): summed, led by the tick and written into
//   the log in one pass; against the same line copied into the log on a channel without a lead.
#include "Game/GameCRC.h"
#include "GameBase/TimeLine.h"
#include "RatioReporter.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <vector>

namespace
{

constexpr int c_cTriggerables = 1000000;
constexpr int c_cSpreadTicks = Game::c_cTimeLineSlots;

int64_t g_cFired = 0;

class CCounter final : public Game::ITriggerable
{
public:
    void OnTriggered() override { ++g_cFired; }
};

std::vector<int> MakeDelays()
{
    Base::CRandomNumberGenerator rng(42);
    std::vector<int> aDelays(c_cTriggerables);
    for (int& d : aDelays)
        d = rng.Random(c_cSpreadTicks);
    return aDelays;
}

const std::vector<int>& Delays()
{
    static const std::vector<int> s_aDelays = MakeDelays();
    return s_aDelays;
}

void TimeLine_Grunk(benchmark::State& state)
{
    if (!Game::g_pTimeLine)
        Game::ITimeLine::Create();
    Game::g_bInGameLoop = 1;
    std::vector<CCounter> aCounters(c_cTriggerables);
    const std::vector<int>& aDelays = Delays();
    for (auto _ : state)
    {
        Game::g_pTimeLine->Reset();
        g_cFired = 0;
        for (int i = 0; i < c_cTriggerables; ++i)
            aCounters[size_t(i)].AddToTimeLine(aDelays[size_t(i)]);
        Game::g_pTimeLine->Advance(c_cSpreadTicks);
        benchmark::DoNotOptimize(g_cFired);
    }
    Game::g_pTimeLine->Clear();
    state.SetItemsProcessed(state.iterations() * c_cTriggerables);
}

struct SEvent
{
    int tickDestined;
    int64_t nSequence; // later scheduled fires first within a tick
    CCounter* p;
    bool operator<(const SEvent& other) const
    {
        if (tickDestined != other.tickDestined)
            return tickDestined > other.tickDestined;
        return nSequence < other.nSequence;
    }
};

void TimeLine_Baseline(benchmark::State& state)
{
    std::vector<CCounter> aCounters(c_cTriggerables);
    const std::vector<int>& aDelays = Delays();
    for (auto _ : state)
    {
        g_cFired = 0;
        std::priority_queue<SEvent> queue;
        int64_t nSequence = 0;
        for (int i = 0; i < c_cTriggerables; ++i)
            queue.push(SEvent{aDelays[size_t(i)], nSequence++, &aCounters[size_t(i)]});
        for (int tick = 0; tick < c_cSpreadTicks; ++tick)
            while (!queue.empty() && queue.top().tickDestined == tick)
            {
                CCounter* p = queue.top().p;
                queue.pop();
                p->OnTriggered();
            }
        benchmark::DoNotOptimize(g_cFired);
    }
    state.SetItemsProcessed(state.iterations() * c_cTriggerables);
}

void DiscardLine(int, int, const char16_t*) {}

void TraceLine(benchmark::State& state, int nChannel)
{
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(DiscardLine);
    Game::GameCRC::InstallTraceHooks();
    Base::g_trace[nChannel] = 3;
    int i = 0;
    for (auto _ : state)
    {
        BASE_TRACE(nChannel, 2, u"OnTriggered(): Worker, %d tasks: task[0]=%s  Task: %s\n", i & 7, u"MOVETO",
                   u"MOVETO");
        ++i;
    }
    Base::TurnOffAllTrace();
    Game::GameCRC::RemoveTraceHooks();
    Base::SetTraceOutput(pfnOld);
    state.SetItemsProcessed(state.iterations());
}

void TraceLine_Grunk(benchmark::State& state)
{
    TraceLine(state, Game::GameCRC::c_nWorkerChannel);
}

void TraceLine_Baseline(benchmark::State& state)
{
    TraceLine(state, 5); // a channel without a pre-trace handler
}

void TraceLineToLog(benchmark::State& state, int nChannel)
{
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    Base::EnableLoggingToMemory(5 << 20);
    Game::GameCRC::InstallTraceHooks();
    Base::g_trace[nChannel] = 3;
    int i = 0;
    for (auto _ : state)
    {
        BASE_TRACE_PARTS(nChannel, 2, u"OnTriggered(): Worker ", i & 1023,
                         u" tasks: task[0]=MOVETO  Task: MOVETO dist ", i & 7, u"\n");
        ++i;
    }
    Base::TurnOffAllTrace();
    Game::GameCRC::RemoveTraceHooks();
    Base::DisableLoggingToMemory();
    Base::SetTraceOutput(pfnOld);
    state.SetItemsProcessed(state.iterations());
}

void TraceLineToLog_Grunk(benchmark::State& state)
{
    TraceLineToLog(state, Game::GameCRC::c_nWorkerChannel);
}

void TraceLineToLog_Baseline(benchmark::State& state)
{
    TraceLineToLog(state, 5);
}

} // namespace

BENCHMARK(TimeLine_Grunk)->Name("TimeLine/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(TimeLine_Baseline)->Name("TimeLine/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(TraceLine_Grunk)->Name("TraceLine/grunk");
BENCHMARK(TraceLine_Baseline)->Name("TraceLine/baseline");
BENCHMARK(TraceLineToLog_Grunk)->Name("TraceLineToLog/grunk");
BENCHMARK(TraceLineToLog_Baseline)->Name("TraceLineToLog/baseline");

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
