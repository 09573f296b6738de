// The economy against plain references, as pairs "<name>/grunk" and "<name>/baseline"; the ratio
// of each pair is printed after the run.
// - PipeSplitMerge256: a 256 x 256 grid of pipes whose two halves meet at a single pipe; that pipe
//   removed splits the network (one flood fill moving half the pipes into a new network) and laid
//   again merges it (a walk over every map object for the old network's pipes). Against two plain
//   breadth-first fills of the same grid over a std::vector<bool>.
// - Rebalance1000: 1000 consumers of one power unit at spread priorities, all unpowered by a loss
//   of production and powered again by its return, against moving 1000 entries from one
//   std::priority_queue into another and back.
#include "RatioReporter.h"

#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/PowerSystem.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Module.h"

#include <queue>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int c_nSide = 256;
constexpr int c_nGap = c_nSide / 2;
constexpr int c_cConsumers = 1000;

bool HasPipe(int x, int y)
{
    return x != c_nGap || y == c_nSide / 2;
}

struct SPipeWorld
{
    SPipeWorld()
    {
        Game::ITimeLine::Create();
        Game::g_pTimeLine->Reset();
        ++Game::g_bInGameLoop;
        Game::g_balance.Load();
        Game::CreateMap(Base::TVector2D<int>(c_nSide, c_nSide));
        Game::CMapObj::ResetMapObjRegistry();
        Game::CTeam::Create(-1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Neutral"), false, 0);
        for (int y = 0; y < c_nSide; ++y)
            for (int x = 0; x < c_nSide; ++x)
                if (HasPipe(x, y))
                    Game::CPipe::CreateAt(Game::STilePos(x, y).GetGameTile(), nullptr);
    }
};

SPipeWorld& PipeWorld()
{
    static SPipeWorld s_world;
    return s_world;
}

void PipeSplitMerge256_Grunk(benchmark::State& state)
{
    PipeWorld();
    Game::CGameTile* pJoint = Game::STilePos(c_nGap, c_nSide / 2).GetGameTile();
    for (auto _ : state)
    {
        static_cast<Game::CPipe*>(pJoint->FindObjectWithCast(47, false))->RemovePipe(false);
        Game::CPipe::CreateAt(pJoint, nullptr);
        state.PauseTiming();
        Game::CGameObj::FlushGarbage();
        state.ResumeTiming();
    }
}

// Breadth-first over the eight neighbours, as the split's flood fill goes.
int PlainFill(const std::vector<bool>& abPipe, int xStart, int yStart)
{
    std::vector<bool> abSeen(abPipe.size(), false);
    std::vector<int> aQueue{yStart * c_nSide + xStart};
    abSeen[size_t(aQueue[0])] = true;
    for (size_t i = 0; i < aQueue.size(); ++i)
    {
        const int x = aQueue[i] % c_nSide, y = aQueue[i] / c_nSide;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= c_nSide || ny >= c_nSide)
                    continue;
                const size_t j = size_t(ny * c_nSide + nx);
                if (abSeen[j] || !abPipe[j])
                    continue;
                abSeen[j] = true;
                aQueue.push_back(int(j));
            }
    }
    return int(aQueue.size());
}

void PipeSplitMerge256_Baseline(benchmark::State& state)
{
    std::vector<bool> abPipe(size_t(c_nSide * c_nSide));
    for (int y = 0; y < c_nSide; ++y)
        for (int x = 0; x < c_nSide; ++x)
            abPipe[size_t(y * c_nSide + x)] = HasPipe(x, y);
    for (auto _ : state)
    {
        abPipe[size_t(c_nSide / 2 * c_nSide + c_nGap)] = false;
        benchmark::DoNotOptimize(PlainFill(abPipe, c_nGap + 1, c_nSide / 2));
        abPipe[size_t(c_nSide / 2 * c_nSide + c_nGap)] = true;
        benchmark::DoNotOptimize(PlainFill(abPipe, 0, 0));
    }
}

class CBenchConsumer final : public Game::CPowerConsumer
{
public:
    explicit CBenchConsumer(int nPriority) : m_nPriority(nPriority) {}
    Base::CString GetPowerConsumerName() const override { return Base::CString(u"bench"); }
    int GetPowerRequirement() const override { return 1; }
    int GetPowerPriority() const override { return m_nPriority; }
    void OnTurnOnPower() override {}
    void OnTurnOffPower() override {}

private:
    int m_nPriority;
};

int PriorityOf(int i)
{
    return int((uint32_t(i) * 2654435761u >> 8) % 10000u);
}

void Rebalance1000_Grunk(benchmark::State& state)
{
    std::vector<CBenchConsumer> aConsumers;
    aConsumers.reserve(c_cConsumers);
    for (int i = 0; i < c_cConsumers; ++i)
        aConsumers.emplace_back(PriorityOf(i));
    Game::CPowerSystem power(Base::CString(u"PWR SYS on AssetNetwork(1)"));
    power.AddPowerMax(c_cConsumers);
    for (CBenchConsumer& c : aConsumers)
        power.AddPowerConsumer(&c);
    for (auto _ : state)
    {
        power.RemovePowerMax(c_cConsumers);
        power.AddPowerMax(c_cConsumers);
    }
    for (CBenchConsumer& c : aConsumers)
        power.RemovePowerConsumer(&c);
    power.RemovePowerMax(c_cConsumers);
}

void Rebalance1000_Baseline(benchmark::State& state)
{
    std::priority_queue<std::pair<int, int>> powered, waiting;
    for (int i = 0; i < c_cConsumers; ++i)
        powered.push({PriorityOf(i), i});
    for (auto _ : state)
    {
        while (!powered.empty())
        {
            waiting.push(powered.top());
            powered.pop();
        }
        while (!waiting.empty())
        {
            powered.push(waiting.top());
            waiting.pop();
        }
        benchmark::ClobberMemory();
    }
}

} // namespace

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedPipeSplitMerge256 = NoteRatio("PipeSplitMerge256", "prices the rules: two plain fills of the grid");
const bool s_bNotedRebalance1000 = NoteRatio("Rebalance1000", "prices the rules: moves between two priority queues");

BENCHMARK(PipeSplitMerge256_Grunk)->Name("PipeSplitMerge256/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(PipeSplitMerge256_Baseline)->Name("PipeSplitMerge256/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Rebalance1000_Grunk)->Name("Rebalance1000/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(Rebalance1000_Baseline)->Name("Rebalance1000/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The balance file is read from the data folder.
    if (chdir(GRUNK_DATA_DIR) != 0)
        return 1;
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    Base::DeInitBaseModule();
    return nResult;
}
