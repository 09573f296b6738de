#include "Bedrox/Event.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace Bedrox
{

namespace
{

// All events share one lock and one condition, so that a thread can wait on any set of them.
// A wait that also polls descriptors cannot sleep on the condition: it sleeps in poll() on an
// eventfd of its thread as well, which every Set and every change of a watched descriptor writes.
struct SEventHub
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> afdPollingWaits;
};

SEventHub& Hub()
{
    static SEventHub* s_pHub = new SEventHub; // never destroyed: events may outlive static teardown
    return *s_pHub;
}

// Called with the hub locked: wakes every wait that sleeps in poll().
void WakePollingWaitsLocked()
{
    const uint64_t nOne = 1;
    for (int fd : Hub().afdPollingWaits)
        [[maybe_unused]] ssize_t cb = write(fd, &nOne, sizeof(nOne));
}

// The calling thread's eventfd for its polling waits (-1 when none could be made).
int ThreadWakeDescriptor()
{
    struct SWakeDescriptor
    {
        int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ~SWakeDescriptor()
        {
            if (fd >= 0)
                close(fd);
        }
    };
    thread_local SWakeDescriptor s_wake;
    return s_wake.fd;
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
        WakePollingWaitsLocked();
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

void CEvent::WatchDescriptor(int fd, bool bWrite)
{
    std::lock_guard<std::mutex> lock(Hub().mutex);
    if (m_fd == fd && m_bWrite == bWrite)
        return;
    m_fd = fd;
    m_bWrite = bWrite;
    WakePollingWaitsLocked(); // a wait under way polls the new descriptor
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
    CEvent* pThis = this;
    return WaitForAnyEvent(&pThis, 1, msTimeout) == 0;
}

int CEvent::TakeFirstSetLocked(CEvent* const* apEvents, int cEvents)
{
    for (int i = 0; i < cEvents; ++i)
        if (apEvents[i] && apEvents[i]->m_bSet)
        {
            apEvents[i]->TakeSignalLocked();
            return i;
        }
    return -1;
}

// The wait of events of which some watch a descriptor. Readiness of a descriptor is a level, read
// by poll() itself, and Set writes the thread's eventfd, which stays readable until read here: a
// descriptor that becomes ready or an event set at any moment before or during the poll ends it,
// so no wake-up is lost between the check and the sleep.
int CEvent::WaitPollingLocked(std::unique_lock<std::mutex>& lock, CEvent* const* apEvents, int cEvents,
                              uint32_t msTimeout)
{
    const int fdWake = ThreadWakeDescriptor();
    if (fdWake >= 0)
        Hub().afdPollingWaits.push_back(fdWake);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> afds;
    std::vector<int> aiEvents; // the event of each polled descriptor
    int iResult = -1;
    for (bool bLast = false; !bLast;)
    {
        if ((iResult = TakeFirstSetLocked(apEvents, cEvents)) >= 0)
            break;
        afds.assign(1, pollfd{fdWake, POLLIN, 0});
        aiEvents.assign(1, -1);
        for (int i = 0; i < cEvents; ++i)
            if (apEvents[i] && apEvents[i]->m_fd >= 0)
            {
                const short nEvents = short(POLLIN | (apEvents[i]->m_bWrite ? POLLOUT : 0));
                afds.push_back(pollfd{apEvents[i]->m_fd, nEvents, 0});
                aiEvents.push_back(i);
            }
        int msPoll = -1;
        if (msTimeout != INFINITE)
        {
            const auto passed = std::chrono::steady_clock::now() - start;
            const int64_t msPassed = std::chrono::duration_cast<std::chrono::milliseconds>(passed).count();
            msPoll = int(std::max<int64_t>(0, int64_t(msTimeout) - msPassed));
            bLast = msPoll == 0; // one look at the descriptors even when the time is up
        }
        if (fdWake < 0 && (msPoll < 0 || msPoll > 1))
        {
            msPoll = 1; // no eventfd: look at the events again every millisecond
            bLast = false;
        }
        lock.unlock();
        int cReady = poll(afds.data(), nfds_t(afds.size()), msPoll);
        lock.lock();
        if (afds[0].revents != 0)
        {
            uint64_t nCount;
            [[maybe_unused]] ssize_t cb = read(fdWake, &nCount, sizeof(nCount));
        }
        if (cReady <= 0)
            continue;
        if ((iResult = TakeFirstSetLocked(apEvents, cEvents)) >= 0)
            break;
        for (size_t j = 1; j < afds.size() && iResult < 0; ++j)
            if (afds[j].revents != 0)
                iResult = aiEvents[j];
        if (iResult >= 0)
            break;
    }
    if (fdWake >= 0)
    {
        auto& afdWaits = Hub().afdPollingWaits;
        afdWaits.erase(std::find(afdWaits.begin(), afdWaits.end(), fdWake));
    }
    return iResult;
}

int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout)
{
    std::unique_lock<std::mutex> lock(Hub().mutex);
    for (int i = 0; i < cEvents; ++i)
        if (apEvents[i] && apEvents[i]->m_fd >= 0)
            return CEvent::WaitPollingLocked(lock, apEvents, cEvents, msTimeout);
    auto fnAnySet = [&]
    {
        for (int i = 0; i < cEvents; ++i)
            if (apEvents[i] && apEvents[i]->m_bSet)
                return true;
        return false;
    };
    if (!WaitOnHub(lock, msTimeout, fnAnySet))
        return -1;
    return CEvent::TakeFirstSetLocked(apEvents, cEvents);
}

} // namespace Bedrox
