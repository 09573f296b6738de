#include "outside/Base/PerfTime.h"

#include "outside/Base/BedroxSink.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace Base
{

namespace
{

#if defined(__x86_64__)
int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The processor says its time-stamp counter runs at one rate whatever the core's clock and sleep
// state, and the kernel keeps its monotonic clock on it: the kernel checked at boot that the
// counters of all cores agree, and leaves that clock source when it finds them drift apart.
bool IsCycleCounterSound()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000, &a, &b, &c, &d) || a < 0x80000007)
        return false;
    __get_cpuid(0x80000007, &a, &b, &c, &d);
    if ((d & (1u << 8)) == 0)
        return false;
    FILE* pFile = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (!pFile)
        return false;
    char sz[32] = {};
    const bool bRead = std::fgets(sz, sizeof(sz), pFile) != nullptr;
    std::fclose(pFile);
    return bRead && std::strcmp(sz, "tsc\n") == 0;
}

// The two clocks read together: of a few tries, the pair read fastest, so that no interruption
// falls between them.
struct SReading
{
    int64_t nCount;
    int64_t nNanoseconds;
};

SReading ReadBothClocks()
{
    SReading best{};
    int64_t nBestGap = INT64_MAX;
    for (int i = 0; i < 5; ++i)
    {
        const int64_t nBefore = MonotonicNanoseconds();
        const int64_t nCount = int64_t(__rdtsc());
        const int64_t nAfter = MonotonicNanoseconds();
        if (nAfter - nBefore < nBestGap)
        {
            nBestGap = nAfter - nBefore;
            best = SReading{nCount, nBefore + (nAfter - nBefore) / 2};
        }
    }
    return best;
}

// Taken when the library is loaded: the frequency is measured from here.
SReading s_reference{};

// The time-stamp counter's rate over at least a millisecond since the reference.
double MeasureCycleFrequency()
{
    constexpr int64_t c_nShortestSpanNs = 1000000;
    for (;;)
    {
        const SReading now = ReadBothClocks();
        const int64_t nSpanNs = now.nNanoseconds - s_reference.nNanoseconds;
        if (nSpanNs >= c_nShortestSpanNs)
            return double(now.nCount - s_reference.nCount) * 1e9 / double(nSpanNs);
    }
}
#endif

bool ChooseCounter()
{
#if defined(__x86_64__)
    if (!IsCycleCounterSound())
        return false;
    s_reference = ReadBothClocks();
    return true;
#else
    return false;
#endif
}

} // namespace

const bool CPerfTime::s_bCycleCounter = ChooseCounter();

double CPerfTime::GetFrequency()
{
#if defined(__x86_64__)
    if (s_bCycleCounter)
    {
        static const double s_fFrequency = MeasureCycleFrequency();
        return s_fFrequency;
    }
#endif
    return 1e9;
}

CPerfTime CPerfTime::NowFromSink()
{
    int64_t n = 0;
    g_psinkBedrox->ReadPerfCounter(n);
    return CPerfTime(n);
}

} // namespace Base
