#include "Bedrox/Event.h"

#include <chrono>

namespace Bedrox
{

namespace
{

// All events share one lock and one condition, so that a thread can wait on any set of them.
struct SEventHub
{
    std::mutex mutex;
    std::condition_variable changed;
};

SEventHub& Hub()
{
    static SEventHub* s_pHub = new SEventHub; // never destroyed: events may outlive static teardown
    return *s_pHub;
}

// Waits on the hub until pfnReady answers true or msTimeout passes; INFINITE waits for ever.
template <typename F> bool WaitOnHub(std::unique_lock<std::mutex>& lock, uint32_t msTimeout, F fnReady)
{
    if (msTimeout == INFINITE)
    {
        Hub().changed.wait(lock, fnReady);
        return true;
    }
    return Hub().changed.wait_for(lock, std::chrono::milliseconds(msTimeout), fnReady);
}

} // namespace

CEvent::CEvent(bool bManualReset, bool bInitiallySet) : m_bManualReset(bManualReset), m_bSet(bInitiallySet)
{
}

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(Hub().mutex);
        m_bSet = true;
    }
    Hub().changed.notify_all();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(Hub().mutex);
    m_bSet = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(Hub().mutex);
    return m_bSet;
}

bool CEvent::TakeSignalLocked()
{
    if (!m_bSet)
        return false;
    if (!m_bManualReset)
        m_bSet = false;
    return true;
}

bool CEvent::Wait(uint32_t msTimeout)
{
    std::unique_lock<std::mutex> lock(Hub().mutex);
    if (!WaitOnHub(lock, msTimeout, [this] { return m_bSet; }))
        return false;
    return TakeSignalLocked();
}

int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout)
{
    auto fnFirstSet = [&]
    {
        for (int i = 0; i < cEvents; ++i)
            if (apEvents[i] && apEvents[i]->m_bSet)
                return i;
        return -1;
    };
    std::unique_lock<std::mutex> lock(Hub().mutex);
    if (!WaitOnHub(lock, msTimeout, [&] { return fnFirstSet() >= 0; }))
        return -1;
    int i = fnFirstSet();
    apEvents[i]->TakeSignalLocked();
    return i;
}

} // namespace Bedrox
