// The performance counter: a 64-bit count that only grows, for stopwatches.
//   Base::CPerfTime t0 = Base::CPerfTime::Now();
//   double seconds = (Base::CPerfTime::Now() - t0).ToSeconds();
//
// Where the processor's time-stamp counter runs at one rate on every core and the kernel keeps
// its own clock on it, the count is that counter, read in a few cycles; elsewhere it is the platform
// sink's monotonic nanoseconds. GetFrequency gives the counts a second of whichever is used.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace Base
{

class CPerfTime
{
public:
    CPerfTime() = default;
    explicit CPerfTime(int64_t nCount) : m_nCount(nCount) {}

    static CPerfTime Now()
    {
#if defined(__x86_64__)
        if (s_bCycleCounter)
            return CPerfTime(int64_t(__rdtsc()));
#endif
        return NowFromSink();
    }
    // Counts per second: 1e9 for the sink's nanoseconds; for the time-stamp counter, measured once
    // against the monotonic clock at the first call, over the time since the library was loaded.
    static double GetFrequency();
    // True when Now reads the time-stamp counter.
    static bool IsCycleCounter() { return s_bCycleCounter; }

    int64_t GetCount() const { return m_nCount; }
    double ToSeconds() const { return double(m_nCount) / GetFrequency(); }
    CPerfTime operator-(CPerfTime other) const { return CPerfTime(m_nCount - other.m_nCount); }
    CPerfTime operator+(CPerfTime other) const { return CPerfTime(m_nCount + other.m_nCount); }
    bool operator<(CPerfTime other) const { return m_nCount < other.m_nCount; }

private:
    static CPerfTime NowFromSink();
    // Chosen once, when the library is loaded, before anything reads the counter.
    static const bool s_bCycleCounter;

    int64_t m_nCount = 0;
};

} // namespace Base
