#pragma once
// Bedrox::CTimer: a named stopwatch for profiling the phases of a frame.
//
//   static Bedrox::CTimer s_timer(u"Network Module");
//   s_timer.Start(); ... s_timer.Stop();       // each Start/Stop pair adds one sample
//   s_timer.GetAverage();                       // counter ticks a sample, or minus one second
//
// Every timer that has been started is kept in one table (GetAllTimers) for listing and checks.
#include "outside/Base/PerfTime.h"

namespace Base
{
template <class T> class THashList;
}

namespace Bedrox
{

class CTimer
{
public:
    static constexpr int c_cchName = 64;

    explicit CTimer(const char16_t* pszName);
    ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Inline: the vision timer runs about 130,000 times a game.
    void Start()
    {
        if (m_cSamples == -1)
            JoinTable();
        m_start = Base::CPerfTime::Now();
    }
    void Stop()
    {
        m_total = m_total + (Base::CPerfTime::Now() - m_start);
        ++m_cSamples;
    }
    void Reset();

    const char16_t* GetName() const { return m_szName; }
    int CountSamples() const { return m_cSamples; }
    Base::CPerfTime GetTotalTime() const { return m_total; }
    Base::CPerfTime GetAverage() const;

    static Base::THashList<CTimer>& GetAllTimers();
    static void PrintAddresses();
    static void VerifyIntegrity(const char16_t* pszText);

private:
    // The first start: the timer goes into the table and starts from nothing.
    void JoinTable();

    char16_t m_szName[c_cchName];
    Base::CPerfTime m_total;
    int m_cSamples; // -1 until first started (not yet in the table)
    Base::CPerfTime m_start;
};

} // namespace Bedrox
