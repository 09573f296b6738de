// Each benchmark comes as a pair, "<name>/grunk" and "<name>/baseline"; after the run the ratio
// of their times is printed (below 1.2 is the goal).
#include "GameBase/LowerCase.h"
#include "base/CString.h"
#include "base/Stack.h"
#include "base/Stream.h"
#include "outside/Base/Crc.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Times small building blocks (a growing array, string copies, packed integers, a checksum and
// lower-casing) against standard library or zlib code doing comparable work. Both halves of a pair
// work on the same values, made by fixed formulas, so runs are repeatable and the ratio compares
// like with like. The timed loops hand their results to DoNotOptimize so that the compiler can't
// drop the work. The registrations run before main, which then hands control to the shared runner.
constexpr int c_cItems = 4096;

void StackAppendAndWalk_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built anew in every iteration, so growth from empty is part of the measured time, as it
        // is for the vector in the baseline.
        Base::TStack<int> a;
        for (int i = 0; i < c_cItems; ++i)
            a.Add(i);
        int64_t nSum = 0;
        Base::TStack<int>::Itr it(a);
        // The walk ends on a null pointer, not on a zero value, so the first item, 0, doesn't stop
        // it.
        for (int* p = it.Current(); p != nullptr; p = it.Next())
            nSum += *p;
        benchmark::DoNotOptimize(nSum);
    }
}

void StackAppendAndWalk_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> a;
        for (int i = 0; i < c_cItems; ++i)
            a.push_back(i);
        int64_t nSum = 0;
        for (int n : a)
            nSum += n;
        benchmark::DoNotOptimize(nSum);
    }
}

// Makes 256 distinct strings of 19 to 42 characters: the fill length repeats every 24 entries and
// the letter every 26, so a pair of both would first recur at 312.
std::vector<std::u16string> Texts()
{
    std::vector<std::u16string> a;
    for (int i = 0; i < 256; ++i)
        a.push_back(u"UnitDesign_" + std::u16string(size_t(8 + i % 24), char16_t(u'a' + i % 26)));
    return a;
}

void StringCopyAndCompare_Grunk(benchmark::State& state)
{
    std::vector<Base::CString> texts;
    for (const std::u16string& s : Texts())
        texts.emplace_back(s.c_str());
    for (auto _ : state)
    {
        int cEqual = 0;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            Base::CString copy(texts[i]);
            // Index i meets itself only where 6 * i is a multiple of 256, at 0 and 128, so cEqual
            // ends at 2 and the other 254 comparisons are of different strings.
            cEqual += copy == texts[(i * 7) % texts.size()];
        }
        benchmark::DoNotOptimize(cEqual);
    }
}

void StringCopyAndCompare_Baseline(benchmark::State& state)
{
    std::vector<std::u16string> texts = Texts();
    for (auto _ : state)
    {
        int cEqual = 0;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            std::u16string copy(texts[i]);
            cEqual += copy == texts[(i * 7) % texts.size()];
        }
        benchmark::DoNotOptimize(cEqual);
    }
}

std::vector<uint32_t> Counts()
{
    std::vector<uint32_t> a;
    // The product wraps at 32 bits before the remainder is taken, which scatters the values over 0
    // to 19999; i = 1 gives 15761.
    for (uint32_t i = 0; i < c_cItems; ++i)
        a.push_back((i * 2654435761u) % 20000u);
    return a;
}

void CompactInteger_Grunk(benchmark::State& state)
{
    std::vector<uint32_t> counts = Counts();
    Base::COutBuffer out(c_cItems * 5);
    for (auto _ : state)
    {
        // Rewinds the one buffer allocated before the loop, so its allocation stays out of the
        // timing.
        out.Reset();
        for (uint32_t n : counts)
            out.PutCompressedInt(n);
        Base::CInBuffer in;
        in.SetData(out.GetData(), out.GetWrittenSize());
        uint32_t nSum = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            nSum += uint32_t(in.GetCompressedInt());
        benchmark::DoNotOptimize(nSum);
    }
}

// The same bytes moved with memcpy, into a buffer and out of it again.
void CompactInteger_Baseline(benchmark::State& state)
{
    std::vector<uint32_t> counts = Counts();
    std::vector<char> buffer(c_cItems * 5);
    std::vector<char> copy(c_cItems * 5);
    for (auto _ : state)
    {
        char* p = buffer.data();
        for (uint32_t n : counts)
        {
            // Picks one to three bytes by size: 200 takes one, 201 two and 13513 three. The read
            // loop below must use the same limits, or it loses its place in the stream.
            size_t cb = n <= 200 ? 1 : n <= 13512 ? 2 : 3;
            std::memcpy(p, &n, cb);
            p += cb;
        }
        std::memcpy(copy.data(), buffer.data(), size_t(p - buffer.data()));
        uint32_t nSum = 0;
        const char* q = copy.data();
        for (uint32_t n : counts)
        {
            size_t cb = n <= 200 ? 1 : n <= 13512 ? 2 : 3;
            // Zeroed first because the copy fills only the low cb bytes; this relies on a
            // little-endian machine.
            uint32_t v = 0;
            std::memcpy(&v, q, cb);
            q += cb;
            nSum += v;
        }
        benchmark::DoNotOptimize(nSum);
    }
}

std::vector<unsigned char> CrcData()
{
    std::vector<unsigned char> a(1 << 16);
    // The cast keeps the low eight bits, giving 7, 38, 69 and so on; as 31 is odd, each run of 256
    // bytes holds every byte value once.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<unsigned char>(i * 31 + 7);
    return a;
}

void Crc_Grunk(benchmark::State& state)
{
    std::vector<unsigned char> data = CrcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(Base::MemoryCRC(data.data(), int(data.size())));
    // Set once after the loop from the total iteration count, so the report also shows throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void Crc_Baseline(benchmark::State& state)
{
    std::vector<unsigned char> data = CrcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// A long name as a peer could send it (before it is cut): the copy is one pass over it.
const std::u16string& LongName()
{
    // Built once, on the first call; later calls return the same string.
    static const std::u16string s_str = []
    {
        std::u16string str;
        for (int i = 0; i < 100000; ++i)
            str += char16_t(i % 3 == 0 ? u'A' + i % 26 : u'a' + i % 26);
        return str;
    }();
    return s_str;
}

void LowerCaseCopy_Grunk(benchmark::State& state)
{
    const Base::CString str(LongName().c_str());
    for (auto _ : state)
    {
        Base::CString strLower = Game::LowerCaseCopy(str);
        benchmark::DoNotOptimize(strLower.Length());
    }
}

void LowerCaseCopy_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The copy is inside the loop because the conversion works in place and would otherwise
        // find no capitals after the first round.
        std::u16string strLower = LongName();
        for (char16_t& ch : strLower)
            if (ch >= u'A' && ch <= u'Z')
                ch = char16_t(ch - u'A' + u'a');
        benchmark::DoNotOptimize(strLower.size());
    }
}

BENCHMARK(StackAppendAndWalk_Grunk)->Name("StackAppendAndWalk/grunk");
BENCHMARK(StackAppendAndWalk_Baseline)->Name("StackAppendAndWalk/baseline");
BENCHMARK(StringCopyAndCompare_Grunk)->Name("StringCopyAndCompare/grunk");
BENCHMARK(StringCopyAndCompare_Baseline)->Name("StringCopyAndCompare/baseline");
BENCHMARK(CompactInteger_Grunk)->Name("CompactInteger/grunk");
BENCHMARK(CompactInteger_Baseline)->Name("CompactInteger/baseline");
BENCHMARK(Crc_Grunk)->Name("Crc/grunk");
BENCHMARK(Crc_Baseline)->Name("Crc/baseline");
BENCHMARK(LowerCaseCopy_Grunk)->Name("LowerCaseCopy/grunk");
BENCHMARK(LowerCaseCopy_Baseline)->Name("LowerCaseCopy/baseline");

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
