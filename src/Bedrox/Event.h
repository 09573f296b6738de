#pragma once
// Bedrox::CEvent: a signalled flag threads wait on, with manual or automatic reset.
//
//   HANDLE h = new CEvent(true /*manual reset*/);
//   h->Set();  h->Wait(100 /*ms, INFINITE waits for ever*/);  h->Reset();
//
// WaitForAnyEvent waits on several events at once (the message loop's wait handles). An event
// may also watch a descriptor (a socket): a wait on it then also ends while the descriptor is
// ready, so that the message loop's wait ends as soon as the network has something.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Bedrox
{

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

class CEvent
{
public:
    CEvent(bool bManualReset, bool bInitiallySet = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event was set within msTimeout; an auto-reset event is then cleared again.
    bool Wait(uint32_t msTimeout);

    // From now on a wait on the event also ends while fd is readable (or writable, with bWrite),
    // hung up or failed; fd -1 ends that. The owner of the descriptor watches it anew whenever it
    // changes or closes: a closed one would end every wait at once.
    void WatchDescriptor(int fd, bool bWrite);

private:
    friend int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout);

    bool TakeSignalLocked();
    // The index of the first event that is set, its signal taken; -1 when none is.
    static int TakeFirstSetLocked(CEvent* const* apEvents, int cEvents);
    // WaitForAnyEvent when some of the events watch a descriptor.
    static int WaitPollingLocked(std::unique_lock<std::mutex>& lock, CEvent* const* apEvents, int cEvents,
                                 uint32_t msTimeout);

    const bool m_bManualReset;
    bool m_bSet;
    int m_fd = -1;
    bool m_bWrite = false;
};

// The handle type of the wait lists: an event, or INVALID_HANDLE_VALUE for none.
using HANDLE = CEvent*;
inline constexpr HANDLE INVALID_HANDLE_VALUE = nullptr;

// Index of the first event that was set (and taken), or of one whose descriptor is ready, or -1
// when msTimeout passed first.
int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout);

} // namespace Bedrox
