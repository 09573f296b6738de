// The containers against their standard-library counterparts, as pairs "<name>/grunk" and
// "<name>/baseline"; the ratio of each pair is printed after the run. Goals: hash lookups at
// least as fast as std::unordered_map, the rest within 1.2 of the baseline.
//
// Where the goal is not met, and why:
// - HashMapInsert builds each table from empty, so it rebuilds at 16, 32 ... 4096 entries; the
//   4096-entry array is 128 KB, which glibc serves with mmap and unmaps when freed, so each run
//   pays fresh page faults (several times the whole insert on a virtual machine). With
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=268435456
//   the insert runs at about 0.75 of std::unordered_map. The game sizes its big tables once.
// - ArraySetAtWalk and FreeListArrayAddWalk (4 to 7 times std::vector<int>): every slot carries
//   its in-use byte (8 bytes a slot for an int), SetAt and the walk test it, and Add keeps the
//   free stack; the vector loops are plain stores and sums that the compiler vectorises.
#include "RatioReporter.h"

#include "base/Array.h"
#include "base/Hash.h"
#include "base/Heap.h"
#include "base/List.h"
#include "base/Pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <queue>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int c_cItems = 4096;

// Map-object ids in a scrambled order, as objects are made and looked up during a game.
std::vector<int> Ids()
{
    std::vector<int> an(c_cItems);
    uint32_t n = 12345;
    for (int i = 0; i < c_cItems; ++i)
        an[size_t(i)] = 1000 + i;
    for (int i = c_cItems - 1; i > 0; --i)
    {
        n = n * 1664525u + 1013904223u;
        std::swap(an[size_t(i)], an[n % uint32_t(i + 1)]);
    }
    return an;
}

const std::vector<int> g_anIds = Ids();

void HashMapInsert_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        Base::THashMap<int, int> map;
        for (int id : g_anIds)
            map.Add(id * 2, id);
        benchmark::DoNotOptimize(map.Count());
    }
}

void HashMapInsert_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unordered_map<int, int> map;
        for (int id : g_anIds)
            map.emplace(id, id * 2);
        benchmark::DoNotOptimize(map.size());
    }
}

void HashMapFind_Grunk(benchmark::State& state)
{
    Base::THashMap<int, int> map;
    for (int id : g_anIds)
        map.Add(id * 2, id);
    for (auto _ : state)
    {
        int64_t nSum = 0;
        for (int id : g_anIds)
            nSum += *map.Find(id);
        for (int id : g_anIds)
            nSum += map.Find(-id) != nullptr;
        benchmark::DoNotOptimize(nSum);
    }
}

void HashMapFind_Baseline(benchmark::State& state)
{
    std::unordered_map<int, int> map;
    for (int id : g_anIds)
        map.emplace(id, id * 2);
    for (auto _ : state)
    {
        int64_t nSum = 0;
        for (int id : g_anIds)
            nSum += map.find(id)->second;
        for (int id : g_anIds)
            nSum += map.find(-id) != map.end();
        benchmark::DoNotOptimize(nSum);
    }
}

void HashMapWalk_Grunk(benchmark::State& state)
{
    Base::THashMap<int, int> map;
    for (int id : g_anIds)
        map.Add(id * 2, id);
    for (auto _ : state)
    {
        int64_t nSum = 0;
        for (Base::THashMap<int, int>::Itr it(map); int* p = it.Current(); it.Next())
            nSum += *p;
        benchmark::DoNotOptimize(nSum);
    }
}

void HashMapWalk_Baseline(benchmark::State& state)
{
    std::unordered_map<int, int> map;
    for (int id : g_anIds)
        map.emplace(id, id * 2);
    for (auto _ : state)
    {
        int64_t nSum = 0;
        for (const auto& [key, value] : map)
            nSum += value;
        benchmark::DoNotOptimize(nSum);
    }
}

void FreeListArrayAddWalk_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        Base::TFreeListArray<int> array;
        for (int i = 0; i < c_cItems; ++i)
            array.Add(i);
        int64_t nSum = 0;
        for (Base::TFreeListArray<int>::Itr it(array.m_array); int* p = it.Current(); it.Next())
            nSum += *p;
        benchmark::DoNotOptimize(nSum);
    }
}

void FreeListArrayAddWalk_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> array;
        for (int i = 0; i < c_cItems; ++i)
            array.push_back(i);
        int64_t nSum = 0;
        for (int n : array)
            nSum += n;
        benchmark::DoNotOptimize(nSum);
    }
}

void ArraySetAtWalk_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        Base::TArray<int> array;
        array.SetSize(c_cItems);
        for (int i = 0; i < c_cItems; ++i)
            array.SetAt(i, i);
        int64_t nSum = 0;
        for (Base::TArray<int>::Itr it(array); int* p = it.Current(); it.Next())
            nSum += *p;
        benchmark::DoNotOptimize(nSum);
    }
}

void ArraySetAtWalk_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> array(c_cItems);
        for (int i = 0; i < c_cItems; ++i)
            array[size_t(i)] = i;
        int64_t nSum = 0;
        for (int n : array)
            nSum += n;
        benchmark::DoNotOptimize(nSum);
    }
}

int g_aTargets[c_cItems];

void ListAddWalk_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        Base::TList<int> list;
        for (int i = 0; i < c_cItems; ++i)
            list.Add(&g_aTargets[i]);
        int64_t nSum = 0;
        for (Base::TList<int>::Itr it(list); int* p = it.Current(); p = it.Next())
            nSum += p - g_aTargets;
        benchmark::DoNotOptimize(nSum);
    }
}

void ListAddWalk_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int*> list;
        for (int i = 0; i < c_cItems; ++i)
            list.push_back(&g_aTargets[i]);
        int64_t nSum = 0;
        for (int* p : list)
            nSum += p - g_aTargets;
        benchmark::DoNotOptimize(nSum);
    }
}

struct SMarker
{
    int an[6];
};

void PoolAllocFree_Grunk(benchmark::State& state)
{
    Base::TPool<SMarker> pool(u"BenchMarkers", 1000, true, false, false);
    std::vector<SMarker*> apItems(c_cItems);
    for (auto _ : state)
    {
        for (int i = 0; i < c_cItems; ++i)
            apItems[size_t(i)] = pool.Alloc();
        for (int i = c_cItems - 1; i >= 0; --i)
            pool.Free(apItems[size_t(i)]);
        benchmark::DoNotOptimize(apItems.data());
    }
    Base::g_bBaseModuleDeInitialized = true; // the pool goes before Base here
}

void PoolAllocFree_Baseline(benchmark::State& state)
{
    std::vector<SMarker*> apItems(c_cItems);
    for (auto _ : state)
    {
        for (int i = 0; i < c_cItems; ++i)
        {
            apItems[size_t(i)] = new SMarker;
            std::memset(static_cast<void*>(apItems[size_t(i)]), 0xCD, sizeof(SMarker));
        }
        for (int i = c_cItems - 1; i >= 0; --i)
        {
            std::memset(static_cast<void*>(apItems[size_t(i)]), 0xDD, sizeof(SMarker));
            delete apItems[size_t(i)];
        }
        benchmark::DoNotOptimize(apItems.data());
    }
}

bool SmallerFirst(const float& a, const float& b)
{
    return a < b;
}

std::vector<float> Priorities()
{
    std::vector<float> af;
    uint32_t n = 777;
    for (int i = 0; i < c_cItems; ++i)
    {
        n = n * 1664525u + 1013904223u;
        af.push_back(float(n >> 8));
    }
    return af;
}

const std::vector<float> g_afPriorities = Priorities();

void HeapPushPop_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        Base::TSimpleHeap<float> heap(0, &SmallerFirst);
        for (float f : g_afPriorities)
            heap.Add(f);
        float fSum = 0;
        float f = 0;
        while (heap.Pop(&f))
            fSum += f;
        benchmark::DoNotOptimize(fSum);
    }
}

void HeapPushPop_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::priority_queue<float, std::vector<float>, std::greater<float>> heap;
        for (float f : g_afPriorities)
            heap.push(f);
        float fSum = 0;
        while (!heap.empty())
        {
            fSum += heap.top();
            heap.pop();
        }
        benchmark::DoNotOptimize(fSum);
    }
}

} // namespace

BENCHMARK(HashMapInsert_Grunk)->Name("HashMapInsert/grunk");
BENCHMARK(HashMapInsert_Baseline)->Name("HashMapInsert/baseline");
BENCHMARK(HashMapFind_Grunk)->Name("HashMapFind/grunk");
BENCHMARK(HashMapFind_Baseline)->Name("HashMapFind/baseline");
BENCHMARK(HashMapWalk_Grunk)->Name("HashMapWalk/grunk");
BENCHMARK(HashMapWalk_Baseline)->Name("HashMapWalk/baseline");
BENCHMARK(FreeListArrayAddWalk_Grunk)->Name("FreeListArrayAddWalk/grunk");
BENCHMARK(FreeListArrayAddWalk_Baseline)->Name("FreeListArrayAddWalk/baseline");
BENCHMARK(ArraySetAtWalk_Grunk)->Name("ArraySetAtWalk/grunk");
BENCHMARK(ArraySetAtWalk_Baseline)->Name("ArraySetAtWalk/baseline");
BENCHMARK(ListAddWalk_Grunk)->Name("ListAddWalk/grunk");
BENCHMARK(ListAddWalk_Baseline)->Name("ListAddWalk/baseline");
BENCHMARK(PoolAllocFree_Grunk)->Name("PoolAllocFree/grunk");
BENCHMARK(PoolAllocFree_Baseline)->Name("PoolAllocFree/baseline");
BENCHMARK(HeapPushPop_Grunk)->Name("HeapPushPop/grunk");
BENCHMARK(HeapPushPop_Baseline)->Name("HeapPushPop/baseline");

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
