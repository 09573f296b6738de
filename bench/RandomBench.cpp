// The game's generator against std::mt19937, both mapped to a bound the same way, so the figure
// compares the engines. Prints each pair's time ratio (ours / baseline) after the runs.
#include "outside/Base/Random.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{

// Each pass of a timed loop makes this many draws, so the loop's own cost is spread thin.
constexpr int c_cDraws = 1024;

void BM_Pcg32_RandomInt(benchmark::State& state)
{
    // Seeded outside the timed loop, so seeding is not measured and the sequence runs on from pass
    // to pass.
    Base::CRandomNumberGenerator rng(1);
    for (auto _ : state)
    {
        int nSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            nSum += rng.Random(1000);
        // Without a use of the sum the compiler could drop the draws.
        benchmark::DoNotOptimize(nSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

// The 32-bit draw times 1000, shifted down by 32, gives 0 to 999: a draw of 2147483648 gives 500.
// The product needs 64 bits, hence the cast.
void BM_Mt19937_RandomInt(benchmark::State& state)
{
    std::mt19937 rng(1);
    for (auto _ : state)
    {
        int nSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            nSum += int((uint64_t(rng()) * 1000u) >> 32);
        benchmark::DoNotOptimize(nSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

void BM_Pcg32_RandomFloat(benchmark::State& state)
{
    Base::CRandomNumberGenerator rng(1);
    for (auto _ : state)
    {
        float fSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            fSum += rng.Random(2.5f);
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

// The shift leaves 24 bits, which a float holds exactly; scaled by 2^-24 they fall in [0, 1), then
// below 2.5. A draw of 2147483648 becomes 8388608, then 0.5, then 1.25.
void BM_Mt19937_RandomFloat(benchmark::State& state)
{
    std::mt19937 rng(1);
    for (auto _ : state)
    {
        float fSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            fSum += float(rng() >> 8) * (1.0f / 16777216.0f) * 2.5f;
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

void BM_Pcg32_RandomNormal(benchmark::State& state)
{
    Base::CRandomNumberGenerator rng(1);
    for (auto _ : state)
    {
        float fSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            fSum += rng.RandomNormal();
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

void BM_Mt19937_RandomNormal(benchmark::State& state)
{
    std::mt19937 rng(1);
    // Kept across passes because the distribution may hold a spare value for its next call.
    std::normal_distribution<float> normal;
    for (auto _ : state)
    {
        float fSum = 0;
        for (int i = 0; i < c_cDraws; ++i)
            fSum += normal(rng);
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * c_cDraws);
}

// The reporter pairs runs by the text before the slash; a "/grunk" name without its "/baseline"
// prints "none" as its ratio.
BENCHMARK(BM_Pcg32_RandomInt)->Name("RandomInt/grunk");
BENCHMARK(BM_Mt19937_RandomInt)->Name("RandomInt/baseline");
BENCHMARK(BM_Pcg32_RandomFloat)->Name("RandomFloat/grunk");
BENCHMARK(BM_Mt19937_RandomFloat)->Name("RandomFloat/baseline");
BENCHMARK(BM_Pcg32_RandomNormal)->Name("RandomNormal/grunk");
BENCHMARK(BM_Mt19937_RandomNormal)->Name("RandomNormal/baseline");

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
