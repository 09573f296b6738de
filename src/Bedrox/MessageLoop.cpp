// The message loop of the application object: RunFrame, the update callbacks, message boxes
// and the processor workload.
#include "Bedrox/ApplicationImpl.h"

#include "Bedrox/NativePath.h"
#include "base/Hash.h"
#include "outside/Base/Memory.h"
#include "outside/Base/PerfTime.h"
#include "outside/Base/Plotter.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"

#include <cstdio>
#include <cstring>

namespace Bedrox
{

bool ShowSystemMessageBox(const Base::CString& strText, const Base::CString& strCaption, bool bOkCancel)
{
    // Without a hook the text goes to stderr and nobody is asked, so the answer is fixed.
    if (GetWindowHooks().pfnMessageBox)
        return GetWindowHooks().pfnMessageBox(strText, strCaption, bOkCancel);
    std::string strOut = Utf16ToUtf8String(strCaption.c_str()) + ": " + Utf16ToUtf8String(strText.c_str());
    std::fprintf(stderr, "%s\n", strOut.c_str());
    return !bOkCancel; // OK for a plain box, Cancel when there is a choice
}

void CApplicationImpl::MsgBox(const Base::CString& strText, const Base::CString& strCaption)
{
    if (m_bMinimizeOnMsgBox && GetWindowHooks().pfnMinimizeAllWindows)
        GetWindowHooks().pfnMinimizeAllWindows();
    ShowSystemMessageBox(strText, strCaption, false);
}

bool CApplicationImpl::OkCancelBox(const Base::CString& strText, const Base::CString& strCaption)
{
    if (m_bMinimizeOnMsgBox && GetWindowHooks().pfnMinimizeAllWindows)
        GetWindowHooks().pfnMinimizeAllWindows();
    return ShowSystemMessageBox(strText, strCaption, true);
}

// One turn of the loop: wait, pump messages, take a posted quit, run the callbacks, check for a
// service stop. The result is false once shutdown has begun, which tells the caller to stop
// looping.
bool CApplicationImpl::RunFrame(uint32_t msMaxWait)
{
    // Once shutdown has begun this is the loop's last frame: nothing is left to wait for.
    if (msMaxWait > 0 && !m_bShuttingDown)
        WaitForAnyEvent(m_aWaitHandles.GetData(), m_aWaitHandles.Count(), msMaxWait);
    if (GetWindowHooks().pfnPumpMessages)
        GetWindowHooks().pfnPumpMessages();
    // Checked after the pump, so a quit posted by a message counts in the same frame, and before
    // the callbacks, which are passed the shutdown flag.
    if (TakePostedQuit(nullptr))
        BeginShutdown();
    if (!m_aUpdateCallbacks.IsEmpty())
        RunUpdateCallbacks(-1);
    // Any nonzero request starts the shutdown, but only the value 2 is reported to the sink.
    if (int nStop = GetServiceStopRequest(); nStop != 0)
    {
        // The sink hears of the stop once; shutdown then follows on this turn.
        if (nStop == 2 && m_psink && !m_bServiceStopTold)
        {
            m_bServiceStopTold = true;
            m_psink->OnServiceStopped();
        }
        BeginShutdown();
    }
    return !m_bShuttingDown;
}

// ---------------------------------------------------------------------------------------------
// Update callbacks

void CApplicationImpl::RunUpdateCallbacks(int nMax)
{
    // A copy: callbacks added or removed during the run take effect on the next run.
    Base::TStack<SUpdateCallback> aRun(m_aUpdateCallbacks);
    int cCalls = 0;
    for (int i = 0; i < aRun.Count(); ++i)
    {
        // A callback that returns false is taken off the live list, not the copy. One removed by
        // another callback during the run may still be called from the copy, so its data must stay
        // valid until the run ends.
        if (!aRun[i].pfnUpdate(aRun[i].pData, m_bShuttingDown))
            RemoveUpdateCallback(aRun[i].pfnUpdate, aRun[i].pData);
        // Zero or a negative nMax means no limit. With a limit of 2 the run stops after the second
        // callback, and the next run starts from the front again.
        if (nMax > 0 && ++cCalls >= nMax)
            break;
    }
}

SUpdateCallback* CApplicationImpl::AddUpdateCallback(PFN_UPDATE_CALLBACK pfnUpdate, void* pData)
{
    // Grows by doubling with a minimum of 8: a capacity of 0 becomes 8, then 16, then 32.
    if (m_aUpdateCallbacks.Count() == m_aUpdateCallbacks.GetAllocSize())
        m_aUpdateCallbacks.SetSize(m_aUpdateCallbacks.GetAllocSize() * 2 > 8 ? m_aUpdateCallbacks.GetAllocSize() * 2 : 8);
    m_aUpdateCallbacks.Add(SUpdateCallback{pfnUpdate, pData});
    // Points into the list itself, so it should not be kept across later additions or removals,
    // which can move the entries.
    return &m_aUpdateCallbacks.GetLast();
}

bool CApplicationImpl::HasUpdateCallbackData(void* pData)
{
    for (int i = 0; i < m_aUpdateCallbacks.Count(); ++i)
        if (m_aUpdateCallbacks[i].pData == pData)
            return true;
    return false;
}

SUpdateCallback* CApplicationImpl::SetUpdateCallbackFunction(PFN_UPDATE_CALLBACK pfnUpdate, void* pData)
{
    // Only the first entry with this data gets the new function, and it keeps its place in the
    // order. Without such an entry a new one is added at the end.
    for (int i = 0; i < m_aUpdateCallbacks.Count(); ++i)
        if (m_aUpdateCallbacks[i].pData == pData)
        {
            m_aUpdateCallbacks[i].pfnUpdate = pfnUpdate;
            return &m_aUpdateCallbacks[i];
        }
    return AddUpdateCallback(pfnUpdate, pData);
}

namespace
{
template <class TPred> bool RemoveMatching(Base::TStack<SUpdateCallback>& aCallbacks, TPred fnMatches)
{
    bool bRemoved = false;
    // Runs from the back, because a removal shifts only the entries behind it, and those have
    // already been tested. All matches go, duplicates included.
    for (int i = aCallbacks.Count() - 1; i >= 0; --i)
        if (fnMatches(aCallbacks[i]))
        {
            aCallbacks.RemoveAt(i); // keeps the order of the others
            bRemoved = true;
        }
    return bRemoved;
}
} // namespace

bool CApplicationImpl::RemoveUpdateCallbacksByData(void* pData)
{
    return RemoveMatching(m_aUpdateCallbacks, [pData](const SUpdateCallback& c) { return c.pData == pData; });
}

bool CApplicationImpl::RemoveUpdateCallback(PFN_UPDATE_CALLBACK pfnUpdate, void* pData)
{
    return RemoveMatching(m_aUpdateCallbacks, [=](const SUpdateCallback& c)
                          { return c.pfnUpdate == pfnUpdate && c.pData == pData; });
}

bool CApplicationImpl::RemoveUpdateCallbacksByFunction(PFN_UPDATE_CALLBACK pfnUpdate)
{
    return RemoveMatching(m_aUpdateCallbacks, [pfnUpdate](const SUpdateCallback& c) { return c.pfnUpdate == pfnUpdate; });
}

// ---------------------------------------------------------------------------------------------
// Processor workload

namespace
{
uint32_t HashStringKey(const Base::CString* pKey)
{
    return pKey->GetHash();
}

double MsSince(Base::CPerfTime t0)
{
    // Ticks divided by the frequency give seconds, and the factor 1000 makes them milliseconds.
    return double((Base::CPerfTime::Now() - t0).GetCount()) / Base::CPerfTime::GetFrequency() * 1000.0;
}
} // namespace

// Times a fixed mix of work on memory, strings, a hash map, plotting and random numbers, and
// returns a figure that rises as the time falls. It runs on the calling thread and can hold it for
// about four seconds.
double CApplicationImpl::CalcCPUPower()
{
    Base::CPerfTime t0 = Base::CPerfTime::Now();
    Base::THashMap<int, Base::CString> map(10, &HashStringKey, 0.75f);
    char* p = static_cast<char*>(AllocPrivate(200));
    Base::TStack<Base::TVector2D<int>> aPoints;
    Base::CRandomNumberGenerator& rng = Base::g_randnumgen;
    // Without the first buffer no round is run. A failed allocation inside a round ends the loop
    // as well.
    for (int r = 0; r < 40 && p; ++r)
    {
        char* q = static_cast<char*>(AllocPrivate(200));
        if (!q)
            break;
        std::memset(p, rng.Random(256), 100);
        std::memcpy(q, p, 100);
        for (int i = 0; i < 100; ++i)
        {
            // A hundred values of two bytes fill the 200 bytes of q exactly, the last one at
            // offset 198. The memcpy avoids any demand on alignment.
            uint16_t n = uint16_t(rng.Random(100));
            std::memcpy(q + 2 * i, &n, 2);
        }
        for (int i = 0; i < 40; ++i)
        {
            int k = rng.Random(10240);
            Base::CString strKey = Base::CString::IntToStr(k);
            GetMemorySize();
            map.Add(k, strKey);
        }
        std::memcpy(p, q, 200);
        std::memcpy(p, q, 200);
        // The size argument grows from 2 to 41 over the rounds. The points are thrown away each
        // time, so every circle starts with an empty list.
        Base::IPlotter::MakeBreshFilledCircle(Base::TVector2D<int>(-3, r), r + 2, aPoints);
        aPoints.RemoveAll();
        for (int i = 0; i < 400; ++i)
            rng.Random(2);
        FreePrivate(q);
        // Tested once per round, so a slow machine can overrun the limit by the length of a round;
        // the clamp below evens that out.
        if (MsSince(t0) > 4000)
            break;
    }
    FreePrivate(p);
    double ms = MsSince(t0);
    // The lower bound prevents a division by zero. 40 ms gives 4000 / 40 = 100, 4000 ms or more
    // gives 1, and 2 ms would give 2000 but is capped at 1000.
    ms = ms < 1 ? 1 : ms > 4000 ? 4000 : ms;
    double flPower = 4000 / ms;
    if (flPower > 1000)
        flPower = 1000;
    BASE_TRACE(1, 3, u"CalcCPUPower(): %f\n", flPower);
    return flPower;
}

} // namespace Bedrox
