/*
 * Timers are created unlisted and join a shared table at their first start, which lets the table
 * be listed and checked. The constructor makes that table and registers its destruction at exit.
 * Each entry point here copes with a table that is gone, so a timer may outlive it.
 */
#include "Bedrox/Timer.h"

#include "base/Hash.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Memory.h"
#include "outside/Base/Trace.h"

#include <cstdlib>

namespace Bedrox
{

namespace
{

using CTimerTable = Base::THashList<CTimer>;

// Made with the first timer and destroyed at exit; timers destroyed later find it gone.
CTimerTable* s_pTimers = nullptr;

void DestroyTimerTable()
{
    // Clearing the pointer is what tells later destructors and starts that the table is gone.
    delete s_pTimers;
    s_pTimers = nullptr;
}

CTimerTable& EmptyTable()
{
    // Gives GetAllTimers something to refer to before the first timer exists and after the table
    // is destroyed.
    static CTimerTable s_empty;
    return s_empty;
}

} // namespace

CTimer::CTimer(const char16_t* pszName) : m_szName{}, m_total(0), m_cSamples(-1), m_start(0)
{
    // At most 63 characters of a longer name survive, since the last element is overwritten by the
    // terminator. A null name leaves the text empty and fails the length assertion below.
    for (int i = 0; i < c_cchName && pszName && pszName[i]; ++i)
        m_szName[i] = pszName[i];
    m_szName[c_cchName - 1] = 0;
    int cch = 0;
    while (m_szName[cch])
        ++cch;
    BASE_ASSERT_TEXT(cch >= 3, "wcslen(m_szName) >= 3");
    if (!s_pTimers)
    {
        s_pTimers = new CTimerTable;
        std::atexit(&DestroyTimerTable);
    }
}

CTimer::~CTimer()
{
    if (s_pTimers && m_cSamples != -1)
        s_pTimers->Remove(this);
}

void CTimer::JoinTable()
{
    // Reset turns the count from -1 to 0, so the next Start skips this method.
    if (s_pTimers && !s_pTimers->Find(this))
        s_pTimers->Add(this);
    Reset();
}

void CTimer::Reset()
{
    m_start = Base::CPerfTime::Now();
    m_total = Base::CPerfTime(0);
    m_cSamples = 0;
}

Base::CPerfTime CTimer::GetAverage() const
{
    // Started but not yet stopped: the result is minus one second. Otherwise 1000 ticks over 4
    // samples give 250.
    if (m_cSamples == 0)
        return Base::CPerfTime(int64_t(Base::CPerfTime::GetFrequency() * -1.0));
    return Base::CPerfTime(int64_t(double(m_total.GetCount()) * (1.0 / double(unsigned(m_cSamples)))));
}

Base::THashList<CTimer>& CTimer::GetAllTimers()
{
    return s_pTimers ? *s_pTimers : EmptyTable();
}

void CTimer::PrintAddresses()
{
    CTimerTable& table = GetAllTimers();
    BASE_TRACE(1, 3, u"There are %d CTimers\n", table.Count());
    for (CTimerTable::Itr it(table); CTimer* p = it.Current(); it.Next())
        BASE_TRACE(1, 3, u"Timer = %X\n", unsigned(reinterpret_cast<uintptr_t>(p)));
}

void CTimer::VerifyIntegrity(const char16_t* pszText)
{
    Base::VerifyPoolPrivate(pszText);
    int i = 0;
    for (CTimerTable::Itr it(GetAllTimers()); CTimer* p = it.Current(); it.Next(), ++i)
    {
        // Checked three times over, so that a report is not lost to a single glance.
        for (int nPass = 0; nPass < 3; ++nPass)
        {
            bool bPooled = IsPooledMemory(p, 2048);
            if (p->m_szName[0] != 0 && !bPooled)
                continue;
            // Private checking is switched off before the report is traced and asserted.
            Base::g_bEnableVerifyPrivate = false;
            if (bPooled)
                BASE_TRACE(1, 1, u"CTimer memory is in IsPooledMemory(). i=%d; %s  %X\n", i, pszText,
                           unsigned(reinterpret_cast<uintptr_t>(p)));
            else
                BASE_TRACE(1, 1, u"CTimer has been corrupted. i=%d; %s  %X\n", i, pszText,
                           unsigned(reinterpret_cast<uintptr_t>(p)));
            BASE_ASSERT_TEXT(false, "!\"VerifyIntegrity()\"");
        }
    }
}

} // namespace Bedrox
