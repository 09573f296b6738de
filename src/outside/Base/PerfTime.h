// The performance counter: a 64-bit count read from the platform sink (monotonic nanoseconds here).
//   Base::CPerfTime t0 = Base::CPerfTime::Now();
//   double seconds = (Base::CPerfTime::Now() - t0).ToSeconds();
#pragma once

#include <cstdint>

namespace Base
{

class CPerfTime
{
public:
    CPerfTime() = default;
    explicit CPerfTime(int64_t nCount) : m_nCount(nCount) {}

    static CPerfTime Now();
    // Counts per second.
    static double s_frequency;

    int64_t GetCount() const { return m_nCount; }
    double ToSeconds() const { return double(m_nCount) / s_frequency; }
    CPerfTime operator-(CPerfTime other) const { return CPerfTime(m_nCount - other.m_nCount); }
    CPerfTime operator+(CPerfTime other) const { return CPerfTime(m_nCount + other.m_nCount); }
    bool operator<(CPerfTime other) const { return m_nCount < other.m_nCount; }

private:
    int64_t m_nCount = 0;
};

} // namespace Base
